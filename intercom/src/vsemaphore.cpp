#include <intercom/vsemaphore.h>

#include "lineprotocol.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

VSemaphore::VSemaphore(const QString &name)
    : QLockFile(runtimeFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"))
{
    qCDebug(lcIntercom) << "Creating semaphore for" << name;
}

QString VSemaphore::runtimeFolder()
{
    // Qt creates the folder with mode 0700 and refuses one that others may enter.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath() + QStringLiteral("/varnel-runtime-") + qEnvironmentVariable("USER");
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

bool VSemaphore::tryAcquire()
{
    if (tryLock(0))
        return true;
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
