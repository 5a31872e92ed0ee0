/*
 * Answers questions about image files and images held in memory: path and URL text, format lists,
 * export extensions, fitted file names and pixel sizes. Most calls are stateless string or pointer
 * checks. The path form of imageSize is the exception: it keeps a cache keyed by absolute path,
 * and an entry is used just as long as the file's stamp still matches. On a miss it reads the
 * header with the built-in readers first, then falls back to the OpenImageIO plug-in. An unknown
 * size is reported as (-1, -1).
 */
#include <pixkit/vimageutils.h>
#include <pixkit/imageformats.h>
#include "pixkitlog.h"

#include <QDebug>
#include <QFileDevice>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <picfile/headersize.h>
#include <pixbuffer/oiioformats.h>


#include <climits>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Entries go in with a cost of 1, so this is the number of files remembered before the least
// recently used one is dropped.
constexpr int kSizeCacheCost = 100;

// The file as it is now, without the size. Change times are coarse (a few milliseconds), so a
// file replaced by another one at once is told apart by its identity and byte size.
VImageUtils::VSizeInfo fileStamp(const QFileInfo &info)
{
    VImageUtils::VSizeInfo stamp;
    // The metadata change time moves on even when a copy tool restores the old modification time,
    // so such a replacement is still noticed.
    stamp.time = info.fileTime(QFileDevice::FileMetadataChangeTime);
    stamp.bytes = info.size();
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) == 0)
        stamp.fileId = static_cast<quint64>(status.st_ino);
#endif
    return stamp;
}

// The size is left out on purpose: a fresh stamp has none until the header has been read.
bool sameFile(const VImageUtils::VSizeInfo &a, const VImageUtils::VSizeInfo &b)
{
    return a.time == b.time && a.bytes == b.bytes && a.fileId == b.fileId;
}

} // namespace

VImageUtils::VImageUtils(QObject *parent)
    : QObject(parent)
    , m_sizeCache(kSizeCacheCost)
{
}

VImageUtils::~VImageUtils() = default;

QString VImageUtils::urlToString(const QUrl &url) const
{
    if (url.isLocalFile())
        return url.toLocalFile();
    qCWarning(lcPixkit) << "urlToString got a non-file URL. Conversion may miss special characters.";
    qCWarning(lcPixkit) << "URL:" << url;
    qCWarning(lcPixkit) << "URL to String:" << url.toString();
    return url.toString();
}

QUrl VImageUtils::stringToUrl(const QString &string) const
{
    return QUrl::fromLocalFile(string);
}

QString VImageUtils::getFilename(const QString &filePath) const
{
    return QFileInfo(filePath).fileName();
}

QString VImageUtils::getBaseName(const QString &filePath) const
{
    return QFileInfo(filePath).completeBaseName();
}

QString VImageUtils::getPath(const QString &filePath) const
{
    return QFileInfo(filePath).path();
}

QString VImageUtils::getExtension(const QString &filePath) const
{
    return QFileInfo(filePath).suffix();
}

bool VImageUtils::isRawFile(const QString &filePath)
{
    // Goes by the name alone and doesn't touch the file. The suffix is lowered first because the
    // lookup is case-sensitive, so "a.CR2" is looked up as "cr2".
    return rawFileFormats().contains(QFileInfo(filePath).suffix().toLower(), Qt::CaseSensitive);
}

QStringList VImageUtils::supportedFileFormats()
{
    return imageformats::supported();
}

QStringList VImageUtils::nonRawFileFormats()
{
    return imageformats::nonRaw();
}

QStringList VImageUtils::rawFileFormats()
{
    return imageformats::raw();
}

// The rule depends on whether the original is RAW. With "preserve", "cr2" gives "dng" while "JPG"
// stays "JPG", case included. With "dng", "cr2" gives "dng" but "jpg" gives "tiff". Other outputs
// are returned as passed, and an empty original gives an empty result whatever the output.
QString VImageUtils::getExportExtension(const QString &originalExtension,
                                        const QString &outputExtension)
{
    if (originalExtension.isEmpty())
        return {};
    const bool raw = rawFileFormats().contains(originalExtension.toLower(), Qt::CaseSensitive);
    const QString output = outputExtension.toLower();
    if (output == QLatin1String("preserve"))
        return raw ? QStringLiteral("dng") : originalExtension;
    if (output == QLatin1String("dng"))
        return raw ? QStringLiteral("dng") : QStringLiteral("tiff");
    return outputExtension;
}

QString VImageUtils::getExportExtension(const QString &originalExtension)
{
    return getExportExtension(originalExtension, QStringLiteral("tiff"));
}

// Shortens base one whole grapheme at a time until base plus rest fits NAME_MAX, which counts
// encoded bytes, not characters. With a limit of 255, 100 characters of 3 bytes and a 6-byte rest
// take 306 bytes, so base is cut to 83 characters: 249 + 6 = 255.
QString VImageUtils::baseFitting(const QString &base, const QString &rest)
{
    QString fitted = base;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, base);
    characters.toEnd();
    while (QFile::encodeName(fitted + rest).size() > NAME_MAX) {
        const qsizetype cut = characters.toPreviousBoundary();
        // The first character is kept even if the name is still too long, so a non-empty base
        // never becomes empty.
        if (cut <= 0)
            break;
        fitted.truncate(cut);
    }
    return fitted;
}

QSize VImageUtils::imageSize(const QString &path)
{
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    VSizeInfo stamp;
    const bool exists = info.exists();
    if (!exists) {
        // A vanished file must not keep answering from the cache.
        m_sizeCache.remove(key);
    } else {
        stamp = fileStamp(info);
        if (const VSizeInfo *entry = m_sizeCache.object(key)) {
            if (sameFile(*entry, stamp))
                return entry->size;
            // Dropped before the new read, so a failed read can't leave the outdated size behind.
            m_sizeCache.remove(key);
        }
    }

    QSize size;
    QString error;
    if (exists && !info.isFile()) {
        // Opening a FIFO would wait for a writer; a device or a folder holds no image either.
        error = QStringLiteral("Not a regular file: %1").arg(path);
    } else {
        ++m_headerReads;
        // The common formats and RAW files without OpenImageIO; the rarer ones through its plug-in.
        const bool raw = isRawFile(path);
        // Both readers give the upright size, with the orientation applied, and so does the
        // plug-in call below; cached values mean the same whichever one answered.
        size = raw ? picfile::rawUprightSize(path) : picfile::commonFormatUprightSize(path);
        if (!size.isValid()) {
            const oiioformats::Api *formats = oiioformats::api(&error);
            size = formats ? formats->uprightSize(path, raw, &error) : QSize(-1, -1);
        }
    }
    if (!size.isValid()) {
        qCWarning(lcPixkit) << "Could not get image size:" << error;
        return QSize(-1, -1);
    }

    // The stamp was taken before the header read: a file rewritten meanwhile reads as changed.
    if (exists) {
        stamp.size = size;
        // The cache takes ownership of the new entry. Failed reads return earlier and aren't
        // stored, so they are tried again on the next call.
        m_sizeCache.insert(key, new VSizeInfo(stamp), 1);
    }
    return size;
}

std::shared_ptr<ImageData> VImageUtils::blankImage()
{
    return {};
}

bool VImageUtils::isValidVariant(const QVariant &variant)
{
    return variant.metaType().isValid();
}

// A variant of another type, or an invalid one, is not a blank image; a null pointer of the right
// type, as blankImage returns, is.
bool VImageUtils::isBlankImage(const QVariant &variant)
{
    if (variant.metaType() != QMetaType::fromType<std::shared_ptr<ImageData>>())
        return false;
    const auto image = variant.value<std::shared_ptr<ImageData>>();
    return !image || image->empty();
}

QSize VImageUtils::imageSize(const std::shared_ptr<ImageData> &image)
{
    return image ? image->size() : QSize(-1, -1);
}

QSize VImageUtils::fullImageSize(const std::shared_ptr<ImageData> &image)
{
    return image ? image->fullSize() : QSize(-1, -1);
}

bool VImageUtils::isEmpty(const std::shared_ptr<ImageData> &image)
{
    return !image || image->empty();
}

bool VImageUtils::isEmpty(const QRectF &rect)
{
    return rect.width() <= 0 || rect.height() <= 0;
}
