#pragma once

// Pixel-level decoding and encoding of image files on plain OpenCV matrices. Colour matrices are
// RGB (three channels); alpha, when present, is a separate plane of the same size and depth.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <opencv2/core.hpp>

#include <functional>

namespace picfile {

struct DecodedImage
{
    cv::Mat colour;
    cv::Mat alpha;
    QByteArray iccProfile;
    int fileOrientation = 1; // EXIF orientation stored in the file, not yet applied
    bool raw = false;        // decoded by the RAW developer, which already applied the orientation
    QString error;

    bool ok() const { return error.isEmpty() && !colour.empty(); }
};

// Called with a fraction 0..1; returning false aborts the operation.
using Progress = std::function<bool(float)>;

bool isRasterSuffix(const QString &suffix);

DecodedImage decodeRaster(const QString &path);
DecodedImage decodeRaw(const QString &path, bool applyCameraProfile);
// Raster formats through OpenImageIO, everything else through LibRaw first.
DecodedImage decodeFile(const QString &path, bool applyCameraProfile);

enum class OutputFormat { Jpeg, Png, Tiff, Dng, Other };
OutputFormat outputFormatForSuffix(const QString &suffix);

// Writes through OpenImageIO; the format follows the file name's suffix. Options are writer
// attributes ("Compression", "png:compressionLevel", "compression", "oiio:BitsPerSample", ...).
bool writeRaster(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha,
                 const QVariantMap &options, const QByteArray &iccProfile,
                 const Progress &progress, QString *error);

struct DngCamera
{
    QString make;
    QString model;
};

// Writes a linear DNG (LinearRaw photometric, linear sRGB primaries, D65 calibration) from
// sRGB-encoded pixels. Options: "oiio:BitsPerSample" (8 or 16), "tiff:RowsPerStrip".
bool writeLinearDng(const QString &path, const cv::Mat &rgb, const QVariantMap &options,
                    const DngCamera &camera, const Progress &progress, QString *error);

} // namespace picfile
