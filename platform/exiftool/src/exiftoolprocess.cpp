#include "exiftoolprocess.h"

#include "argumentfile.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcExiftoolIf)

namespace exiftoolif {

class ExifToolProcess::Worker : public QObject
{
public:
    ~Worker() override { stop(); }

    qint64 processId() const
    {
        return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
    }

    // A child that ended since the last request is replaced and the request sent again once.
    Reply run(const QStringList &arguments, int timeout)
    {
        Reply reply = runOnce(arguments, timeout);
        if (!reply.ok && m_died && !m_answered)
            reply = runOnce(arguments, timeout);
        return reply;
    }

    Reply runOnce(const QStringList &arguments, int timeout)
    {
        m_died = false;
        m_answered = false;
        Reply reply;
        QByteArray request;
        for (const QString &argument : arguments) {
            const std::optional<QByteArray> line = argumentLine(argument);
            if (!line) {
                reply.errors = QStringLiteral("Error: argument cannot be passed to exiftool: %1")
                                   .arg(argument);
                return reply;
            }
            request += *line;
        }
        if (!ensureRunning()) {
            reply.errors = QStringLiteral("Error: exiftool could not be started");
            return reply;
        }
        const QByteArray marker = "{ready" + QByteArray::number(++m_sequence) + "}";
        request += "-echo4\n" + marker + "\n-execute" + QByteArray::number(m_sequence) + "\n";

        qCDebug(lcExiftoolIf) << "exiftool request" << arguments;
        QDeadlineTimer deadline(timeout);
        m_process->write(request);
        QByteArray output;
        QByteArray errors;
        const bool outputDone = readUntil(QProcess::StandardOutput, output, marker, deadline);
        const bool errorsDone =
            outputDone && readUntil(QProcess::StandardError, errors, marker, deadline);
        reply.errors = QString::fromUtf8(errors);
        if (!outputDone || !errorsDone) {
            m_died = m_process->state() != QProcess::Running;
            m_answered = !output.isEmpty() || !m_stdout.isEmpty();
            qCWarning(lcExiftoolIf) << "exiftool did not answer in time or ended; restarting it";
            reply.errors += QStringLiteral("Error: exiftool did not answer");
            stop();
            return reply;
        }
        qCDebug(lcExiftoolIf).noquote() << "exiftool answer" << output.left(200) << reply.errors;
        reply.output = output;
        reply.ok = true;
        return reply;
    }

    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() == QProcess::Running) {
            m_process->write("-stay_open\nFalse\n");
            m_process->closeWriteChannel();
            if (!m_process->waitForFinished(2000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
        m_process.reset();
        m_stdout.clear();
        m_stderr.clear();
    }

    bool ensureRunning()
    {
        if (m_process && m_process->state() == QProcess::Running)
            return true;
        stop();
        const QString program = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        if (program.isEmpty()) {
            qCCritical(lcExiftoolIf) << "exiftool program not found";
            return false;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(program);
        m_process->setArguments({QStringLiteral("-stay_open"), QStringLiteral("True"),
                                 QStringLiteral("-@"), QStringLiteral("-")});
        const pid_t parent = ::getpid();
        m_process->setChildProcessModifier([parent] {
            // The interpreter ends with this process, even when it is killed; on SIGINT it
            // removes its temporary files first. Its own process group keeps a terminal's
            // interrupt away from it, so that this process decides when it ends.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGINT);
            if (::getppid() != parent)
                ::_exit(1); // this process ended before the signal was asked for
        });
        m_process->start(QIODevice::ReadWrite);
        if (!m_process->waitForStarted(10000)) {
            qCCritical(lcExiftoolIf) << "exiftool could not be started:" << m_process->errorString();
            m_process.reset();
            return false;
        }
        return true;
    }

private:
    // Reads one channel into `out` up to a line holding `marker`; what follows the marker stays
    // buffered for the next request.
    bool readUntil(QProcess::ProcessChannel channel, QByteArray &out, const QByteArray &marker,
                   const QDeadlineTimer &deadline)
    {
        QByteArray &buffer = channel == QProcess::StandardOutput ? m_stdout : m_stderr;
        const QByteArray line = marker + '\n';
        while (true) {
            m_process->setReadChannel(channel);
            buffer += m_process->readAll();
            qsizetype at = buffer.startsWith(line) ? 0 : buffer.indexOf('\n' + line);
            if (at >= 0) {
                if (at > 0)
                    ++at; // keep the newline before the marker with the text
                out = buffer.left(at);
                buffer.remove(0, at + line.size());
                return true;
            }
            if (m_process->state() != QProcess::Running || deadline.hasExpired())
                return false;
            m_process->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        }
    }

    std::unique_ptr<QProcess> m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
    quint64 m_sequence = 0;
    bool m_died = false;     // the last request found the child ended
    bool m_answered = false; // ... after it had begun to answer
};

ExifToolProcess::ExifToolProcess() : m_thread(std::make_unique<QThread>()), m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("exiftool"));
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    // The interpreter takes a while to load; it does so while the caller goes on to its first request.
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->ensureRunning(); }, Qt::QueuedConnection);
}

ExifToolProcess::~ExifToolProcess()
{
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

std::shared_ptr<ExifToolProcess> ExifToolProcess::shared()
{
    static QMutex mutex;
    static std::weak_ptr<ExifToolProcess> current;
    QMutexLocker locker(&mutex);
    std::shared_ptr<ExifToolProcess> process = current.lock();
    if (!process) {
        process = std::make_shared<ExifToolProcess>();
        current = process;
    }
    return process;
}

Reply ExifToolProcess::run(const QStringList &arguments, int timeout)
{
    Reply reply;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [&reply, worker, &arguments, timeout] { reply = worker->run(arguments, timeout); },
        Qt::BlockingQueuedConnection);
    return reply;
}

qint64 ExifToolProcess::processId()
{
    qint64 pid = 0;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, &pid] { pid = worker->processId(); }, Qt::BlockingQueuedConnection);
    return pid;
}

} // namespace exiftoolif
