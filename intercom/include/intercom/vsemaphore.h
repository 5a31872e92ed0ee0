#pragma once

#include <intercom/intercom_export.h>

#include <QLockFile>
#include <QString>

// The election lock: a lock file named after the product and version in the per-user run-time
// folder. A lock left by a process that no longer runs is taken over.
class INTERCOM_EXPORT VSemaphore : public QLockFile
{
public:
    explicit VSemaphore(const QString &name);

    bool tryAcquire();
    void acquire();
    void release();

    // The per-user run-time folder (mode 0700) that holds the lock file and the local socket.
    static QString runtimeFolder();
};
