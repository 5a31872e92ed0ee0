#pragma once

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <memory>

// Which log lines also go to standard error.
enum class LogEcho {
    None,   // the batch tool without --log: its own output only
    Fatal,  // the window without --log: fatal messages only; the window shows the rest
    All,    // --log
};

// Writes every Qt message of the process as one line into this start's log file, and echoes the
// lines `echo` names to standard error.
class VLogger
{
public:
    VLogger(const QString &logDirectory, LogEcho echo);
    ~VLogger();

    VLogger(const VLogger &) = delete;
    VLogger &operator=(const VLogger &) = delete;

    static void initialize(const QString &logDirectory, LogEcho echo);
    static QString currentLogFile();
    static void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static void cleanLogs(const QString &logDirectory, bool verbose);

    void log(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static QString getLogPrefix(QtMsgType type);
    static QString getLogSuffix(const QMessageLogContext &context);
    // Nanoseconds since this thread's previous line; never negative.
    static quint64 getLogDelta();

    static constexpr int maxLogFiles = 10;

private:
    QString generateFilename() const;
    void openLogFile();

    QMutex logMutex;
    QString logFilePath;
    QFile logFile;
    QDir logDir;
    LogEcho echo;
};

// Sets up the process's logging; returns the log folder.
QString initializeLogging(LogEcho echo);
