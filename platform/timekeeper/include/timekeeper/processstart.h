#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace timekeeper {

// When a running process started, in clock ticks since boot; 0 when no process of that id runs
// (ended, or a zombie that waits to be reaped). A process id is reused in time; the pair of id and
// start time names one process for as long as the machine runs.
inline std::uint64_t processStartTicks(pid_t pid)
{
    if (pid <= 0)
        return 0;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE *file = std::fopen(path, "re");
    if (!file)
        return 0;
    char text[1024];
    const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[size] = '\0';
    // The command name in parentheses may hold anything: the fields follow its last ')'. The
    // state is the third field, the start time the twenty-second.
    const char *field = std::strrchr(text, ')');
    if (!field || field[1] != ' ')
        return 0;
    field += 2;
    if (*field == 'Z' || *field == 'X')
        return 0;
    for (int number = 3; number < 22; ++number) {
        field = std::strchr(field, ' ');
        if (!field)
            return 0;
        ++field;
    }
    return std::strtoull(field, nullptr, 10);
}

} // namespace timekeeper
