#include <pixkit/vimageutils.h>
#include <pixkit/imageformats.h>
#include "pixkitlog.h"

#include <QDebug>
#include <QFileDevice>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <OpenImageIO/imageio.h>

#include <memory>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

constexpr int kSizeCacheCost = 100;

// The file as it is now, without the size. Change times are coarse (a few milliseconds), so a
// file replaced by another one at once is told apart by its identity and byte size.
VImageUtils::VSizeInfo fileStamp(const QFileInfo &info)
{
    VImageUtils::VSizeInfo stamp;
    stamp.time = info.fileTime(QFileDevice::FileMetadataChangeTime);
    stamp.bytes = info.size();
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) == 0)
        stamp.fileId = static_cast<quint64>(status.st_ino);
#endif
    return stamp;
}

bool sameFile(const VImageUtils::VSizeInfo &a, const VImageUtils::VSizeInfo &b)
{
    return a.time == b.time && a.bytes == b.bytes && a.fileId == b.fileId;
}

// The reader of each file extension OpenImageIO knows, from its "format:ext,ext;..." list.
const QHash<QString, std::string> &readerByExtension()
{
    static const QHash<QString, std::string> readers = [] {
        QHash<QString, std::string> byExtension;
        const QString list = QString::fromStdString(OIIO::get_string_attribute("extension_list"));
        for (const QString &entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString format = entry.section(QLatin1Char(':'), 0, 0);
            const QStringList extensions =
                entry.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &extension : extensions)
                byExtension.insert(extension.toLower(), format.toStdString());
        }
        return byExtension;
    }();
    return readers;
}

// Opens a file with the readers its extension names only: OpenImageIO's own reader of the
// extension, then, for a raw extension, the raw reader (some raw extensions, such as "ari", are
// missing from its list or name another format). Opening by name alone would, once the named
// reader fails, try every reader in turn: minutes for a large file that is no image.
std::unique_ptr<OIIO::ImageInput> openByExtension(const QString &path, QString *error)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    std::vector<std::string> readers;
    const auto known = readerByExtension().constFind(extension);
    if (known != readerByExtension().constEnd())
        readers.push_back(*known);
    if (VImageUtils::isRawFile(path) && (readers.empty() || readers.front() != "raw"))
        readers.push_back("raw");
    if (readers.empty()) {
        *error = QStringLiteral("No image reader for the extension \"%1\" of %2").arg(extension, path);
        return nullptr;
    }
    for (const std::string &reader : readers) {
        auto input = OIIO::ImageInput::create(reader);
        if (!input) {
            *error = QString::fromStdString(OIIO::geterror(true));
            continue;
        }
        OIIO::ImageSpec spec;
        if (input->open(path.toStdString(), spec))
            return input;
        *error = QString::fromStdString(input->geterror(true));
        if (error->isEmpty())
            *error = QStringLiteral("Could not open %1").arg(path);
    }
    return nullptr;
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
            m_sizeCache.remove(key);
        }
    }

    ++m_headerReads;
    QString error;
    const auto input = openByExtension(path, &error);
    if (!input) {
        qCWarning(lcPixkit) << "Could not get image size:" << error;
        return QSize(-1, -1);
    }
    const OIIO::ImageSpec &spec = input->spec();
    QSize size(spec.width, spec.height);
    if (const OIIO::ParamValue *orientation =
            spec.find_attribute("Orientation", OIIO::TypeUnknown, false)) {
        const int value = orientation->get_int(0);
        if (value >= 5 && value <= 8)
            size.transpose();
    }
    input->close();

    // The stamp was taken before the header read: a file rewritten meanwhile reads as changed.
    if (exists) {
        stamp.size = size;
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
