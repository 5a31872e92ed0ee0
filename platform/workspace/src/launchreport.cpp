/*
 * Carries at most one line from a started process back to the workspace, over a socket pair.
 * LaunchReportChannel creates both ends, names one to the child in its environment and reads the
 * other; in the child, handedOverTo or runsOnItsOwn takes the descriptor, may send the line and
 * closes it. The workspace calls handTo before the start, closeLaunchEnd after it and receiver
 * once the child has ended.
 */
#include <workspace/launchreport.h>

#include "launchreportchannel.h"

#include <childprocess/inheriteddescriptors.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// A report is the receiving instance as text (launchreport::toText) and a line break.

namespace launchreport {

namespace {

// The launch's end of the socket, taken from the environment once; -1 when there is none.
int takeLaunchEnd()
{
    const QByteArray value = qgetenv(kVariable);
    if (value.isNull())
        return -1;
    // Removed before the checks, so a second call finds nothing and later children do not inherit
    // a stale number.
    qunsetenv(kVariable);
    bool isNumber = false;
    const int descriptor = value.toInt(&isNumber);
    struct stat info {};
    // The caller closes whatever is returned, so standard descriptors, closed numbers and anything
    // but a socket are refused.
    if (!isNumber || descriptor <= STDERR_FILENO || ::fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode))
        return -1;
    return descriptor;
}

} // namespace

QByteArray toText(const Instance &instance)
{
    return QByteArray::number(instance.processId) + ' ' + QByteArray::number(quint64(instance.startTicks));
}

Instance instanceFromText(const QByteArray &text)
{
    // "12 345" reads as id 12 with start time 345, "12" and "12 3 4" as id 12 with start time 0,
    // and "-3 1" as {}.
    const QList<QByteArray> fields = text.split(' ');
    bool isNumber = false;
    const qint64 processId = fields.first().toLongLong(&isNumber);
    if (!isNumber || processId <= 0)
        return {};
    // toULongLong gives 0 for what is no number.
    return {processId, fields.size() == 2 ? fields.at(1).toULongLong() : 0};
}

void handedOverTo(const Instance &instance)
{
    const int descriptor = takeLaunchEnd();
    if (descriptor < 0)
        return;
    if (instance.processId > 0) {
        const QByteArray line = toText(instance) + '\n';
        // A launcher that is gone reads nothing; its absence must not end this process.
        (void)::send(descriptor, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
    }
    ::close(descriptor);
}

void runsOnItsOwn()
{
    handedOverTo({});
}

} // namespace launchreport

LaunchReportChannel::LaunchReportChannel()
{
    int ends[2];
    // On failure both ends stay -1, which isOpen reports.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    m_workspaceEnd = ends[0];
    m_launchEnd = ends[1];
}

LaunchReportChannel::~LaunchReportChannel()
{
    closeLaunchEnd();
    if (m_workspaceEnd >= 0)
        ::close(m_workspaceEnd);
}

void LaunchReportChannel::handTo(QProcess &process)
{
    // An environment set on the process replaces the inherited one, so it starts as a copy of this
    // process's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(launchreport::kVariable), QString::number(m_launchEnd));
    process.setProcessEnvironment(environment);
    childprocess::keepStandardDescriptorsAnd(process, m_launchEnd);
}

void LaunchReportChannel::closeLaunchEnd()
{
    if (m_launchEnd >= 0)
        ::close(m_launchEnd);
    // The destructor calls this again; without the reset it could close a descriptor that has
    // since reused the number.
    m_launchEnd = -1;
}

launchreport::Instance LaunchReportChannel::receiver() const
{
    // The longest line is 41 bytes: 19 digits, a space, 20 digits and the line break.
    char text[64];
    // Gives -1 when nothing was sent and the other end is still open somewhere, and 0 when it is
    // closed; both count as no report below.
    const ssize_t size = ::recv(m_workspaceEnd, text, sizeof text, MSG_DONTWAIT);
    if (size <= 1 || text[size - 1] != '\n')
        return {};
    return launchreport::instanceFromText(QByteArray(text, size - 1));
}
