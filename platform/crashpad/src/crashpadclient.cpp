#include <crashpad/crashpadclient.h>

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "protocol.h"

#include <childprocess/inheriteddescriptors.h>

extern char **environ;

namespace crashpad {
namespace {

using namespace protocol;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kAckTimeoutMs = 20000;
constexpr int kStartTimeoutMs = 10000;

// Written once by StartHandler, read by the signal handler.
std::atomic<int> handlerSocket{-1};
std::atomic_flag crashing = ATOMIC_FLAG_INIT;

// Everything below until StartHandler runs inside the signal handler: system calls only, no
// allocation, no locks.
bool writeAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool writeRecord(int fd, uint32_t type, const void *data, uint32_t length)
{
    const RecordHeader header{type, length};
    return writeAll(fd, &header, sizeof header) && (length == 0 || writeAll(fd, data, length));
}

// Decimal text of a non-negative number into buffer; returns the end.
char *appendNumber(char *out, long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 23);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

void sendFile(int fd, const char *path, uint32_t type)
{
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || !writeRecord(fd, type, buffer, uint32_t(count)))
            break;
    }
    ::close(file);
}

// Waits until the handler says the report is written. A handler started without waiting may
// still owe its ready byte, which comes first.
void waitForAcknowledgement(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= kAckTimeoutMs)
            return;
        const int ready = ::poll(&entry, 1, int(kAckTimeoutMs - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        char answer = 0;
        const ssize_t received = ::recv(fd, &answer, 1, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0 || answer == kReportWritten)
            return;
    }
}

void reportCrash(int signo, siginfo_t *info)
{
    const int fd = handlerSocket.load();
    if (fd < 0)
        return;

    CrashInfo crash{};
    crash.signo = signo;
    crash.code = info ? info->si_code : 0;
    crash.faultAddress = info ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0;
    crash.pid = int32_t(::getpid());
    crash.tid = int32_t(::syscall(SYS_gettid));
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    crash.timeSeconds = now.tv_sec;
    void *frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    crash.frameCount = uint32_t(count > 0 ? count : 0);
    for (uint32_t i = 0; i < crash.frameCount; ++i)
        crash.frames[i] = uint64_t(reinterpret_cast<uintptr_t>(frames[i]));
    if (!writeRecord(fd, CrashInfoRecord, &crash, sizeof crash))
        return;

    char commPath[64] = "/proc/self/task/";
    char *end = appendNumber(commPath + std::strlen(commPath), crash.tid);
    std::memcpy(end, "/comm", 6);
    sendFile(fd, commPath, ThreadName);
    sendFile(fd, "/proc/self/maps", MapsChunk);
    if (writeRecord(fd, CrashEnd, nullptr, 0))
        waitForAcknowledgement(fd);
}

void crashSignalHandler(int signo, siginfo_t *info, void *)
{
    if (!crashing.test_and_set()) {
        reportCrash(signo, info);
    } else {
        // Another thread is reporting; it ends the process.
        for (;;)
            ::pause();
    }
    // Back to the default action: a fault re-executes and ends the process; a signal that was
    // sent (abort, kill) is sent again. A crash signal that came during the report, held back
    // until now, ends it too.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int crashSignal : kCrashSignals)
        ::sigaction(crashSignal, &action, nullptr);
    if (!info || info->si_code <= 0)
        ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signo);
}

void installSignalHandlers()
{
    // The unwinder loads its library on first use, which must not happen inside the handler.
    void *warmUp[2];
    ::backtrace(warmUp, 2);

    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = crashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second crash signal on the reporting thread waits until the report is written.
    sigemptyset(&action.sa_mask);
    for (int signo : kCrashSignals)
        sigaddset(&action.sa_mask, signo);
    for (int signo : kCrashSignals)
        ::sigaction(signo, &action, nullptr);
}

bool sendConfiguration(int fd, const std::string &url,
                       const std::map<std::string, std::string> &annotations,
                       const std::vector<base::FilePath> &attachments)
{
    bool ok = writeRecord(fd, Url, url.data(), uint32_t(url.size()));
    for (const auto &[key, value] : annotations) {
        std::string payload = key;
        payload.push_back('\0');
        payload += value;
        ok = ok && writeRecord(fd, Annotation, payload.data(), uint32_t(payload.size()));
    }
    for (const base::FilePath &attachment : attachments)
        ok = ok && writeRecord(fd, Attachment, attachment.value().data(), uint32_t(attachment.value().size()));
    return ok && writeRecord(fd, ConfigEnd, nullptr, 0);
}

// `fd`, moved clear of standard input, output and error (close-on-exec kept): a program started
// with those closed hands their numbers out, and the handler's spawn replaces them with /dev/null,
// while a write meant for standard error would go down the socket. -1 when it cannot be moved.
int clearOfStandardStreams(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool waitForReady(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, kStartTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    char answer = 0;
    return ready > 0 && ::recv(fd, &answer, 1, 0) == 1 && answer == kReady;
}

} // namespace

bool CrashpadClient::StartHandler(const base::FilePath &handler, const base::FilePath &database,
                                  const base::FilePath &metrics_dir, const std::string &url,
                                  const std::map<std::string, std::string> &annotations,
                                  const std::vector<std::string> &arguments, bool restartable,
                                  bool asynchronous_start,
                                  const std::vector<base::FilePath> &attachments)
{
    (void)restartable; // a handler that dies is not restarted
    if (handlerSocket.load() >= 0)
        return false;

    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    const int ours = clearOfStandardStreams(sockets[0]);
    const int theirs = clearOfStandardStreams(sockets[1]);
    if (ours < 0 || theirs < 0) {
        ::close(std::max(ours, theirs));
        return false;
    }
    constexpr int kHandlerFd = 3;

    // The URL and annotations (which may carry a submission token) go over the socket, never on
    // the command line where other users could read them.
    std::vector<std::string> args = {handler.value(), "--database=" + database.value(),
                                     "--metrics-dir=" + metrics_dir.value(),
                                     "--initial-client-fd=" + std::to_string(kHandlerFd)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs, kHandlerFd);
    childprocess::closeFromInSpawn(actions, kHandlerFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: a terminal's interrupt does not reach the handler.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, handler.value().c_str(), &actions, &attributes,
                                      argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(theirs);
    if (spawned != 0) {
        ::close(ours);
        return false;
    }

    if (!sendConfiguration(ours, url, annotations, attachments)
        || (!asynchronous_start && !waitForReady(ours))) {
        ::close(ours);
        return false;
    }
    handlerSocket.store(ours);
    installSignalHandlers();
    return true;
}

} // namespace crashpad
