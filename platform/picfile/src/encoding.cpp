/*
 * Chooses the writer for an image by its file name's suffix and settles the bit depth the file
 * will hold. A format's own writer answers through an optional: a value, success or failure alike,
 * ends the write, while an empty one passes the image on to OpenImageIO. DNG and unlisted suffixes
 * have no branch of their own and take that last path directly.
 */
#include "commoncodecs.h"
#include "imagecodec.h"
#include "pnmcodec.h"

#include <pixbuffer/oiioformats.h>

#include <opencv2/core.hpp>

namespace picfile {

namespace {

// Bit depth of the file: fixed for JPEG, 8 or 16 for PNG, TIFF and Netpbm (the option, else the
// source's).
int outputDepth(OutputFormat format, int sourceDepth, const QVariantMap &options)
{
    // A missing or non-numeric option reads as 0, which is neither 8 nor 16 and so leaves the
    // choice to the source's depth.
    const int requested = options.value(QStringLiteral("oiio:BitsPerSample")).toInt();
    switch (format) {
    case OutputFormat::Jpeg:
        return CV_8U;
    case OutputFormat::Png:
    case OutputFormat::Tiff:
    case OutputFormat::Netpbm:
        if (requested == 8 || requested == 16)
            return requested == 8 ? CV_8U : CV_16U;
        // Without a usable request, anything but 8 bits becomes 16: a CV_32F source is written as
        // CV_16U.
        return sourceDepth == CV_8U ? CV_8U : CV_16U;
    default:
        return sourceDepth;
    }
}

} // namespace

OutputFormat outputFormatForSuffix(const QString &suffix)
{
    const QString s = suffix.toLower();
    if (s == "jpg" || s == "jpeg" || s == "jpe" || s == "jif" || s == "jfif" || s == "jfi")
        return OutputFormat::Jpeg;
    if (s == "png")
        return OutputFormat::Png;
    if (s == "tif" || s == "tiff")
        return OutputFormat::Tiff;
    if (s == "dng")
        return OutputFormat::Dng;
    if (s == "webp")
        return OutputFormat::Webp;
    if (s == "ppm" || s == "pgm" || s == "pbm" || s == "pnm")
        return OutputFormat::Netpbm;
    return OutputFormat::Other;
}

bool writeRaster(const QString &path, const cv::Mat &rgb, const cv::Mat &alphaPlane,
                 const QVariantMap &options, const QByteArray &iccProfile,
                 const Progress &progress, QString *error)
{
    if (rgb.empty() || rgb.channels() != 3) {
        *error = QStringLiteral("No RGB image to write");
        return false;
    }
    // The text after the last dot, so "a.b.JPG" gives "JPG"; a path without a dot comes through
    // whole.
    const OutputFormat format = outputFormatForSuffix(path.section('.', -1));
    const int depth = outputDepth(format, rgb.depth(), options);
    std::optional<bool> written;
    if (format == OutputFormat::Jpeg)
        written = writeJpeg(path, rgb, options, iccProfile, progress, error);
    else if (format == OutputFormat::Png)
        written = writePng(path, rgb, alphaPlane, depth, options, iccProfile, progress, error);
    else if (format == OutputFormat::Tiff)
        written = writeTiff(path, rgb, alphaPlane, depth, options, iccProfile, progress, error);
    else if (format == OutputFormat::Webp)
        written = writeWebp(path, rgb, alphaPlane, options, iccProfile, progress, error);
    else if (format == OutputFormat::Netpbm)
        written = writePnm(path, rgb, depth, progress, error);
    // Asks whether a writer answered, not what it answered: a failed write holds false and returns
    // here, keeping its own error text.
    if (written)
        return *written;
    const oiioformats::Api *formats = oiioformats::api(error);
    return formats && formats->write(path, rgb, alphaPlane, depth, options, iccProfile, progress, error);
}

} // namespace picfile
