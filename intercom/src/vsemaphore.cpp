/*
 * Wraps a lock file in the private runtime folder, one per name, whose holder VIntercom makes the
 * server.
 */
#include <intercom/vsemaphore.h>

#include "lineprotocol.h"

#include <runtimefolder/runtimefolder.h>

VSemaphore::VSemaphore(const QString &name)
    : QLockFile(runtimeFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"))
{
    qCDebug(lcIntercom) << "Creating semaphore for" << name;
}

QString VSemaphore::runtimeFolder()
{
    return runtimefolder::privateRuntimeFolder();
}

bool VSemaphore::tryAcquire()
{
    // A timeout of 0 returns at once, so an election does not wait for the holder.
    if (tryLock(0))
        return true;
    // LockFailedError means that another holds the lock, the normal case for a client, so it is
    // not logged.
    if (error() != QLockFile::LockFailedError)
        qCWarning(lcIntercom).noquote() << QStringLiteral("tryLock returned error(%1)").arg(int(error()));
    return false;
}

void VSemaphore::acquire()
{
    if (!lock())
        qCWarning(lcIntercom).noquote() << QStringLiteral("lock returned error(%1)").arg(int(error()));
}

void VSemaphore::release()
{
    unlock();
}
