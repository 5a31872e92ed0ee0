#pragma once

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <memory>

// Writes every Qt message of the process as one line into this start's log file, and echoes it
// to standard error unless quiet.
class VLogger
{
public:
    VLogger(const QString &logDirectory, bool quiet);
    ~VLogger();

    VLogger(const VLogger &) = delete;
    VLogger &operator=(const VLogger &) = delete;

    static void initialize(const QString &logDirectory, bool quiet);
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
    bool quiet;
};

// Sets up the process's logging; returns the log folder.
QString initializeLogging(bool quiet);
