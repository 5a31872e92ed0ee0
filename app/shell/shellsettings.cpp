#include "shellsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shellsettings {

QString value(const char *key)
{
    QSettings settings(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex"));
    return settings.value(QLatin1String(key)).toString();
}

void keepPrivate()
{
    const QString path = QSettings(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex")).fileName();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    const QByteArray file = QFile::encodeName(path);
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

} // namespace shellsettings
