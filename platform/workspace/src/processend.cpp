#include "processend.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QThread>

#include <cerrno>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The start time of a process that runs (not a zombie), from /proc; empty when none does. It tells a
// process from a later one under the same id.
QByteArray startTimeOfRunning(qint64 processId)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    // After the command name: state, then ... start time as the 20th field.
    const qsizetype close = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (close < 0 || fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X")
        return {};
    return fields.at(19);
}

} // namespace

void pollForProcessEnd(qint64 processId)
{
    const QByteArray started = startTimeOfRunning(processId);
    if (started.isEmpty())
        return;
    while (startTimeOfRunning(processId) == started)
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
