#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs fn as an ordinary user, so that write protection holds; as the superuser it runs in a child that
// has dropped to "nobody" (what fn changes in memory stays in that child). Returns false when that is
// not possible here, or when the child did not end normally.
template <typename Fn> bool RunAsOrdinaryUser(Fn fn)
{
    if (::geteuid() != 0) {
        fn();
        return true;
    }
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(77);
        fn();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
