/*
 * Picks one folder for private files, trying Qt's run-time location, then a per-user folder in the
 * temporary folder, then a temporary one of this process. The per-user candidate must pass
 * makePrivateFolder, since its predictable name lets another user create it first. The choice is
 * kept for later calls.
 */
#include <runtimefolder/runtimefolder.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtimefolder {

namespace {

Q_LOGGING_CATEGORY(lcRuntimeFolder, "varnel.runtimefolder")

QString userName()
{
    const struct passwd *entry = ::getpwuid(::geteuid());
    // A user id without a passwd entry still gets a distinct name, its number, such as "1000".
    return entry ? QFile::decodeName(entry->pw_name) : QString::number(::geteuid());
}

QString findRuntimeFolder()
{
    // Qt answers nothing for a run-time folder of another owner or with a mode it cannot mend.
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!standard.isEmpty())
        return standard;
    const QString shared = QDir::tempPath() + QStringLiteral("/varnel-runtime-") + userName();
    if (makePrivateFolder(shared))
        return shared;
    qCWarning(lcRuntimeFolder) << "Refusing the run-time folder" << shared
                               << "as another user may control it; using one of this process alone";
    // Being static, it lasts until the process exits; a local object would delete the folder on
    // return.
    static QTemporaryDir own(QDir::tempPath() + QStringLiteral("/varnel-runtime-XXXXXX"));
    return own.path();
}

} // namespace

bool makePrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // EEXIST is no failure here: the checks below judge what already stands at the path.
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat looks at a link itself, so a link to a private folder fails S_ISDIR.
    if (::lstat(name.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool closeRealFolder(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return !S_ISDIR(info.st_mode) || QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString privateRuntimeFolder()
{
    static const QString folder = findRuntimeFolder();
    return folder;
}

} // namespace runtimefolder
