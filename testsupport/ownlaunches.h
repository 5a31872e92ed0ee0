#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <signal.h>
#include <sys/types.h>

// Sends SIGTERM to every running process of `program` that shares this test program's private
// run-time folder (usePrivateStandardPaths): the launches this test made itself or through a host
// plug-in, never another test's. Returns how many were signalled.
inline int terminateOwnLaunches(const QString &program)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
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
