/*
 * Reads and writes plain strip TIFFs straight through libtiff and answers nullopt for what is left
 * to OpenImageIO. Reading goes from the directory's tags through a gate on layouts to scanlines,
 * then to separate planes that become RGB and alpha; three-channel RGB skips the planes. Writing
 * puts a directory ahead of the rows and writes it again once they are done. The smaller queries
 * open the file on their own, and a check of the raw header bytes tells a file that ends early
 * from one libtiff cannot read for other reasons.
 */
#include "commoncodecs.h"
#include "filerange.h"

#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagelimits.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <cerrno>

#include <memory>
#include <vector>

namespace picfile {

namespace {

// Closes the file on every way out, the error returns included. The unique_ptr skips it for null,
// so a failed open needs no case of its own.
struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// The libtiff compression of a "compression" option; 0 for one left to OpenImageIO.
int compressionOf(const QString &name)
{
    // An absent option arrives as an empty name and means uncompressed. COMPRESSION_NONE is 1,
    // which leaves 0 free as the refusal.
    if (name.isEmpty() || name == QLatin1String("none"))
        return COMPRESSION_NONE;
    if (name == QLatin1String("lzw"))
        return COMPRESSION_LZW;
    if (name == QLatin1String("zip"))
        return COMPRESSION_ADOBE_DEFLATE;
    return 0;
}

// Whether a strip of the open file lies wholly or partly past the file's end.
bool stripsBeyondEnd(TIFF *tif, const QString &path)
{
    // Both arrays belong to libtiff and live as long as the open file, so nothing here frees them.
    uint64_t *offsets = nullptr, *counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts))
        return false;
    const quint64 size = quint64(QFileInfo(path).size());
    for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip) {
        // The offset is tested first so that the subtraction cannot wrap, as the sum of two large
        // values could. With a size of 1000 and an offset of 900, a count of 100 still fits and
        // 101 does not.
        if (offsets[strip] > size || counts[strip] > size - offsets[strip])
            return true;
    }
    return false;
}

// One unknown key is enough to turn the whole write down. The key oiio:BitsPerSample passes but is
// not read here, since writeTiff takes the bits from its depth argument.
bool knownOptions(const QVariantMap &options)
{
    static const QStringList known = {"compression", "oiio:BitsPerSample", "tiff:RowsPerStrip", "tiff:zipquality"};
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        if (!known.contains(it.key()))
            return false;
    }
    return true;
}

// The channel of the first extra sample (a channel beyond the colour) that the file marks as alpha;
// spare masks and inks are no alpha.
struct ExtraAlpha
{
    int channel = -1;        // -1 without one
    bool associated = false; // colour stored multiplied by it
};
// Extra samples follow the colour, so kinds[i] describes channel colourChannels + i: a six-channel
// CMYK file with an unspecified sample and then an unassociated alpha gives channel 5. The bound
// on channels keeps the result a valid plane index when the tag lists more samples than a pixel
// has.
ExtraAlpha extraAlpha(TIFF *tif, int colourChannels, int channels)
{
    uint16_t count = 0;
    uint16_t *kinds = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds))
        return {};
    for (int i = 0; i < count && colourChannels + i < channels; ++i) {
        if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA)
            return {colourChannels + i, kinds[i] == EXTRASAMPLE_ASSOCALPHA};
    }
    return {};
}

// RGB planes from cyan, magenta, yellow and black ones: each colour is the white its own ink and
// the black leave.
std::vector<cv::Mat> rgbOfCmyk(const std::vector<cv::Mat> &inks)
{
    // Inverting an unsigned sample subtracts it from its maximum, and the scale brings the product
    // of two such values back into the range of the depth. With 8 bits and a factor of 255, cyan
    // 55 and black 127 leave 200 * 128 / 255, about 100 of red.
    const double scale = 1.0 / ImageData::getConversionFactor(inks[3].depth());
    cv::Mat notBlack;
    cv::bitwise_not(inks[3], notBlack);
    std::vector<cv::Mat> rgb(3);
    for (int i = 0; i < 3; ++i) {
        cv::Mat notInk;
        cv::bitwise_not(inks[i], notInk);
        cv::multiply(notInk, notBlack, rgb[i], scale);
    }
    return rgb;
}

} // namespace

bool directoryBeyondEnd(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Sixteen bytes cover the longest header, a BigTIFF's, whose directory offset fills bytes 8 to
    // 15.
    const QByteArray header = file.read(16);
    if (header.size() < 4)
        return false;
    const bool little = header.startsWith("II");
    if (!little && !header.startsWith("MM"))
        return false;
    const auto number = [&](int at, int bytes) {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i) {
            // Takes the most significant byte first, so a little-endian number is walked
            // backwards: after "II" the bytes 2A 00 are read as 00, then 2A, which makes 42.
            const quint64 byte = quint8(header[at + (little ? bytes - 1 - i : i)]);
            value = value << 8 | byte;
        }
        return value;
    };
    const quint64 version = number(2, 2);
    // Version 42 is a classic TIFF with a four-byte offset, 43 a BigTIFF with an eight-byte one.
    const int offsetAt = version == 42 ? 4 : version == 43 ? 8 : -1;
    const int offsetBytes = version == 42 ? 4 : 8;
    if (offsetAt < 0)
        return false;
    // The version is there but the offset itself is cut short, which counts as ending early.
    if (header.size() < offsetAt + offsetBytes)
        return true;
    // An offset equal to the file size already points at no byte.
    return number(offsetAt, offsetBytes) >= quint64(file.size());
}

std::optional<DecodedImage> readTiff(const QString &path)
{
    DecodedImage out;
    // libtiff's messages would go to standard error; a file it cannot read goes to OpenImageIO.
    TIFFSetWarningHandler(nullptr);
    // The handlers belong to the whole process, not to one open file, and stay silenced after the
    // return.
    TIFFSetErrorHandler(nullptr);
    const Tiff tif(TIFFOpen(QFile::encodeName(path).constData(), "r"));
    if (!tif && directoryBeyondEnd(path)) {
        out.error = describe(path, endsEarlyReason());
        return out;
    }
    if (!tif)
        return std::nullopt;
    TIFF *t = tif.get();
    uint32_t width = 0, height = 0;
    uint16_t channels = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = 0, compression = COMPRESSION_NONE;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkSet);
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || whiteIsZero) && channels >= 1;
    const bool rgb = photometric == PHOTOMETRIC_RGB && (channels == 3 || channels == 4);
    const bool cmyk = photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && channels >= 4;
    // Zero stands for a layout not read here. Grey and CMYK may carry further channels, RGB at
    // most one.
    const int colourChannels = grey ? 1 : rgb ? 3 : cmyk ? 4 : 0;
    // Grey, RGB or CMYK strips of 8 or 16 bits only; tiles, palettes, other inks, floating point,
    // packed bits and JPEG-compressed YCbCr go to OpenImageIO.
    if (TIFFIsTiled(t) || colourChannels == 0 || channels > CV_CN_MAX || (bits != 8 && bits != 16)
        || format != SAMPLEFORMAT_UINT || planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_OJPEG
        || compression == COMPRESSION_JPEG)
        return std::nullopt;
    // Comes before the pixel buffer is allocated, so that a refused size costs no memory.
    if (const QString refusal = ImageLimits::sizeRefusal(int(width), int(height)); !refusal.isEmpty()) {
        out.error = describe(path, refusal);
        return out;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    out.fileOrientation = orientation;
    uint32_t iccSize = 0;
    void *icc = nullptr;
    // The profile's bytes are libtiff's and go when the file closes, so they are copied.
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
        out.iccProfile = QByteArray(static_cast<const char *>(icc), int(iccSize));

    cv::Mat pixels(int(height), int(width), CV_MAKETYPE(bits == 8 ? CV_8U : CV_16U, channels));
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are read from the top down, since stepping back inside a compressed strip would
        // make libtiff decode it again. One failed row gives up the image, with out.colour still
        // empty.
        if (TIFFReadScanline(t, pixels.ptr(int(y)), y, 0) < 0) {
            out.error = describe(path, stripsBeyondEnd(t, path) ? endsEarlyReason() : damagedDataReason());
            return out;
        }
    }
    if (rgb && channels == 3) {
        out.colour = pixels; // already RGB: no copy
        return out;
    }
    std::vector<cv::Mat> planes;
    cv::split(pixels, planes);
    const ExtraAlpha alpha = extraAlpha(t, colourChannels, int(channels));
    // Taken before the resize below drops the planes beyond the colour.
    if (alpha.channel >= 0)
        out.alpha = planes[alpha.channel];
    planes.resize(colourChannels);
    // Here 0 is white, so an 8-bit 0 becomes 255; alpha is a plane of its own and keeps its
    // values.
    if (whiteIsZero)
        cv::bitwise_not(planes[0], planes[0]);
    if (cmyk)
        planes = rgbOfCmyk(planes);
    // Three headers share the one grey plane until the merge copies it into each channel.
    if (grey)
        planes = {planes[0], planes[0], planes[0]};
    cv::merge(planes, out.colour);
    if (alpha.associated)
        divideByAlpha(out);
    return out;
}

// Only the directory is read, so this also answers for tiles and other layouts that readTiff turns
// down. Width and height are as stored, before the orientation is applied.
std::optional<StoredSize> tiffStoredSize(const QString &path)
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    const Tiff tif(TIFFOpen(QFile::encodeName(path).constData(), "r"));
    uint32_t width = 0, height = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        return std::nullopt;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    return StoredSize{QSize(int(width), int(height)), orientation};
}

bool tiffMarksCameraFile(const QString &path)
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    const Tiff tif(TIFFOpen(QFile::encodeName(path).constData(), "r"));
    if (!tif)
        return false;
    uint32_t subfileType = 0;
    uint8_t *dngVersion = nullptr;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SUBFILETYPE, &subfileType);
    // Either sign is enough: a first directory that is a reduced copy of another image, or a
    // DNGVersion tag, whose mere presence counts. An absent subfile type reads as 0, a full image.
    return (subfileType & FILETYPE_REDUCEDIMAGE) || TIFFGetField(tif.get(), TIFFTAG_DNGVERSION, &dngVersion);
}

std::optional<bool> writeTiff(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha, int depth,
                              const QVariantMap &options, const QByteArray &iccProfile,
                              const Progress &progress, QString *error)
{
    const int compression = compressionOf(options.value(QStringLiteral("compression")).toString());
    const int rowsPerStrip = options.value(QStringLiteral("tiff:RowsPerStrip")).toInt();
    // Decided before the file is opened, so that nullopt leaves the path untouched. A missing
    // tiff:RowsPerStrip reads as 0 and is turned down too.
    if (!knownOptions(options) || compression == 0 || rowsPerStrip < 1 || (depth != CV_8U && depth != CV_16U))
        return std::nullopt;

    // Cleared so that a code found after a failure comes from this call and not an earlier one.
    errno = 0;
    const Tiff tif(openTiffToWrite(path));
    if (!tif) {
        *error = writeFailure(QStringLiteral("Could not open \"%1\" for writing").arg(path));
        return false;
    }
    // An alpha of another size than the colour is left out, and the file gets three channels.
    const bool withAlpha = !alpha.empty() && alpha.size() == rgb.size();
    const int channels = withAlpha ? 4 : 3;
    const int bits = depth == CV_8U ? 8 : 16;
    TIFF *t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.cols));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rgb.rows));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(compression));
    // Stores each sample as its difference from the pixel to the left, so that 100, 102, 103
    // becomes 100, 2, 1 and packs better. Libtiff knows this tag and the zip quality only once the
    // compression is set.
    if (compression != COMPRESSION_NONE)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (compression == COMPRESSION_ADOBE_DEFLATE && options.contains(QStringLiteral("tiff:zipquality")))
        TIFFSetField(t, TIFFTAG_ZIPQUALITY, options.value(QStringLiteral("tiff:zipquality")).toInt());
    if (withAlpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA; // colour is not multiplied by alpha
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const auto stampTime = [t] {
        const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
        TIFFSetField(t, TIFFTAG_DATETIME, now.constData());
    };
    stampTime();
    if (!iccProfile.isEmpty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(iccProfile.size()), iccProfile.constData());
    // The directory goes first, before the pixels.
    TIFFCheckpointDirectory(t);

    // Row by row, converted where needed. The predictor works in the row it is given: then each
    // row goes through a copy, so that the caller's pixels stay as they are.
    const cv::Mat noAlpha;
    const bool shared = compression == COMPRESSION_NONE;
    cv::Mat row;
    for (int y = 0; y < rgb.rows; ++y) {
        // Stopping here closes the file but does not remove it: the early directory and the rows
        // so far stay on disk.
        if (!proceed(progress, y, rgb.rows, error))
            return false;
        uchar *pixels = interleavedRow(rgb, withAlpha ? alpha : noAlpha, depth, y, shared, row);
        errno = 0;
        if (TIFFWriteScanline(t, pixels, uint32_t(y), 0) < 0) {
            *error = writeFailure(QStringLiteral("Writing the TIFF data failed"));
            return false;
        }
    }
    stampTime(); // the time the file was finished
    errno = 0;
    // Flushes what is still buffered and records the strips' offsets and sizes, which the early
    // directory could not know.
    if (!TIFFWriteDirectory(t)) {
        *error = writeFailure(QStringLiteral("Writing the TIFF directory failed"));
        return false;
    }
    return true;
}

} // namespace picfile
