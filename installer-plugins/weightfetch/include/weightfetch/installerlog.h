#pragma once

#include <weightfetch/weightfetch_export.h>

#include <functional>
#include <string>

namespace weightfetch {

// The installer's log: each line is time-stamped and written to the log file once one is open
// (standard error before that). Safe to call from any thread.

// Starts a fresh log file at path; false when it cannot be written (lines then go to standard error).
WEIGHTFETCH_EXPORT bool openInstallerLog(const std::string &path);
WEIGHTFETCH_EXPORT void closeInstallerLog();

// Formats printf-style and logs one line.
WEIGHTFETCH_EXPORT void installerLog(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Receives the text of every line as well (without the time stamp); null removes it.
using LogObserver = std::function<void(const std::string &line)>;
WEIGHTFETCH_EXPORT void setInstallerLogObserver(LogObserver observer);

} // namespace weightfetch
