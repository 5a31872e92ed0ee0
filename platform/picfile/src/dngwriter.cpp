/*
 * Turns an RGB picture into an uncompressed DNG of linear, already developed pixels, written with
 * libtiff. writeLinearDng sends the picture through srgbPixels for its colours and encodedCodes
 * for its sample depth, then sets the tags, writes the rows and closes with the directory. The
 * tags must precede the first row, since libtiff fixes the layout of the data by them. Matrix,
 * neutral and white level all describe sRGB primaries at full scale, so they hold only for pixels
 * that took this path.
 */
#include "imagecodec.h"
#include "filerange.h"
#include "picfilelog.h"

#include <pixbuffer/imagedata.h>

#include <QFile>

#include <opencv2/core.hpp>
#include <tiffio.h>

#include <cerrno>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace picfile {

namespace {

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Linear 16-bit values of the 2^bits sRGB codes.
std::vector<uint16_t> linearTable(int bits)
{
    const int size = 1 << bits;
    std::vector<uint16_t> table(size);
    // Dividing by size - 1 puts the last code exactly at full scale: with 8 bits, code 1 gives 1 /
    // 255 / 12.92 * 65535, rounded to 20, and code 255 gives 65535.
    for (int i = 0; i < size; ++i)
        table[i] = static_cast<uint16_t>(std::lround(srgbToLinear(double(i) / (size - 1)) * 65535.0));
    return table;
}

// sRGB-encoded pixels as 16-bit codes (or 8-bit codes when eightBit).
cv::Mat encodedCodes(const cv::Mat &rgb, bool eightBit)
{
    const int depth = eightBit ? CV_8U : CV_16U;
    // At the right depth the result shares its pixels with `rgb`, so callers must not write into
    // it.
    if (rgb.depth() == depth)
        return rgb;
    cv::Mat out;
    rgb.convertTo(out, depth, double(ImageData::getConversionFactor(depth)) / ImageData::getConversionFactor(rgb.depth()));
    return out;
}

// Closes the file on every way out of writeLinearDng, early returns included.
struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

constexpr uint16_t kPhotometricLinearRaw = 34892;

// XYZ (D65) to linear sRGB: the "camera" of this file has the sRGB primaries.
constexpr std::array<float, 9> kXyzToLinearSrgb = {
    3.2404542f, -1.5371385f, -0.4985314f,
    -0.9692660f, 1.8760108f, 0.0415560f,
    0.0556434f, -0.2040259f, 1.0572252f,
};

} // namespace

// An empty profile counts as sRGB. When no conversion is needed, `out` shares the pixels of `rgb`;
// otherwise it holds new 16-bit ones.
bool srgbPixels(const cv::Mat &rgb, const QByteArray &iccProfile, cv::Mat *out)
{
    const VColorSpace srgb(VColorSpace::SRgb);
    const VColorSpace space = iccProfile.isEmpty() ? srgb : VColorSpace::fromIccProfile(iccProfile);
    if (!space.isValid())
        return false;
    if (space == srgb) {
        *out = rgb;
        return true;
    }
    // The conversion gets pixels of its own: a clone at 16 bits, and at any other depth the new
    // matrix encodedCodes makes.
    ImageData image(rgb.depth() == CV_16U ? rgb.clone() : encodedCodes(rgb, false));
    image.setColorSpace(space);
    image.convertToColorSpace(srgb);
    *out = image.mat();
    return image.colorSpace() == srgb;
}

// An ICC header names its data colour space in bytes 16 to 19, padded with a space; a shorter
// profile answers false.
bool describesRgb(const QByteArray &iccProfile)
{
    return iccProfile.size() >= 20 && iccProfile.mid(16, 4) == "RGB ";
}

// Every failure returns false with its reason in `error`, which must not be null.
bool writeLinearDng(const QString &path, const cv::Mat &pixels, const QVariantMap &options,
                    const QByteArray &iccProfile, const DngCamera &camera, const Progress &progress,
                    QString *error)
{
    if (pixels.empty() || pixels.channels() != 3) {
        *error = QStringLiteral("No RGB image to write");
        return false;
    }
    cv::Mat rgb;
    if (!srgbPixels(pixels, iccProfile, &rgb)) {
        *error = QStringLiteral("Cannot convert the colours to sRGB");
        return false;
    }
    // Only a value of exactly 8 selects 8 bits; a missing or other value gives 16.
    const bool eightBit = options.value(QStringLiteral("oiio:BitsPerSample")).toInt() == 8;
    const cv::Mat codes = encodedCodes(rgb, eightBit);
    // Kept between 1 and the picture's height: 500 asked for 300 rows gives 300, and 0 or text
    // that is no number gives 1.
    const int rowsPerStrip = std::clamp(options.value(QStringLiteral("tiff:RowsPerStrip"), 64).toInt(),
                                        1, std::max(1, rgb.rows));

    // Successful calls need not clear errno, so an older code could otherwise be taken for the
    // cause of a failure here.
    errno = 0;
    std::unique_ptr<TIFF, TiffCloser> tif(openTiffToWrite(path));
    if (!tif) {
        *error = writeFailure(QStringLiteral("Cannot create the DNG file"));
        return false;
    }
    TIFF *t = tif.get();
    const QByteArray make = camera.make.trimmed().toUtf8();
    const QByteArray model = camera.model.trimmed().toUtf8();
    QByteArray unique = (make + ' ' + model).trimmed();
    if (unique.isEmpty())
        unique = "Varnel Lumvex Linear";
    static const uint8_t version[4] = {1, 4, 0, 0};
    static const uint8_t backward[4] = {1, 1, 0, 0};
    // Equal values mark the pixels as already white balanced.
    const float neutral[3] = {1.0f, 1.0f, 1.0f};

    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.cols));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rgb.rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, eightBit ? 8 : 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, kPhotometricLinearRaw);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    if (!make.isEmpty())
        TIFFSetField(t, TIFFTAG_MAKE, make.constData());
    if (!model.isEmpty())
        TIFFSetField(t, TIFFTAG_MODEL, model.constData());
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, unique.constData());
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, kXyzToLinearSrgb.data());
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21); // D65
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    // The white level applies after linearisation, so it is 65535 for 8-bit samples too: their
    // table takes code 255 there.
    const uint32_t white = 65535;
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    bool exposureStated = false;
    const double exposure = camera.baselineExposure.toDouble(&exposureStated);
    if (exposureStated && std::isfinite(exposure))
        TIFFSetField(t, TIFFTAG_BASELINEEXPOSURE, exposure);

    // 16-bit samples hold linear values; 8-bit samples keep the sRGB codes and a table that
    // linearises them, which keeps the shadows' precision.
    std::vector<uint16_t> lut;
    // Only the 8-bit table goes into the file. The 16-bit one has 65536 entries, a count that
    // would wrap to 0 in uint16_t; it is applied to the rows below instead, and covers every
    // possible code.
    if (eightBit) {
        lut = linearTable(8);
        TIFFSetField(t, TIFFTAG_LINEARIZATIONTABLE, uint16_t(lut.size()), lut.data());
    } else {
        lut = linearTable(16);
    }

    const size_t rowValues = size_t(rgb.cols) * 3;
    std::vector<uint16_t> row16(eightBit ? 0 : rowValues);
    for (int y = 0; y < rgb.rows; ++y) {
        void *data = nullptr;
        if (eightBit) {
            data = const_cast<uchar *>(codes.ptr<uchar>(y));
        } else {
            const uint16_t *src = codes.ptr<uint16_t>(y);
            // The linear values go to a scratch row because `codes` may share the caller's pixels.
            for (size_t i = 0; i < rowValues; ++i)
                row16[i] = lut[src[i]];
            data = row16.data();
        }
        errno = 0;
        if (TIFFWriteScanline(t, data, uint32_t(y), 0) < 0) {
            *error = writeFailure(QStringLiteral("Writing the DNG data failed"));
            return false;
        }
        // Asked after rows 0, 64, 128 and so on, so 1 is not reported: 200 rows end at 192 / 200.
        if (progress && (y % 64 == 0) && !progress(float(y) / rgb.rows)) {
            *error = QStringLiteral("Canceled");
            return false;
        }
    }
    errno = 0;
    // Written here rather than left to TIFFClose, which returns nothing and could not report a
    // failure.
    if (!TIFFWriteDirectory(t)) {
        *error = writeFailure(QStringLiteral("Writing the DNG directory failed"));
        return false;
    }
    return true;
}

} // namespace picfile
