#include <intercom/vsemaphore.h>

#include "lineprotocol.h"
#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace {

QString userName()
{
    const struct passwd *entry = ::getpwuid(::geteuid());
    return entry ? QFile::decodeName(entry->pw_name) : QString::number(::geteuid());
}

QString findRuntimeFolder()
{
    // Qt answers nothing for a run-time folder of another owner or with a mode it cannot mend.
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!standard.isEmpty())
        return standard;
    const QString shared = QDir::tempPath() + QStringLiteral("/varnel-runtime-") + userName();
    if (intercom::makePrivateFolder(shared))
        return shared;
    qCWarning(lcIntercom) << "Refusing the run-time folder" << shared
                          << "as another user may control it; this launch runs on its own";
    // A folder of this process alone: it becomes its own server, which no other launch finds.
    static QTemporaryDir own(QDir::tempPath() + QStringLiteral("/varnel-runtime-XXXXXX"));
    return own.path();
}

} // namespace

VSemaphore::VSemaphore(const QString &name)
    : QLockFile(runtimeFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"))
{
    qCDebug(lcIntercom) << "Creating semaphore for" << name;
}

QString VSemaphore::runtimeFolder()
{
    static const QString folder = findRuntimeFolder();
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
