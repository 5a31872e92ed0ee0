/*
 * Makes synthetic camera frames and stores them as DNG files through libtiff. A linear sRGB scene
 * goes through the camera's colour matrix, white response and levels, either one channel per pixel
 * (mosaic) or all three (demosaiced), and write() tells the two apart by the frame's type. The
 * same Camera must be given to the recording and to write(), because the file's levels and colour
 * tags describe how the pixels were computed. An orientation that libtiff refuses is patched into
 * the file after it is closed.
 */
#include "cfadng.h"

#include <QFile>

#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace cfadng {

namespace {

// XYZ (D65) to linear sRGB.
const cv::Matx33f kXyzToSrgb(3.2404542f, -1.5371385f, -0.4985314f,
                             -0.9692660f, 1.8760108f, 0.0415560f,
                             0.0556434f, -0.2040259f, 1.0572252f);

// Lets unique_ptr close the file on every return path, including failed writes. It is not called
// for a null handle.
struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

// Returns false so that callers can report and leave in one statement. The error pointer may be
// null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The code the camera records in one channel of a linear sRGB colour, above the given black level.
uint16_t recorded(const cv::Vec3f &linearSrgb, int channel, int black, const Camera &camera)
{
    const cv::Vec3f cameraRgb = cv::Matx33f(camera.fromSrgb.data()) * linearSrgb;
    // Clamping keeps the code between black and white. With the default camera, grey 0.5 stays 0.5
    // after the matrix, becomes 0.25 in red, and is stored as 256 + 0.25 * 16127 = 4287.75,
    // rounded to 4288.
    const float v = std::clamp(cameraRgb[channel] * camera.asShotNeutral[channel], 0.0f, 1.0f);
    return uint16_t(std::lround(black + v * float(camera.white - black)));
}

// Sets the value of the Orientation entry of a little-endian TIFF's first directory.
bool setOrientation(const QString &path, uint16_t orientation)
{
    constexpr uint16_t kOrientationTag = 274;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const auto u16 = [&bytes](qsizetype at) { return uint16_t(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8); };
    // The explicit length keeps the zero byte of the signature. The size check guards the
    // directory offset read from bytes 4 to 7.
    if (!bytes.startsWith(QByteArray("II*\0", 4)) || bytes.size() < 8)
        return false;
    // The 32-bit offset is put together from two 16-bit halves, low half first.
    const qsizetype directory = qsizetype(u16(4)) | qsizetype(u16(6)) << 16;
    if (directory + 2 > bytes.size())
        return false;
    // A directory is a 16-bit entry count followed by 12-byte entries: tag, type, count, then the
    // value at byte 8. The bounds check stops a damaged count from reading past the end.
    for (int i = 0; i < u16(directory); ++i) {
        const qsizetype entry = directory + 2 + 12 * i;
        if (entry + 12 > bytes.size())
            return false;
        if (u16(entry) == kOrientationTag) {
            // A single 16-bit value is stored in the entry itself, low byte first, so two bytes
            // are overwritten in place and the file keeps its size.
            const char value[2] = {char(orientation & 0xff), char(orientation >> 8)};
            return file.seek(entry + 8) && file.write(value, 2) == 2;
        }
    }
    return false;
}

} // namespace

cv::Mat scene(cv::Size size)
{
    cv::Mat out(size, CV_32FC3, cv::Scalar::all(0.18));
    const int half = size.height / 2;
    // The ramp runs from exactly 0 in the first column to exactly 1 in the last, so the width must
    // be greater than 1.
    for (int y = 0; y < half; ++y)
        for (int x = 0; x < size.width; ++x)
            out.at<cv::Vec3f>(y, x) = cv::Vec3f::all(float(x) / float(size.width - 1));
    const cv::Vec3f patches[6] = {{0.60f, 0.10f, 0.08f}, {0.10f, 0.45f, 0.12f}, {0.08f, 0.12f, 0.55f},
                                  {0.70f, 0.60f, 0.10f}, {0.12f, 0.50f, 0.55f}, {0.85f, 0.85f, 0.85f}};
    // Each patch leaves a border of the 0.18 grey. At a width of 600 a slot is 100 wide, and its
    // patch starts 12 pixels in and is 75 wide.
    const int w = size.width / 6;
    for (int i = 0; i < 6; ++i) {
        const cv::Scalar colour(patches[i][0], patches[i][1], patches[i][2]);
        cv::rectangle(out, cv::Rect(i * w + w / 8, half + half / 8, w - w / 4, half - half / 4), colour,
                      cv::FILLED);
    }
    return out;
}

cv::Mat mosaic(const cv::Mat &linearSrgb, const Camera &camera)
{
    // Clearing the lowest bit drops an odd last row or column, so that only whole 2 x 2 cells
    // remain.
    cv::Mat out(linearSrgb.rows & ~1, linearSrgb.cols & ~1, CV_16UC1);
    for (int y = 0; y < out.rows; ++y) {
        for (int x = 0; x < out.cols; ++x) {
            const int channel = (y & 1) + (x & 1); // R G / G B
            // The pattern is stored row by row: the second row's first pixel uses index 2. A
            // raised black narrows the range, as white stays the same.
            const int black = camera.black + camera.blackPattern[(y & 1) * 2 + (x & 1)];
            out.at<uint16_t>(y, x) = recorded(linearSrgb.at<cv::Vec3f>(y, x), channel, black, camera);
        }
    }
    return out;
}

cv::Mat demosaiced(const cv::Mat &linearSrgb, const Camera &camera)
{
    cv::Mat out(linearSrgb.size(), CV_16UC3);
    for (int y = 0; y < out.rows; ++y) {
        for (int x = 0; x < out.cols; ++x) {
            // All channels use the plain black level, which is why write() leaves the pattern out
            // for three-channel frames.
            for (int c = 0; c < 3; ++c)
                out.at<cv::Vec3w>(y, x)[c] = recorded(linearSrgb.at<cv::Vec3f>(y, x), c, camera.black, camera);
        }
    }
    return out;
}

bool write(const QString &path, const cv::Mat &frame, const Camera &camera, QString *error)
{
    // The channel count decides between LinearRaw and mosaic, and with it the photometric value,
    // the CFA tags and the number of level values.
    const bool linear = frame.type() == CV_16UC3;
    if ((frame.type() != CV_16UC1 && !linear) || frame.empty())
        return fail(error, QStringLiteral("The frame must be 16-bit with one or three channels"));
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(QFile::encodeName(path).constData(), "w"));
    if (!tif)
        return fail(error, QStringLiteral("Cannot create %1").arg(path));
    TIFF *t = tif.get();

    // The analog balance after the colour matrix maps XYZ to the sensor's response: camera-from-sRGB
    // after sRGB-from-XYZ, scaled by the response to white.
    const std::array<float, 3> &analog = camera.analogBalance;
    const bool analogBalance = analog != std::array<float, 3>{1.0f, 1.0f, 1.0f};
    // Dividing by the analog balance leaves its share out of the matrix, so that the two multiply
    // back to the full response. A neutral of 0.5 with a balance of 0.5 puts 1 here.
    const cv::Matx33f response = cv::Matx33f::diag({camera.asShotNeutral[0] / analog[0],
                                                    camera.asShotNeutral[1] / analog[1],
                                                    camera.asShotNeutral[2] / analog[2]});
    // Applied from right to left: XYZ to sRGB, sRGB to camera RGB, then the response.
    const cv::Matx33f colorMatrix = response * cv::Matx33f(camera.fromSrgb.data()) * kXyzToSrgb;
    static const uint8_t version[4] = {1, 4, 0, 0};
    static const uint8_t backward[4] = {1, 1, 0, 0};
    static const uint16_t repeat[2] = {2, 2};
    // The channel numbers that mosaic() computes for the cell's four positions, row by row; the
    // two must agree or colours are swapped on decoding.
    static const uint8_t pattern[4] = {0, 1, 1, 2};
    static const uint16_t blackRepeat[2] = {2, 2};
    float black[4];
    for (int p = 0; p < 4; ++p)
        black[p] = float(camera.black + (linear ? 0 : camera.blackPattern[p]));
    const bool perPosition = !linear && camera.blackPattern != std::array<int, 4>{0, 0, 0, 0};
    const uint32_t white = uint32_t(camera.white);

    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(frame.cols));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(frame.rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, linear ? 3 : 1);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, linear ? 34892 : 32803); // linear raw or colour filter array
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // An out-of-range orientation is first written as 1, which gives the directory an entry for
    // setOrientation() to overwrite.
    const bool validOrientation = camera.orientation >= 1 && camera.orientation <= 8;
    TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(validOrientation ? camera.orientation : 1));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    TIFFSetField(t, TIFFTAG_MAKE, "Varnel");
    TIFFSetField(t, TIFFTAG_MODEL, "Synthetic CFA");
    if (!linear) {
        TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
        TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
    }
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Varnel Synthetic CFA");
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, colorMatrix.val);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21); // D65
    if (camera.writesAsShotNeutral)
        TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, camera.asShotNeutral.data());
    if (analogBalance)
        TIFFSetField(t, TIFFTAG_ANALOGBALANCE, 3, analog.data());
    if (camera.defaultScale != std::array<float, 2>{1.0f, 1.0f})
        TIFFSetField(t, TIFFTAG_DEFAULTSCALE, camera.defaultScale.data());
    if (perPosition)
        TIFFSetField(t, TIFFTAG_BLACKLEVELREPEATDIM, blackRepeat);
    // Four values need the repeat dimensions set above. Otherwise a linear frame gives one per
    // channel and a mosaic a single one, all equal to camera.black.
    TIFFSetField(t, TIFFTAG_BLACKLEVEL, perPosition ? 4 : linear ? 3 : 1, black);
    const uint32_t whites[3] = {white, white, white};
    TIFFSetField(t, TIFFTAG_WHITELEVEL, linear ? 3 : 1, whites);
    for (int y = 0; y < frame.rows; ++y) {
        // Rows are fetched one by one, so a frame that is a view into a larger image also works.
        // libtiff takes a non-const buffer, hence the cast.
        if (TIFFWriteScanline(t, const_cast<uchar *>(frame.ptr(y)), uint32_t(y), 0) < 0)
            return fail(error, QStringLiteral("Writing the pixels failed"));
    }
    // Written explicitly because TIFFClose returns nothing, so a failure there could not be
    // reported.
    if (!TIFFWriteDirectory(t))
        return fail(error, QStringLiteral("Writing the DNG directory failed"));
    // The file must be closed before setOrientation() opens the same path and reads the finished
    // directory.
    tif.reset();
    if (!validOrientation && !setOrientation(path, uint16_t(camera.orientation)))
        return fail(error, QStringLiteral("Writing the orientation failed"));
    return true;
}

} // namespace cfadng
