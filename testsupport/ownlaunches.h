#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <signal.h>
#include <sys/types.h>

// Sends SIGTERM to every running process of `program` whose run-time folder (XDG_RUNTIME_DIR) is
// `runtimeFolder`: the launches of one test, never another test's. Returns how many were signalled.
inline int terminateLaunchesIn(const QString &program, const QByteArray &runtimeFolder)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + runtimeFolder;
    int signalled = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isProcess = false;
        const pid_t pid = entry.toInt(&isProcess);
        if (!isProcess || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != target)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(runtime))
            continue;
        if (::kill(pid, SIGTERM) == 0)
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
