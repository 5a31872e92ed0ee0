#include "expectedoutputs.h"

#include <fileidentity/fileidentity.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QStringList kRasterExtensions{
    QStringLiteral("bmp"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("jpg"),
    QStringLiteral("jpeg"), QStringLiteral("j2k"), QStringLiteral("jp2"), QStringLiteral("tif"),
    QStringLiteral("tiff"), QStringLiteral("png"), QStringLiteral("tga"), QStringLiteral("webp"),
    QStringLiteral("ppm"), QStringLiteral("pgm"), QStringLiteral("pbm"), QStringLiteral("pnm")};
const QString kRawResultExtension = QStringLiteral("dng");

// File systems that keep modification times in whole seconds (or coarser) may date a file written
// just after the start up to this much before it.
constexpr qint64 kTimeSlackMs = 2000;

// Where the extension of `path` starts (its length when it has none); a dot that starts the file
// name or lies in a folder name is no extension.
qsizetype extensionStart(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > nameStart ? dot : path.size();
}

// "<stem>-<n><extension>" for `path`.
QString numberedPath(const QString &path, int n)
{
    const qsizetype stemEnd = extensionStart(path);
    return path.left(stemEnd) + QLatin1Char('-') + QString::number(n) + path.mid(stemEnd);
}

bool sameIgnoringCase(const QString &a, const QString &b)
{
    return a.toLower() == b.toLower();
}

// The file `path` names, as the application tells its results and inputs apart: the folder
// resolved, the name kept, in lower case only where the folder's file system ignores case.
QString fileKey(const QString &path)
{
    const QString identity = fileidentity::resolved(path);
    return fileidentity::folderIgnoresCase(identity) ? identity.toLower() : identity;
}

} // namespace

QString expectedOutputPath(const QString &file)
{
    const QString extension = QFileInfo(file).suffix().toLower();
    if (kRasterExtensions.contains(extension) || extension == kRawResultExtension)
        return file;
    return file.left(extensionStart(file)) + QLatin1Char('.') + kRawResultExtension;
}

ExpectedOutputs::ExpectedOutputs(const QStringList &files) : m_files(files)
{
    // Named in order as the application names its results: a name is taken by an earlier result of
    // the run, by another input (both compared by fileKey) and, for a result beside its input, by
    // anything already there (the application never writes over it); a taken name gets "-2", ...
    QStringList inputKeys;
    for (const QString &file : files)
        inputKeys << fileKey(file);
    QStringList resultKeys;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QString path = expectedOutputPath(files.at(index));
        const bool besideInput = !sameIgnoringCase(path, files.at(index));
        const auto isTaken = [&](const QString &candidate) {
            const QString key = fileKey(candidate);
            if (resultKeys.contains(key))
                return true;
            for (qsizetype other = 0; other < files.size(); ++other) {
                if (other != index && inputKeys.at(other) == key)
                    return true;
            }
            return besideInput && QFileInfo::exists(candidate);
        };
        QString candidate = path;
        for (int n = 2; isTaken(candidate); ++n)
            candidate = numberedPath(path, n);
        m_paths << candidate;
        resultKeys << fileKey(candidate);
    }
}

ExpectedOutputs::FileState ExpectedOutputs::stateOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {true, static_cast<qint64>(st.st_size), static_cast<quint64>(st.st_ino),
            QFileInfo(path).lastModified()};
}

void ExpectedOutputs::prepare()
{
    m_atStart.clear();
    for (const QString &path : std::as_const(m_paths))
        m_atStart.push_back(stateOf(path));
    m_start = QDateTime::currentDateTimeUtc();
}

bool ExpectedOutputs::isWritten(std::size_t index) const
{
    const FileState now = stateOf(m_paths.at(index));
    if (!now.isFile)
        return false;
    const FileState &before = m_atStart.at(index);
    if (!before.isFile || now.size != before.size || now.inode != before.inode)
        return true;
    // The same file at the same size: only its time tells a rewrite, and a file system that keeps
    // whole seconds may date it before the start. A file dated just before the start and left alone
    // (an input the host has just rendered) has not been written.
    return now.modified != before.modified && now.modified.msecsTo(m_start) <= kTimeSlackMs;
}

int ExpectedOutputs::countWritten() const
{
    int count = 0;
    for (std::size_t i = 0; i < m_atStart.size(); ++i)
        count += isWritten(i) ? 1 : 0;
    return count;
}

QStringList ExpectedOutputs::collect() const
{
    QStringList results;
    for (std::size_t i = 0; i < m_atStart.size(); ++i) {
        const QString &path = m_paths.at(static_cast<qsizetype>(i));
        const bool inPlace = m_files.at(static_cast<qsizetype>(i)) == path;
        if (inPlace ? stateOf(path).isFile : isWritten(i))
            results << path;
    }
    return results;
}
