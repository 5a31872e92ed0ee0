#include "writertemporaries.h"
#include "picfilelog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace picfile {

namespace {

const QLatin1String kMark(".vlxtmp-");
constexpr int kRandomDigits = 16;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The base name cut to what the temporary's name has room for: a target's name may take up
// nearly all of a file name's length, which the temporary's additions would overrun. Room is
// left for the name of the file ExifTool writes beside it when it writes metadata in place.
QString fittingBase(const QString &baseName, const QString &suffix)
{
    const qsizetype exifToolsOwn = qsizetype(sizeof("_exiftool_tmp")) - 1;
    const qsizetype added =
        1 + kMark.size() + kRandomDigits + 1 + QFile::encodeName(suffix).size() + exifToolsOwn;
    QString base = baseName;
    while (!base.isEmpty() && added + QFile::encodeName(base).size() > NAME_MAX)
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    return base;
}

// Opens `path` for locking without following a symbolic link or blocking on a FIFO; -1 unless it
// is a regular file of this user.
int openOwnRegularFile(const QByteArray &path, struct stat *info)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether `path` still names the file open as `fd`.
bool pathNames(const QByteArray &path, int fd)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(held, named);
}

} // namespace

WriterTemporary::WriterTemporary(const QString &folder, const QString &baseName, const QString &suffix)
{
    const QString base = fittingBase(baseName, suffix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString random = QString::number(QRandomGenerator::system()->generate64(), 16)
                                   .rightJustified(kRandomDigits, QLatin1Char('0'));
        m_path = QStringLiteral("%1/.%2%3%4.%5").arg(folder, base, kMark, random, suffix);
        m_fd = ::open(QFile::encodeName(m_path).constData(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_error = systemError();
        m_path.clear();
        return;
    }
    // Nobody else can hold the lock of a file just made.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
}

WriterTemporary::~WriterTemporary()
{
    if (m_fd < 0)
        return;
    // The name is ours alone (made with O_EXCL); the lock is held until the file is gone.
    if (!m_kept)
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

bool WriterTemporary::relock()
{
    const QByteArray path = QFile::encodeName(m_path);
    if (m_fd < 0 || pathNames(path, m_fd))
        return m_fd >= 0;
    struct stat info {};
    const int fd = openOwnRegularFile(path, &info);
    if (fd < 0) {
        m_error = QStringLiteral("the temporary file '%1' is gone").arg(m_path);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !pathNames(path, fd)) {
        ::close(fd);
        m_error = QStringLiteral("the temporary file '%1' was taken by another process").arg(m_path);
        return false;
    }
    ::close(m_fd);
    m_fd = fd;
    return true;
}

bool WriterTemporary::syncToDisk() const
{
    return ::fsync(m_fd) == 0;
}

void removeAbandonedTemporaries(const QString &folder)
{
    static const QRegularExpression ours(QStringLiteral(R"(^\..*\.vlxtmp-[0-9a-f]{%1}\.[^.]+$)").arg(kRandomDigits));
    const qint64 oldest = QDateTime::currentSecsSinceEpoch() - 60;
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*") + kMark + QStringLiteral("*")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info {};
        const int fd = openOwnRegularFile(encoded, &info);
        if (fd < 0)
            continue;
        // A writer that still runs holds the lock; the age covers the moment a tool that replaced
        // the file leaves it before its writer locks it again.
        const bool abandoned = info.st_mtime < oldest && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (abandoned && pathNames(encoded, fd) && ::unlink(encoded.constData()) == 0)
            qCInfo(lcPicfile) << "Removed" << path << "left by an ended save";
        ::close(fd);
    }
}

} // namespace picfile
