#include "applog.h"
#include "clioptions.h"
#include "consoletext.h"
#include "crashhandler.h"
#include "librarycheck.h"
#include "roads.h"
#include "shellsettings.h"
#include "vlogger.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <childprocess/inheriteddescriptors.h>
#include <varnel/version.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The engine works in bands on every core, each with planes of several megabytes. Per-thread heaps
// hand such memory back to the system whenever a band's planes are freed, and the kernel then maps
// and clears fresh pages for the next band; one heap that keeps what was freed, up to a bound, spares
// that work.
void keepWorkingMemory()
{
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void ignoreSignal(int) {}

// A write to a pipe nobody reads any more (a log viewer or `head` gone) or past the file-size limit
// fails with EPIPE or EFBIG instead of ending the run, so that every other file is still done. A
// handler rather than SIG_IGN: exec puts handled signals back to their default, so every child
// (exiftool, the crash handler, an application opening a file) starts with them as usual.
void surviveFailedWrites()
{
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGPIPE, SIGXFSZ})
        ::sigaction(signo, &action, nullptr);
}

// Standard input, output or error closed by the launcher are opened on /dev/null: else the next file
// or socket opened takes that number, and what is written to the stream lands in it.
void openClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) // open() takes the lowest free number, which is fd
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

constexpr const char *kTunables = "GLIBC_TUNABLES";
constexpr const char *kHugePages = "glibc.malloc.hugetlb";
// Set for the restarted program only: the launcher's GLIBC_TUNABLES, empty when it set none.
constexpr const char *kLaunchersTunables = "VARNEL_LUMVEX_LAUNCHERS_TUNABLES";

// Whether this is the program started once more by restartWithHugePages; if so, the launcher's
// GLIBC_TUNABLES is in place again, glibc having read ours, so that no child the program starts
// (exiftool, a browser opening a link) takes the heap's choice over.
bool restoreLaunchersTunables()
{
    const char *launchers = std::getenv(kLaunchersTunables);
    if (!launchers)
        return false;
    if (*launchers)
        ::setenv(kTunables, launchers, 1);
    else
        ::unsetenv(kTunables);
    ::unsetenv(kLaunchersTunables);
    return true;
}

// The engine's bands and the window's decoded photo fault in fresh pages, about a hundred thousand
// times for a large photo; with transparent huge pages the heap takes them 512 at a time. glibc
// reads that choice only at its start, from GLIBC_TUNABLES, so the program starts itself once more
// with it added to the launcher's tunables. A launcher that made the choice itself is left with it;
// when the restart fails, the run goes on as it is.
void restartWithHugePages(char **argv)
{
    const char *current = std::getenv(kTunables);
    if (current && std::strstr(current, kHugePages))
        return;
    const QByteArray launchers = current ? QByteArray(current) : QByteArray();
    const QByteArray tunables = (launchers.isEmpty() ? QByteArray() : launchers + ':') + kHugePages + "=1";
    if (::setenv(kLaunchersTunables, launchers.constData(), 1) == 0 && ::setenv(kTunables, tunables.constData(), 1) == 0)
        ::execv("/proc/self/exe", argv);
    restoreLaunchersTunables();
}

QStringList getArgList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    return arguments;
}

bool hasOption(const QStringList &arguments, std::initializer_list<const char *> options)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            return false; // what follows names files
        for (const char *option : options) {
            if (argument.compare(QLatin1String(option), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// Whether the X server that DISPLAY names accepts a connection. libxcb is loaded here, for the
// window only: linked, it and its own libraries would load in every batch run and usage text.
bool xServerAnswers()
{
    void *xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    using Connect = void *(const char *, int *);
    using Connection = int(void *);
    using Disconnect = void(void *);
    if (!xcb)
        return false;
    auto *connect = reinterpret_cast<Connect *>(::dlsym(xcb, "xcb_connect"));
    auto *hasError = reinterpret_cast<Connection *>(::dlsym(xcb, "xcb_connection_has_error"));
    auto *disconnect = reinterpret_cast<Disconnect *>(::dlsym(xcb, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return false;
    void *connection = connect(nullptr, nullptr);
    const bool answers = hasError(connection) == 0;
    disconnect(connection);
    return answers;
}

// Whether Qt has its Wayland platform plug-in in one of its plug-in folders.
bool hasWaylandPlugin()
{
    const QStringList folders = QCoreApplication::libraryPaths();
    return std::any_of(folders.cbegin(), folders.cend(), [](const QString &folder) {
        return !QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
    });
}

// Whether Qt can put the window on the Wayland server WAYLAND_DISPLAY names: Qt has its Wayland
// platform plug-in and the server's socket ($XDG_RUNTIME_DIR/<name>, or an absolute path) answers.
bool waylandServerAnswers()
{
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (name.isEmpty() || (QDir::isRelativePath(name) && runtimeFolder.isEmpty()) || !hasWaylandPlugin())
        return false;
    const QByteArray socketPath = QFile::encodeName(QDir::isRelativePath(name) ? runtimeFolder + QLatin1Char('/') + name : name);
    sockaddr_un address{};
    if (socketPath.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    return answers;
}

// Whether the window has somewhere to go: a platform that needs no display server (offscreen and
// the like, named by QT_QPA_PLATFORM or -platform), a Wayland server that answers, or an X server
// that answers.
bool hasDisplay(int argc, char **argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    if (!platform.startsWith("xcb") && waylandServerAnswers())
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") && xServerAnswers();
}

// The running program's own file, whatever name or link it was started by: its tree's folders are
// found from it.
QString ownProgramFile()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

// The folder of the program's own libraries: lib/ beside its bin/, in the build tree and in the
// installed tree alike.
QString ownLibraryFolder()
{
    return QDir::cleanPath(QFileInfo(ownProgramFile()).absolutePath() + QStringLiteral("/../lib"));
}

// Says why the application cannot start, in one line on standard error and in the log.
void reportLoadFailure(const QString &reason, bool logOnTerminal)
{
    const QString line = QStringLiteral("Unable to load the application: ") + escapeControls(reason);
    qCCritical(lcApp).noquote() << line;
    // Otherwise the log line above is already on standard error.
    if (!logOnTerminal)
        writeError(line + QLatin1Char('\n'));
}

// An entry of one of the program's own libraries, loaded by its full path so that no search path
// decides which file is taken; null, with the reason in `reason`, when the library or the entry
// is missing or the file is damaged.
template <typename Entry>
Entry *findEntry(const char *libraryName, const char *entryName, QString *reason)
{
    const QString folder = ownLibraryFolder();
    *reason = ownLibraryDefect(folder, QString::fromLatin1(libraryName));
    if (!reason->isEmpty())
        return nullptr;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(libraryName));
    void *library = ::dlopen(path.constData(), RTLD_NOW);
    auto *entry = library ? reinterpret_cast<Entry *>(::dlsym(library, entryName)) : nullptr;
    if (!entry)
        *reason = QString::fromLocal8Bit(::dlerror());
    return entry;
}

// As findEntry, with the reason reported.
template <typename Entry>
Entry *loadEntry(const char *libraryName, const char *entryName, bool logOnTerminal)
{
    QString reason;
    Entry *entry = findEntry<Entry>(libraryName, entryName, &reason);
    if (!entry)
        reportLoadFailure(reason, logOnTerminal);
    return entry;
}

// Whether a launch of the window may be handed over to a running one; a start that then ends
// soon gains nothing from a restart on huge pages. A hand-over library that cannot be loaded is
// left to the hand-over's own load to report.
bool windowMayBeRunning()
{
    QString reason;
    auto *mayBeRunning = findEntry<decltype(lumvexWindowMayBeRunning)>(kHandOverLibrary, "lumvexWindowMayBeRunning", &reason);
    return !mayBeRunning || mayBeRunning();
}

// Starts exiftool's interpreters, which take longer to load than the batch library, before that
// library loads; the batch run's metadata layer takes them over. A library that cannot be loaded
// is left to the batch library's load to report.
void startExiftoolEarly()
{
    QString reason;
    if (auto *start = findEntry<void()>("libexiftoolif.so", "exiftool_StartEarly", &reason))
        start();
}

// Loads the road's library and runs the road.
int runRoad(int &argc, char **argv, const QString &logDirectory, bool batch, bool logOnTerminal)
{
    const auto run = loadEntry<decltype(lumvexRunRoad)>(batch ? kBatchRoadLibrary : kRoadsLibrary, "lumvexRunRoad", logOnTerminal);
    return run ? run(argc, argv, logDirectory) : kUnableToLoad;
}

} // namespace

int main(int argc, char **argv)
{
    openClosedStandardStreams();
    surviveFailedWrites();
    const bool restarted = restoreLaunchersTunables();
    const QStringList arguments = getArgList(argc, argv);
    const bool help = hasOption(arguments, {"--help", "-h"});
    const bool cli = hasOption(arguments, {"--cli"});
    const bool batch = help || cli;
    // Qt would abort without one: a single line instead of a crash report. The restarted program
    // was started once the display answered.
    if (!batch && !restarted && !hasDisplay(argc, argv)) {
        std::fputs("cannot open a display; for the batch tool use --cli\n", stderr);
        return 1;
    }
    // Huge pages pay for a batch run that is not only the usage, and for a window that will not
    // hand its launch over. Before the launcher's descriptors are closed on exec: the restarted
    // program keeps them.
    if (!restarted && (batch ? !help : !windowMayBeRunning()))
        restartWithHugePages(argv);
    // What the launcher left open (a desktop launcher's pipe, a terminal's descriptors) stays the
    // program's own: no child inherits it, ours nor one Qt starts to open a link, so nobody waiting
    // for that descriptor's end waits for a child too.
    childprocess::closeOnExecFrom(STDERR_FILENO + 1);
    keepWorkingMemory();
    const bool log = hasOption(arguments, {"--log"});
    // The window's terminal shows only what ends it; the batch tool's its own output only.
    const LogEcho echo = log ? LogEcho::All : batch ? LogEcho::None : LogEcho::Fatal;
    const bool logOnTerminal = echo == LogEcho::All;

    const QString logDirectory = initializeLogging(echo);
    shellsettings::keepPrivate();
    // Arguments the batch run would reject end it before anything is started for it.
    if (cli && !help && CLIOptions::acceptsArguments(arguments))
        startExiftoolEarly();
    startCrashpadHandler(logDirectory, ownProgramFile());

    // The usage text needs neither the batch runner nor its engine.
    if (help) {
        CLIOptions::showHelp();
        return 0;
    }
    if (!batch) {
        qCInfo(lcApp) << "Starting" << "Varnel Lumvex" << VARNEL_VERSION;
        const auto handOver = loadEntry<decltype(lumvexHandOver)>(kHandOverLibrary, "lumvexHandOver", logOnTerminal);
        if (!handOver)
            return kUnableToLoad;
        if (handOver(argc, argv)) {
            qCInfo(lcApp) << "The running instance took this launch over";
            return 0;
        }
    }
    return runRoad(argc, argv, logDirectory, batch, logOnTerminal);
}
