#include <workspace/launchreport.h>

#include "launchreportchannel.h"

#include <childprocess/inheriteddescriptors.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// A report is the receiving process's id in decimal digits and a line break.

namespace launchreport {

namespace {

// The launch's end of the socket, taken from the environment once; -1 when there is none.
int takeLaunchEnd()
{
    const QByteArray value = qgetenv(kVariable);
    if (value.isNull())
        return -1;
    qunsetenv(kVariable);
    bool isNumber = false;
    const int descriptor = value.toInt(&isNumber);
    struct stat info {};
    if (!isNumber || descriptor <= STDERR_FILENO || ::fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode))
        return -1;
    return descriptor;
}

} // namespace

void handedOverTo(qint64 processId)
{
    const int descriptor = takeLaunchEnd();
    if (descriptor < 0)
        return;
    if (processId > 0) {
        const QByteArray line = QByteArray::number(processId) + '\n';
        // A launcher that is gone reads nothing; its absence must not end this process.
        (void)::send(descriptor, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
    }
    ::close(descriptor);
}

void runsOnItsOwn()
{
    handedOverTo(0);
}

} // namespace launchreport

LaunchReportChannel::LaunchReportChannel()
{
    int ends[2];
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(launchreport::kVariable), QString::number(m_launchEnd));
    process.setProcessEnvironment(environment);
    childprocess::keepStandardDescriptorsAnd(process, m_launchEnd);
}

void LaunchReportChannel::closeLaunchEnd()
{
    if (m_launchEnd >= 0)
        ::close(m_launchEnd);
    m_launchEnd = -1;
}

qint64 LaunchReportChannel::receiver() const
{
    char text[32];
    const ssize_t size = ::recv(m_workspaceEnd, text, sizeof text, MSG_DONTWAIT);
    if (size <= 1 || text[size - 1] != '\n')
        return 0;
    bool isNumber = false;
    const qint64 processId = QByteArray(text, size - 1).toLongLong(&isNumber);
    return isNumber && processId > 0 ? processId : 0;
}
