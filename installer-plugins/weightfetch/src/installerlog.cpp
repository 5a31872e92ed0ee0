/*
 * Writes log lines with a time stamp and process id to the log file, or to stderr while none is
 * open, and hands each message to an observer if one is set. A single mutex guards the file and
 * the observer, so lines from different threads don't mix and the file can't be closed during a
 * write.
 */
#include <weightfetch/installerlog.h>

#include "textformat.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace weightfetch {

namespace {

std::mutex gMutex;
FILE *gFile = nullptr;
LogObserver gObserver;

std::string timeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Continues right after the seconds; 7 milliseconds become ".007".
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
    return text;
}

} // namespace

bool openInstallerLog(const std::string &path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile)
        std::fclose(gFile);
    // Mode "w" empties a log left at this path.
    gFile = std::fopen(path.c_str(), "w");
    return gFile != nullptr;
}

void closeInstallerLog()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile)
        std::fclose(gFile);
    gFile = nullptr;
}

void installerLog(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformatText(format, args);
    va_end(args);

    std::lock_guard<std::mutex> lock(gMutex);
    FILE *out = gFile ? gFile : stderr;
    std::fprintf(out, "%s weightfetch[%d] %s\n", timeStamp().c_str(), static_cast<int>(getpid()),
                 text.c_str());
    // Flushed line by line, so the log is current even if the process ends abruptly.
    std::fflush(out);
    // The observer gets the bare text and runs with gMutex held. It must not call installerLog or
    // the other functions here on the same thread, because the mutex isn't recursive.
    if (gObserver)
        gObserver(text);
}

void setInstallerLogObserver(LogObserver observer)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gObserver = std::move(observer);
}

} // namespace weightfetch
