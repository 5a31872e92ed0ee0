// Usage: crashpad_crashing_client <handler> <database> <attachment> <segv|abort|exit|early-segv|early-exit|descriptors> [upload url]
// Starts the crash handler, then crashes the way the fourth argument says (or exits normally);
// "early-segv" and "early-exit" do not wait for the handler to be ready; the "segv" modes print
// "crashing" just before the fault; "descriptors" exits 5 when the handler holds the write end of a
// pipe this program had open when it started the handler.
#include <crashpad/crashpadclient.h>
#include <crashpad/crashreportdatabase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" __attribute__((noinline)) void crashWithNullWrite()
{
    volatile int *pointer = nullptr;
    *pointer = 42;
}

extern "C" __attribute__((noinline)) void crashWithAbort()
{
    std::abort();
}

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6)
        return 2;
    const std::string url = argc == 6 ? argv[5] : "";
    if (!url.empty()) {
        const auto database = crashpad::CrashReportDatabase::Initialize(base::FilePath(argv[2]));
        if (!database || !database->GetSettings()->SetUploadsEnabled(true))
            return 4;
    }
    const std::map<std::string, std::string> annotations = {
        {"appName", "Crash Test"}, {"format", "minidump"}, {"token", "0123456789abcdef"}};
    const bool early = std::strcmp(argv[4], "early-segv") == 0 || std::strcmp(argv[4], "early-exit") == 0;
    const bool descriptors = std::strcmp(argv[4], "descriptors") == 0;
    int ends[2];
    if (descriptors && ::pipe(ends) != 0)
        return 6;
    crashpad::CrashpadClient client;
    if (!client.StartHandler(base::FilePath(argv[1]), base::FilePath(argv[2]), base::FilePath(argv[2]),
                             url, annotations, {"--no-rate-limit"}, false, early,
                             {base::FilePath(argv[3])})) {
        std::fputs("handler did not start\n", stderr);
        return 3;
    }
    if (descriptors) {
        ::close(ends[1]);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        char byte = 0;
        return ::read(ends[0], &byte, 1) == 0 ? 0 : 5;
    }
    if (std::strcmp(argv[4], "early-segv") == 0 || std::strcmp(argv[4], "segv") == 0) {
        std::puts("crashing");
        std::fflush(stdout);
        crashWithNullWrite();
    } else if (std::strcmp(argv[4], "abort") == 0) {
        crashWithAbort();
    }
    return 0;
}
