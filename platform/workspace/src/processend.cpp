#include "processend.h"

#include <timekeeper/processstart.h>

#include <QThread>

#include <cerrno>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The start time tells the process from a later one under the same id.
bool runsUnderItsId(qint64 processId, std::uint64_t startTicks)
{
    return startTicks != 0 && timekeeper::processStartTicks(pid_t(processId)) == startTicks;
}

} // namespace

void pollForProcessEnd(qint64 processId, std::uint64_t startTicks)
{
    while (runsUnderItsId(processId, startTicks))
        QThread::msleep(100);
}

void waitForProcessEnd(qint64 processId, std::uint64_t startTicks)
{
    const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(processId), 0));
    if (descriptor < 0) {
        if (errno != ESRCH)
            pollForProcessEnd(processId, startTicks);
        return;
    }
    // The pidfd follows whichever process had the id when it was opened: the one meant only if
    // that one still runs under it now.
    if (!runsUnderItsId(processId, startTicks)) {
        ::close(descriptor);
        return;
    }
    // Readable once the process has ended.
    pollfd watched{descriptor, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, -1);
    } while (ready < 0 && errno == EINTR);
    ::close(descriptor);
    if (ready < 0)
        pollForProcessEnd(processId, startTicks);
}
