#include "vlogger.h"
#include "applog.h"
#include "consoletext.h"

#include <QDateTime>
#include <QDirIterator>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <runtimefolder/runtimefolder.h>
#include <timekeeper/elapsedtime.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::unique_ptr<VLogger> instance;
// Shared by "Logger initialized" and the no-logger warning: only one of them is ever emitted.
std::atomic<bool> initOnce{false};
thread_local quint64 lastLineTime = 0;

constexpr const char *kDroppedMessage = "QML QQuickImage: Error decoding:";

quint64 nowNanoseconds()
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return micros > 0 ? quint64(micros) * 1000 : 0;
}

// Whether a running process still writes the log at `path`: it holds a lock on it.
bool inUse(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

} // namespace

VLogger::VLogger(const QString &logDirectory, LogEcho echo)
    : logDir(logDirectory), echo(echo)
{
    // Logs name every file the user works on: for the user's eyes only, also in an older folder.
    QDir().mkpath(logDirectory);
    runtimefolder::closeRealFolder(logDirectory);
    openLogFile();
}

VLogger::~VLogger() = default;

void VLogger::openLogFile()
{
    // Another process may take the same name between the check and the open: NewOnly never
    // truncates its file, and the next free name is tried instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        logFilePath = generateFilename();
        logFile.setFileName(logFilePath);
        if (logFile.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            // Held while the file is open: later starts prune other logs, never this one.
            ::flock(logFile.handle(), LOCK_SH);
            return;
        }
        if (!QFileInfo::exists(logFilePath))
            return; // the folder is not writable: echo only
    }
}

QString VLogger::generateFilename() const
{
    const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-s"));
    const QString extension = QStringLiteral(".vxlog");
    QString name = stem + extension;
    for (int counter = 1; logDir.exists(name); ++counter)
        name = QStringLiteral("%1-%2%3").arg(stem).arg(counter).arg(extension);
    return logDir.absoluteFilePath(name);
}

void VLogger::initialize(const QString &logDirectory, LogEcho echo)
{
    instance.reset();
    const bool verbose = echo == LogEcho::All;
    cleanLogs(logDirectory, verbose);
    auto logger = std::make_unique<VLogger>(logDirectory, echo);
    instance = std::move(logger);
    if (verbose && !initOnce.exchange(true))
        qCInfo(lcApp, "Logger initialized");
}

QString VLogger::currentLogFile()
{
    return instance ? instance->logFilePath : QString();
}

void VLogger::cleanLogs(const QString &logDirectory, bool verbose)
{
    // Case-sensitive: "x.VXLOG" is some other file, not one of our logs.
    QFileInfoList logs = QDir(logDirectory).entryInfoList({QStringLiteral("*.vxlog")},
                                                          QDir::Files | QDir::CaseSensitive, QDir::Name);
    std::stable_sort(logs.begin(), logs.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() > b.lastModified();
    });
    if (verbose)
        qCInfo(lcApp) << "Checking if log directory should be pruned. Currently have" << logs.size()
                << "log files.";
    if (logs.size() <= maxLogFiles) {
        if (verbose)
            qCInfo(lcApp) << "Log file count is within bounds";
        return;
    }
    if (verbose)
        qCInfo(lcApp) << "Number of logs exceeds max number to keep (" << maxLogFiles
                << "). Cleaning excess logs.";
    while (logs.size() > maxLogFiles) {
        const QFileInfo oldest = logs.takeLast();
        // A running process's log stays: its crash report attaches it.
        if (inUse(oldest.absoluteFilePath()))
            continue;
        if (!QFile::remove(oldest.absoluteFilePath()) && verbose)
            qCWarning(lcApp) << "Error deleting log file:" << oldest.absoluteFilePath();
    }
}

void VLogger::logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!instance) {
        // Written directly: a Qt message here would come straight back into this handler.
        if (!initOnce.exchange(true))
            writeError(QStringLiteral("Must call VLogger::initialize before logging\n"));
        return;
    }
    instance->log(type, context, message);
}

void VLogger::log(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String(kDroppedMessage)))
        return;
    const QString prefix = getLogPrefix(type);
    if (prefix.isEmpty())
        return;

    const QString line =
        QStringLiteral("[%1, %2] [%3] %4 | %5 %6\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                 benchmark::ElapsedTime(getLogDelta()).toString(true),
                 QString::number(quintptr(QThread::currentThreadId()), 16), prefix,
                 escapeControls(message), escapeControls(getLogSuffix(context)));

    QMutexLocker locker(&logMutex);
    if (logFile.isOpen() && logFile.isWritable()) {
        QTextStream stream(&logFile);
        stream << line;
        stream.flush();
        logFile.flush();
    }
    if (echo == LogEcho::All || (echo == LogEcho::Fatal && type == QtFatalMsg))
        writeError(line);
}

QString VLogger::getLogPrefix(QtMsgType type)
{
    switch (type) {
    case QtInfoMsg:
        return QStringLiteral("Info ");
    case QtWarningMsg:
        return QStringLiteral("Warn ");
    case QtCriticalMsg:
        return QStringLiteral("Error");
    case QtFatalMsg:
        return QStringLiteral("Fatal");
    default:
        return {};
    }
}

QString VLogger::getLogSuffix(const QMessageLogContext &context)
{
    if (!context.file)
        return {};
    QString suffix = QStringLiteral(" | (%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    if (context.function && *context.function)
        suffix += QStringLiteral(", ") + QString::fromUtf8(context.function);
    return suffix + QLatin1Char(')');
}

quint64 VLogger::getLogDelta()
{
    const quint64 now = nowNanoseconds();
    // A clock stepped backwards gives 0, not a wrapped-around difference.
    const quint64 delta = (lastLineTime == 0 || now < lastLineTime) ? 0 : now - lastLineTime;
    lastLineTime = now;
    return delta;
}

QString initializeLogging(LogEcho echo)
{
    qputenv("QT_LOGGING_RULES", "qt.qml.binding.removal.info=true");
    const QStringList dataLocations = QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation);
    const QString base = dataLocations.isEmpty() ? QDir::homePath() : dataLocations.first();
    const QString logDirectory = base + QStringLiteral("/Varnel Labs LLC/%1/Logs").arg(QStringLiteral("Varnel Lumvex"));
    VLogger::initialize(logDirectory, echo);
    qInstallMessageHandler(VLogger::logHandler);
    qCInfo(lcApp) << "Log directory:" << logDirectory;
    return logDirectory;
}
