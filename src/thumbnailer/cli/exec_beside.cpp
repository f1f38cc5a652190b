/*
 * Runs a named program from the folder of this process's own executable. That folder is found
 * through /proc/self/exe, or from argv[0] made absolute when the link cannot be read.
 */
#include "thumbnailer/cli/exec_beside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace mtn {

int ExecBeside(const char* name, char** argv)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        self = std::filesystem::absolute(argv[0], error);
    const std::filesystem::path program = self.parent_path() / name;
    ::execv(program.c_str(), argv);
    const std::string calledAs = argv[0] && *argv[0] ? argv[0] : "mtn";
    // When argv[0] has no '/', rfind gives npos and npos plus one is 0, so the whole name is kept.
    std::fprintf(stderr, "%s: cannot start %s: %s\n", calledAs.substr(calledAs.rfind('/') + 1).c_str(),
                 program.c_str(), std::strerror(errno));
    return 1;
}

} // namespace mtn
