#include "exiftoolprocess.h"

#include "argumentfile.h"

#include <childprocess/inheriteddescriptors.h>
#include <childprocess/programsearch.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcExiftoolIf)

namespace exiftoolif {

namespace {

struct Child {
    pid_t pid = 0;
    int input = -1;
    int output = -1;
    int errors = -1;
};

void closeAll(std::initializer_list<int> descriptors)
{
    for (int descriptor : descriptors) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

// Forks `program -stay_open True -@ -`. Runs on the fork thread only; between fork and exec the
// child makes only calls that are safe there.
Child forkInterpreter(const QByteArray &program)
{
    int input[2];
    int output[2];
    int errors[2];
    int status[2]; // carries exec's error; closed by a successful exec
    // The child's input is a socket: writing to it after the child ended fails instead of raising SIGPIPE.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return {};
    if (::pipe2(output, O_CLOEXEC) != 0) {
        closeAll({input[0], input[1]});
        return {};
    }
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        closeAll({input[0], input[1], output[0], output[1]});
        return {};
    }
    if (::pipe2(status, O_CLOEXEC) != 0) {
        closeAll({input[0], input[1], output[0], output[1], errors[0], errors[1]});
        return {};
    }
    const char *arguments[] = {program.constData(), "-stay_open", "True", "-@", "-", nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The interpreter ends with this process, even when it is killed; on SIGINT it removes
        // its temporary files first. Its own process group keeps a terminal's interrupt away from
        // it, so that this process decides when it ends.
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
        if (::getppid() != parent)
            ::_exit(1); // this process ended before the signal was asked for
        ::dup2(input[1], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        // Descriptors other threads had open at the fork stay behind: a pipe's write end held by the
        // long-lived interpreter would keep its reader waiting for an end of file that never comes.
        childprocess::closeOnExecFrom(STDERR_FILENO + 1);
        ::execv(arguments[0], const_cast<char *const *>(arguments));
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    closeAll({input[1], output[1], errors[1], status[1]});
    int execError = 0;
    ssize_t got = -1;
    if (pid > 0) {
        do {
            got = ::read(status[0], &execError, sizeof execError);
        } while (got < 0 && errno == EINTR);
    }
    ::close(status[0]);
    if (pid <= 0 || got != 0) {
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        closeAll({input[0], output[0], errors[0]});
        qCCritical(lcExiftoolIf) << "exiftool could not be started:"
                                 << ::strerror(pid > 0 ? execError : errno);
        return {};
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    return {pid, input[0], output[0], errors[0]};
}

// Interpreters are forked on one thread that lives as long as the program: the signal a child
// gets when its parent ends follows the thread that forked it, not the process.
class ForkThread
{
public:
    static Child start(const QByteArray &program)
    {
        static ForkThread *thread = new ForkThread; // never ends
        std::packaged_task<Child()> task([&program] { return forkInterpreter(program); });
        std::future<Child> child = task.get_future();
        {
            std::lock_guard<std::mutex> lock(thread->m_mutex);
            thread->m_tasks.push_back(std::move(task));
        }
        thread->m_wake.notify_one();
        return child.get();
    }

private:
    ForkThread()
    {
        std::thread([this] {
            sigset_t all; // signals go to the program's other threads
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (;;) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                std::packaged_task<Child()> task = std::move(m_tasks.front());
                m_tasks.pop_front();
                lock.unlock();
                task();
            }
        }).detach();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<Child()>> m_tasks;
};

// Collects an ended child in the background; one that is still running after two seconds is killed.
void reapLater(pid_t pid)
{
    if (::waitpid(pid, nullptr, WNOHANG) != 0)
        return;
    std::thread([pid] {
        for (int waited = 0; waited < 2000; waited += 20) {
            if (::waitpid(pid, nullptr, WNOHANG) != 0)
                return;
            ::usleep(20000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }).detach();
}

// Sends all of data before the deadline; false when the child stopped reading or ended.
bool sendAll(int socket, const QByteArray &data, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(socket, data.constData() + sent, size_t(data.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd writable{socket, POLLOUT, 0};
        if (deadline.hasExpired() || ::poll(&writable, 1, int(qMin<qint64>(deadline.remainingTime(), 200))) < 0)
            return false;
    }
    return true;
}

// Where the line `marker` starts in buffer, or -1.
qsizetype markerAt(const QByteArray &buffer, const QByteArray &line)
{
    return buffer.startsWith(line) ? 0 : buffer.indexOf('\n' + line);
}

// Moves the text before the marker line into out; what follows stays buffered for the next request.
void takeAnswer(QByteArray &buffer, qsizetype at, const QByteArray &line, QByteArray &out)
{
    if (at > 0)
        ++at; // keep the newline before the marker with the text
    out = buffer.left(at);
    buffer.remove(0, at + line.size());
}

} // namespace

ExifToolProcess::ExifToolProcess()
{
    // The interpreter takes a while to load; it does so while the caller goes on to its first request.
    QMutexLocker locker(&m_mutex);
    ensureRunning();
}

ExifToolProcess::~ExifToolProcess()
{
    stop(0);
}

namespace {

struct SharedProcesses {
    QMutex mutex;
    std::array<std::weak_ptr<ExifToolProcess>, 2> current;
    // Started ahead of their first callers, on a thread of their own: the caller of startEarly
    // does not wait for the forks.
    std::array<std::future<std::shared_ptr<ExifToolProcess>>, 2> early;
};

SharedProcesses &sharedProcesses()
{
    static SharedProcesses processes;
    return processes;
}

} // namespace

std::shared_ptr<ExifToolProcess> ExifToolProcess::shared(Role role)
{
    SharedProcesses &processes = sharedProcesses();
    QMutexLocker locker(&processes.mutex);
    std::weak_ptr<ExifToolProcess> &current = processes.current[std::size_t(role)];
    std::shared_ptr<ExifToolProcess> process = current.lock();
    if (!process) {
        std::future<std::shared_ptr<ExifToolProcess>> &early = processes.early[std::size_t(role)];
        process = early.valid() ? early.get() : std::make_shared<ExifToolProcess>();
        current = process;
    }
    return process;
}

void ExifToolProcess::startEarly()
{
    SharedProcesses &processes = sharedProcesses();
    QMutexLocker locker(&processes.mutex);
    for (std::size_t role = 0; role < processes.early.size(); ++role) {
        if (!processes.early[role].valid() && processes.current[role].expired())
            processes.early[role] = std::async(std::launch::async, [] { return std::make_shared<ExifToolProcess>(); });
    }
}

Reply ExifToolProcess::run(const QStringList &arguments, int timeout)
{
    QMutexLocker locker(&m_mutex);
    // A child that ended since the last request is replaced and the request sent again once.
    Reply reply = runOnce(arguments, timeout);
    if (!reply.ok && m_died && !m_answered)
        reply = runOnce(arguments, timeout);
    return reply;
}

qint64 ExifToolProcess::processId()
{
    QMutexLocker locker(&m_mutex);
    return running() ? m_pid : 0;
}

Reply ExifToolProcess::runOnce(const QStringList &arguments, int timeout)
{
    m_died = false;
    m_answered = false;
    Reply reply;
    QByteArray request;
    for (const QString &argument : arguments) {
        const std::optional<QByteArray> line = argumentLine(argument);
        if (!line) {
            reply.errors = QStringLiteral("Error: argument cannot be passed to exiftool: %1").arg(argument);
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
    QByteArray output;
    QByteArray errors;
    const QDeadlineTimer deadline(timeout);
    const bool answered = sendAll(m_input, request, deadline)
                          && readUntilMarkers(marker, deadline, output, errors);
    reply.errors = QString::fromUtf8(errors);
    if (!answered) {
        m_died = !running();
        m_answered = !output.isEmpty() || !m_stdout.isEmpty();
        qCWarning(lcExiftoolIf) << "exiftool did not answer in time or ended; restarting it";
        reply.errors += QStringLiteral("Error: exiftool did not answer");
        stop(SIGINT);
        return reply;
    }
    qCDebug(lcExiftoolIf).noquote() << "exiftool answer" << output.left(200) << reply.errors;
    reply.output = output;
    reply.ok = true;
    return reply;
}

bool ExifToolProcess::readUntilMarkers(const QByteArray &marker, const QDeadlineTimer &deadline,
                                       QByteArray &output, QByteArray &errors)
{
    const QByteArray line = marker + '\n';
    // A channel at its end is left out of the poll, which would otherwise report it at once, again
    // and again.
    bool outputClosed = false;
    bool errorsClosed = false;
    bool outputDone = false;
    bool errorsDone = false;
    while (true) {
        if (!outputDone) {
            const qsizetype at = markerAt(m_stdout, line);
            if ((outputDone = at >= 0))
                takeAnswer(m_stdout, at, line, output);
        }
        if (!errorsDone) {
            const qsizetype at = markerAt(m_stderr, line);
            if ((errorsDone = at >= 0))
                takeAnswer(m_stderr, at, line, errors);
        }
        if (outputDone && errorsDone)
            return true;
        if (deadline.hasExpired())
            return false;
        std::array<pollfd, 2> channels{
            {{outputClosed ? -1 : m_output, POLLIN, 0}, {errorsClosed ? -1 : m_errors, POLLIN, 0}}};
        if (::poll(channels.data(), channels.size(), int(qMin<qint64>(deadline.remainingTime(), 200))) < 0
            && errno != EINTR)
            return false;
        for (const pollfd &channel : channels) {
            if (channel.revents == 0)
                continue;
            const bool isOutput = channel.fd == m_output;
            QByteArray &buffer = isOutput ? m_stdout : m_stderr;
            char chunk[65536];
            ssize_t n;
            while ((n = ::read(channel.fd, chunk, sizeof chunk)) > 0)
                buffer.append(chunk, n);
            if (n == 0)
                (isOutput ? outputClosed : errorsClosed) = true;
        }
        // Both channels closed with no marker on one: the child ended.
        if (outputClosed && errorsClosed && markerAt(m_stdout, line) < 0 && markerAt(m_stderr, line) < 0 && !running())
            return false;
    }
}

bool ExifToolProcess::running()
{
    if (m_pid <= 0)
        return false;
    if (::waitpid(m_pid, nullptr, WNOHANG) == 0)
        return true;
    m_pid = 0; // collected
    return false;
}

void ExifToolProcess::stop(int signal)
{
    if (running()) {
        if (signal == 0) {
            sendAll(m_input, "-stay_open\nFalse\n", QDeadlineTimer(100));
        } else {
            ::kill(m_pid, signal);
        }
        reapLater(m_pid);
    }
    closeAll({m_input, m_output, m_errors});
    m_pid = 0;
    m_input = m_output = m_errors = -1;
    m_stdout.clear();
    m_stderr.clear();
}

bool ExifToolProcess::ensureRunning()
{
    if (running())
        return true;
    stop(0);
    const QString program = childprocess::findProgram(QStringLiteral("exiftool"));
    if (program.isEmpty()) {
        qCCritical(lcExiftoolIf) << "exiftool program not found";
        return false;
    }
    const Child child = ForkThread::start(QFile::encodeName(program));
    m_pid = child.pid;
    m_input = child.input;
    m_output = child.output;
    m_errors = child.errors;
    return m_pid > 0;
}

} // namespace exiftoolif
