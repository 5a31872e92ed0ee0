#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QThread>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

// Whether process `pid` runs with `runtimeFolder` as its run-time folder (XDG_RUNTIME_DIR). An
// ended process waiting to be reaped has no environment left, so it never does.
inline bool runsIn(pid_t pid, const QByteArray &runtimeFolder)
{
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    return environment.open(QIODevice::ReadOnly)
           && environment.readAll().split('\0').contains("XDG_RUNTIME_DIR=" + runtimeFolder);
}

// Every other process that runs with `runtimeFolder` as its run-time folder: the launches of one
// test, the shells that started them and the helpers they started.
inline QList<pid_t> processesIn(const QByteArray &runtimeFolder)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isProcess = false;
        const pid_t pid = entry.toInt(&isProcess);
        if (isProcess && pid != ::getpid() && runsIn(pid, runtimeFolder))
            found << pid;
    }
    return found;
}

// Sends SIGTERM to every running process of `program` whose run-time folder (XDG_RUNTIME_DIR) is
// `runtimeFolder`: the launches of one test, never another test's. Returns how many were signalled.
inline int terminateLaunchesIn(const QString &program, const QByteArray &runtimeFolder)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    int signalled = 0;
    for (const pid_t pid : processesIn(runtimeFolder)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == target && ::kill(pid, SIGTERM) == 0)
            ++signalled;
    }
    return signalled;
}

// The same for the processes that share this test program's private run-time folder
// (usePrivateStandardPaths): the launches this test made itself or through a host plug-in.
inline int terminateOwnLaunches(const QString &program)
{
    return terminateLaunchesIn(program, qgetenv("XDG_RUNTIME_DIR"));
}

// Ends every process that runs in `runtimeFolder`: asks `program`'s launches to quit with SIGTERM
// for `graceMs`, then kills what is left, each with its process group unless that group is this
// program's own (a launch that left its parent through setsid, or ignores SIGTERM under nohup).
// Returns whether none is left.
inline bool endLaunchesIn(const QString &program, const QByteArray &runtimeFolder, int graceMs = 10000)
{
    const QDeadlineTimer grace(graceMs);
    while (!grace.hasExpired()) {
        terminateLaunchesIn(program, runtimeFolder);
        if (processesIn(runtimeFolder).isEmpty())
            return true;
        QThread::msleep(100);
    }
    const QDeadlineTimer deadline(10000);
    for (QList<pid_t> left = processesIn(runtimeFolder); !left.isEmpty(); left = processesIn(runtimeFolder)) {
        if (deadline.hasExpired())
            return false;
        for (const pid_t pid : left) {
            const pid_t group = ::getpgid(pid);
            if (group > 0 && group != ::getpgrp())
                ::kill(-group, SIGKILL);
            ::kill(pid, SIGKILL);
        }
        QThread::msleep(50);
    }
    return true;
}
