#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A size in kB from this process's /proc/self/status, such as "VmRSS" (resident now) or "VmHWM" (its peak);
// -1 where there is none (not Linux).
inline long StatusKb(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    long kb = -1;
    char line[256];
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = std::atol(line + length + 1);
            break;
        }
    }
    std::fclose(status);
    return kb;
}
