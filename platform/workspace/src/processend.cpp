#include "processend.h"

#include <timekeeper/processstart.h>

#include <QThread>

#include <cerrno>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

void pollForProcessEnd(qint64 processId)
{
    // The start time tells the process from a later one under the same id.
    const std::uint64_t started = timekeeper::processStartTicks(pid_t(processId));
    if (started == 0)
        return;
    while (timekeeper::processStartTicks(pid_t(processId)) == started)
        QThread::msleep(100);
}

void waitForProcessEnd(qint64 processId)
{
    const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(processId), 0));
    if (descriptor < 0) {
        if (errno != ESRCH)
            pollForProcessEnd(processId);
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
        pollForProcessEnd(processId);
}
