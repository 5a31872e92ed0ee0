/*
 * Asks the file system itself how a path is canonically spelled and whether its folder tells case
 * apart.
 */
#include <fileidentity/fileidentity.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace fileidentity {

QString resolved(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // The canonical folder is empty when it does not exist; the path is then only made absolute.
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

bool folderIgnoresCase(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        QString swapped = name;
        for (QChar &c : swapped)
            c = c.isLower() ? c.toUpper() : c.toLower();
        struct stat entry {};
        // A name like "123" has no case to swap, so the next entry is tried.
        if (swapped == name || ::lstat(QFile::encodeName(folder + name).constData(), &entry) != 0)
            continue;
        struct stat other {};
        // Both "a" and "A" may exist as separate files, so device and inode must match; lstat
        // keeps a link from passing for its target.
        return ::lstat(QFile::encodeName(folder + swapped).constData(), &other) == 0
               && other.st_dev == entry.st_dev && other.st_ino == entry.st_ino;
    }
    return false;
}

} // namespace fileidentity
