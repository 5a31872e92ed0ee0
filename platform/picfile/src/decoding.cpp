#include "boxedsize.h"
#include "commoncodecs.h"
#include "imagecodec.h"
#include "picfilelog.h"
#include "readahead.h"

#include <QFile>
#include <QFileInfo>

#include <picfile/headersize.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagelimits.h>
#include <pixbuffer/oiioformats.h>

#include <libraw/libraw.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace picfile {

QString describe(const QString &path, const QString &reason)
{
    return QStringLiteral("Could not read file '%1': %2").arg(path, reason);
}

QString endsEarlyReason()
{
    return QStringLiteral("the file ends before its image data");
}

QString damagedDataReason()
{
    return QStringLiteral("the image data is damaged");
}

QString unexpectedEndReason(const QString &path, const QByteArray &closingMark)
{
    QFile file(path);
    const bool closed = file.open(QIODevice::ReadOnly) && file.size() >= closingMark.size()
                        && file.seek(file.size() - closingMark.size()) && file.read(closingMark.size()) == closingMark;
    return closed ? damagedDataReason() : endsEarlyReason();
}

void splitChannels(const cv::Mat &pixels, int alphaChannel, DecodedImage &out)
{
    const int channels = pixels.channels();
    if (channels == 3 && (alphaChannel < 0 || alphaChannel >= channels)) {
        out.colour = pixels; // already RGB: no copy
        return;
    }
    std::vector<cv::Mat> planes;
    cv::split(pixels, planes);
    const int n = static_cast<int>(planes.size());
    if (alphaChannel >= 0 && alphaChannel < n) {
        out.alpha = planes[alphaChannel];
        planes.erase(planes.begin() + alphaChannel);
    }
    if (planes.size() < 3)
        planes = {planes[0], planes[0], planes[0]};
    planes.resize(3);
    cv::merge(planes, out.colour);
}

void divideByAlpha(DecodedImage &image)
{
    cv::Mat alpha;
    image.alpha.convertTo(alpha, CV_32F, 1.0 / ImageData::getConversionFactor(image.alpha.depth()));
    alpha = cv::max(alpha, 1.0 / 65535); // colour under no alpha is 0 and stays so
    cv::Mat alpha3;
    cv::merge(std::vector<cv::Mat>(3, alpha), alpha3);
    cv::Mat colour;
    image.colour.convertTo(colour, CV_32F);
    cv::divide(colour, alpha3, colour);
    colour.convertTo(image.colour, image.colour.depth()); // rounded, kept within range
}

bool isRasterSuffix(const QString &suffix)
{
    static const QStringList raster = {"bmp", "heic", "heif", "jpg", "jpeg", "jp2", "j2k", "jif",
                                       "jfi", "jfif", "jpe", "tif", "tiff", "png", "exr", "tga",
                                       "webp", "ppm", "pgm", "pbm", "pnm"};
    return raster.contains(suffix.toLower());
}

namespace {

enum class CommonFormat { None, Jpeg, Png, Tiff, Webp, Heif, Jpeg2000 };

// The format the file's first bytes name, of those whose header picfile reads itself.
CommonFormat commonFormat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CommonFormat::None;
    const QByteArray start = file.read(12);
    if (start.startsWith("\xff\xd8\xff"))
        return CommonFormat::Jpeg;
    if (start.startsWith("\x89PNG"))
        return CommonFormat::Png;
    if (start.startsWith("RIFF") && start.mid(8) == "WEBP")
        return CommonFormat::Webp;
    static const QByteArrayList heifBrands = {"heic", "heix", "heim", "heis", "mif1", "avif"};
    if (start.mid(4, 4) == "ftyp" && heifBrands.contains(start.mid(8, 4)))
        return CommonFormat::Heif;
    if (start.startsWith("\xff\x4f\xff\x51") || start == QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12))
        return CommonFormat::Jpeg2000;
    // Many camera files are TIFF inside, with a thumbnail first: only a TIFF by name is one.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool tiffName = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    if (tiffName && (start.startsWith(QByteArray("II*\0", 4)) || start.startsWith(QByteArray("MM\0*", 4))))
        return CommonFormat::Tiff;
    return CommonFormat::None;
}

// The reader of the file's common format; null for any other file.
using Reader = std::optional<DecodedImage> (*)(const QString &path);
Reader commonReader(const QString &path)
{
    switch (commonFormat(path)) {
    case CommonFormat::Jpeg: return &readJpeg;
    case CommonFormat::Png: return &readPng;
    case CommonFormat::Tiff: return &readTiff;
    case CommonFormat::Webp: return &readWebp;
    case CommonFormat::Heif:
    case CommonFormat::Jpeg2000:
    case CommonFormat::None: break;
    }
    return nullptr;
}

// The size of the developed frame, upright, of a file LibRaw opened (and did not unpack): a SuperCCD
// frame is turned by 45 degrees and non-square pixels stretched, as LibRaw develops them.
QSize uprightFrame(LibRaw &raw, const ParsedTags &tags)
{
    const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
    raw.adjust_sizes_info_only(); // the developed size, which LibRaw turns by its flip
    QSize size(sizes.iwidth, sizes.iheight);
    if (sizes.flip & 4)
        size.transpose();
    return librawOrientation(raw, tags) >= 5 ? size.transposed() : size;
}

// The upright frame of a TIFF that is a camera file, of which picture readers would take only the
// preview kept first or a DNG's undeveloped data (some cameras name their RAW files ".tif"); empty
// for any other file.
QSize cameraFrameInTiff(const QString &path)
{
    if (!tiffMarksCameraFile(path))
        return {};
    auto raw = std::make_unique<LibRaw>();
    ParsedTags tags;
    if (openRaw(*raw, path, &tags) != LIBRAW_SUCCESS)
        return {};
    return uprightFrame(*raw, tags);
}

} // namespace

QSize commonFormatUprightSize(const QString &path)
{
    if (const QSize frame = cameraFrameInTiff(path); !frame.isEmpty())
        return frame;
    std::optional<StoredSize> stored;
    switch (commonFormat(path)) {
    case CommonFormat::Jpeg: stored = jpegStoredSize(path); break;
    case CommonFormat::Png: stored = pngStoredSize(path); break;
    case CommonFormat::Tiff: stored = tiffStoredSize(path); break;
    case CommonFormat::Webp: stored = webpStoredSize(path); break;
    case CommonFormat::Heif: return heifSize(path);
    case CommonFormat::Jpeg2000: return jpeg2000Size(path);
    case CommonFormat::None: break;
    }
    if (!stored || stored->size.isEmpty())
        return {};
    return stored->orientation >= 5 ? stored->size.transposed() : stored->size;
}

QSize rawUprightSize(const QString &path)
{
    auto raw = std::make_unique<LibRaw>();
    ParsedTags tags;
    if (openRaw(*raw, path, &tags) != LIBRAW_SUCCESS)
        return {};
    return uprightFrame(*raw, tags);
}

DecodedImage decodeRaster(const QString &path)
{
    if (const Reader reader = commonReader(path)) {
        if (std::optional<DecodedImage> image = reader(path))
            return std::move(*image);
    }
    DecodedImage out;
    QString error;
    const oiioformats::Api *formats = oiioformats::api(&error);
    if (!formats) {
        out.error = describe(path, error);
        return out;
    }
    oiioformats::Image image = formats->read(path);
    if (!image.error.isEmpty()) {
        out.error = describe(path, image.error);
        return out;
    }
    out.fileOrientation = image.orientation;
    out.turnedByContainer = image.turnedByContainer;
    out.iccProfile = image.iccProfile;
    splitChannels(image.pixels, image.alphaChannel, out);
    if (image.colourTimesAlpha && !out.alpha.empty())
        divideByAlpha(out);
    return out;
}

namespace {

void ignoreDataError(void *, const char *, const int) {}
void ignoreMemoryError(void *, const char *, const char *) {}

// A camera's compression needs more than one bit per 64 pixels (a JPEG block takes at least two
// bits): a file with less data after the pixels' start holds no picture.
constexpr qint64 kPixelsPerByteAtMost = 8 * 64;

// Why the file cannot hold its frame's pixels, or empty: a file with its metadata but without
// its pixels. (The size LibRaw reads for the data is no measure: some formats leave it unset or
// fill it from another field.)
QString missingDataReason(LibRaw &raw, qint64 fileSize)
{
    const auto &unpacker = raw.get_internal_data_pointer()->unpacker_data;
    const qint64 offset = unpacker.data_offset;
    if (offset >= fileSize)
        return QStringLiteral("the image data lies beyond the end of the file");
    const qint64 available = fileSize - offset;
    const auto &sizes = raw.imgdata.sizes;
    if (available < qint64(sizes.raw_width) * sizes.raw_height / kPixelsPerByteAtMost)
        return QStringLiteral("the file holds too little image data for %1 x %2 pixels").arg(sizes.raw_width).arg(sizes.raw_height);
    return {};
}

// Whether every byte of the file reads.
bool readsToItsEnd(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char chunk[65536];
    qint64 got;
    while ((got = file.read(chunk, sizeof chunk)) > 0) {
    }
    return got == 0;
}

// Whether the opened file holds all the image data its header names (a size some formats leave
// unset). Read before unpacking, which clears it when it fails.
bool holdsItsData(LibRaw &raw, qint64 fileSize)
{
    const auto &unpacker = raw.get_internal_data_pointer()->unpacker_data;
    return unpacker.data_size > 0 && unpacker.data_offset + qint64(unpacker.data_size) <= fileSize;
}

// What LibRaw's failure `rc` on `path` means: an input error on a file that reads whole was a read
// past its end, not the disk's: the file was cut off or, when it holds all its data, damaged data
// led the decoder past the end. A TIFF-based file (a DNG) whose header points past its end, which
// LibRaw does not know for a camera file, was cut off before its directory.
QString librawFailure(const QString &path, int rc, bool wholeData = false)
{
    if (rc == LIBRAW_FILE_UNSUPPORTED && directoryBeyondEnd(path))
        return describe(path, endsEarlyReason());
    if (rc != LIBRAW_IO_ERROR || !readsToItsEnd(path))
        return describe(path, QString::fromUtf8(libraw_strerror(rc)));
    return describe(path, wholeData ? damagedDataReason() : endsEarlyReason());
}

// The level that clipped pixels of every colour reach once the black is taken off; 0 for LibRaw's
// own. LibRaw lowers the white level only by the black level common to its four per-colour levels:
// a frame of three colours at every pixel (a linear DNG) leaves the fourth at 0, so its white level
// stays above what its clipped pixels reach, and clipped highlights take a tint.
int clippedLevel(const libraw_data_t &data)
{
    const libraw_colordata_t &color = data.color;
    const int colours = data.idata.filters ? 4 : std::clamp(data.idata.colors, 1, 4);
    const unsigned colourBlack = *std::max_element(color.cblack, color.cblack + colours);
    const unsigned cells = std::min(color.cblack[4] * color.cblack[5], unsigned(LIBRAW_CBLACK_SIZE - 6));
    const unsigned cellBlack = cells ? *std::max_element(color.cblack + 6, color.cblack + 6 + cells) : 0;
    return std::max(int(color.maximum) - int(color.black) - int(colourBlack) - int(cellBlack), 0);
}

} // namespace

void silenceLibRaw(LibRaw &raw)
{
    raw.set_dataerror_handler(ignoreDataError, nullptr);
    raw.set_memerror_handler(ignoreMemoryError, nullptr);
}

namespace {

void collectParsedTag(void *context, int tag, int type, int count, unsigned int order, void *stream, INT64)
{
    constexpr int kIsoSpeedRatings = 0x8827, kOrientation = 0x112, kShort = 3, kLong = 4;
    auto *tags = static_cast<ParsedTags *>(context);
    // A directory's own tags come with the directory's number above the low 16 bits.
    const bool iso = tag == kIsoSpeedRatings && tags->isoSpeed <= 0;
    const bool orientation = (tag & 0xffff) == kOrientation && tags->orientation < 0;
    if (!(iso || orientation) || count < 1 || (type != kShort && type != kLong))
        return;
    const int size = type == kShort ? 2 : 4;
    unsigned char bytes[4] = {};
    if (static_cast<LibRaw_abstract_datastream *>(stream)->read(bytes, 1, size) != size)
        return;
    const bool littleEndian = order == 0x4949;
    unsigned value = 0;
    for (int i = 0; i < size; ++i)
        value |= unsigned(bytes[littleEndian ? i : size - 1 - i]) << (8 * i);
    if (iso)
        tags->isoSpeed = value;
    else
        tags->orientation = int(std::min(value, 0xffffu));
}

} // namespace

int openRaw(LibRaw &raw, const QString &path, ParsedTags *tags)
{
    silenceLibRaw(raw);
    if (tags)
        raw.set_exifparser_handler(&collectParsedTag, tags);
    const int rc = raw.open_file(QFile::encodeName(path).constData());
    raw.set_exifparser_handler(nullptr, nullptr);
    return rc;
}

int librawOrientation(const LibRaw &raw, const ParsedTags &tags)
{
    return tags.orientationNamesNoTurn() ? 1 : orientationOfFlip(raw.imgdata.sizes.flip);
}

QString unpackRaw(LibRaw &raw, const QString &path, bool *cameraFile, ParsedTags *tags)
{
    int rc = openRaw(raw, path, tags);
    if (cameraFile)
        *cameraFile = rc == LIBRAW_SUCCESS;
    if (rc != LIBRAW_SUCCESS)
        return librawFailure(path, rc);
    const auto &sizes = raw.imgdata.sizes;
    QString refusal = ImageLimits::sizeRefusal(sizes.raw_width, sizes.raw_height);
    if (refusal.isEmpty())
        refusal = ImageLimits::sizeRefusal(sizes.width, sizes.height);
    if (!refusal.isEmpty())
        return describe(path, refusal);
    // A file too short for its frame is not unpacked: LibRaw would decode whatever lies in its
    // buffers past the end, and fail or not by chance. Unpacking may find where the data starts
    // only then, so the check is made again after it.
    const qint64 fileSize = QFileInfo(path).size();
    if (const QString tooShort = missingDataReason(raw, fileSize); !tooShort.isEmpty())
        return describe(path, tooShort);
    const bool wholeData = holdsItsData(raw, fileSize);
    rc = raw.unpack();
    if (rc != LIBRAW_SUCCESS)
        return librawFailure(path, rc, wholeData);
    if (const QString tooShort = missingDataReason(raw, fileSize); !tooShort.isEmpty())
        return describe(path, tooShort);
    if (raw.error_count() > 0)
        return describe(path, damagedDataReason());
    return {};
}

DecodedImage decodeRaw(const QString &path, bool applyCameraProfile)
{
    DecodedImage out;
    out.raw = true;
    auto raw = std::make_unique<LibRaw>();
    auto &params = raw->imgdata.params;
    params.output_bps = 16;
    params.output_color = 1; // sRGB primaries
    params.gamm[0] = 1 / 2.4; // sRGB transfer curve
    params.gamm[1] = 12.92;
    params.use_camera_wb = 1;
    // The white level maps to full scale, as in the Bayer pipeline: no brightening by the histogram
    // and no lowered maximum where the brightest pixels stay below it.
    params.no_auto_bright = 1;
    params.adjust_maximum_thr = 0.0f;
    // With the camera profile asked for, use the colour matrix the file carries, when it has one.
    params.use_camera_matrix = applyCameraProfile ? 3 : 1;

    ParsedTags tags;
    out.error = unpackRaw(*raw, path, &out.cameraFile, &tags);
    if (!out.error.isEmpty())
        return out;
    params.user_sat = clippedLevel(raw->imgdata);
    if (tags.orientationNamesNoTurn())
        params.user_flip = 0;
    const int rc = raw->dcraw_process();
    if (rc != LIBRAW_SUCCESS) {
        out.error = describe(path, QString::fromUtf8(libraw_strerror(rc)));
        return out;
    }
    int err = LIBRAW_SUCCESS;
    libraw_processed_image_t *image = raw->dcraw_make_mem_image(&err);
    if (!image || err != LIBRAW_SUCCESS) {
        out.error = describe(path, QString::fromUtf8(libraw_strerror(err)));
        if (image)
            LibRaw::dcraw_clear_mem(image);
        return out;
    }
    if (image->type == LIBRAW_IMAGE_BITMAP && image->colors >= 1 && image->bits == 16) {
        const cv::Mat view(image->height, image->width, CV_16UC(image->colors), image->data);
        if (image->colors == 3) {
            out.colour = view.clone();
        } else {
            splitChannels(view, lastChannelIfAlpha(image->colors), out);
        }
    } else {
        out.error = describe(path, QStringLiteral("unexpected developed image layout"));
    }
    LibRaw::dcraw_clear_mem(image);
    return out;
}

DecodedImage decodeFile(const QString &path, const PendingMetadata &metadata, bool applyCameraProfile,
                        const QRect &region)
{
    // A read-ahead that failed is read again, to fail as any read does, and one that read a camera
    // file's preview to develop the camera file.
    std::optional<DecodedImage> ahead = takeReadAhead(path);
    if (ahead && ahead->ok() && cameraFrameInTiff(path).isEmpty())
        return std::move(*ahead);
    const QFileInfo info(path);
    DecodedImage unreadable;
    if (!info.exists()) {
        unreadable.error = describe(path, QStringLiteral("no such file"));
        return unreadable;
    }
    if (!info.isFile() || !info.isReadable()) {
        unreadable.error = describe(path, QStringLiteral("not a readable file"));
        return unreadable;
    }

    if (isRasterSuffix(info.suffix()) && cameraFrameInTiff(path).isEmpty())
        return decodeRaster(path);
    DecodedImage developed = developRaw(path, metadata, applyCameraProfile, region);
    // A camera file whose pixels cannot be read is not handed to readers that would invent them.
    if (developed.ok() || developed.cameraFile)
        return developed;
    // Not a camera file after all (".hdr" is both): try the raster readers.
    qCInfo(lcPicfile) << "RAW decoding failed, trying raster readers:" << developed.error;
    DecodedImage raster = decodeRaster(path);
    return raster.ok() ? raster : developed;
}

} // namespace picfile
