#pragma once

// Reading and writing through OpenImageIO, which serves the rarer image formats. It lives in a
// plug-in library loaded on first use: OpenImageIO with its format plug-ins loads some two hundred
// libraries, which a program that reads and writes only the common formats never needs.

#include <pixbuffer/pixbuffer_export.h>

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <opencv2/core.hpp>

#include <functional>

namespace oiioformats {

struct Image
{
    cv::Mat pixels;        // the stored channels, interleaved
    int alphaChannel = -1; // as the file names it; -1 when it names none
    int orientation = 1;   // EXIF orientation stored in the file, not yet applied
    // The reader turned the pixels by the container's own rotation and mirroring (HEIF, AVIF):
    // `orientation` holds, an EXIF orientation the file also carries is only informative.
    bool turnedByContainer = false;
    QByteArray iccProfile;
    bool colourTimesAlpha = false; // colour stored multiplied by alpha (an OpenEXR, some TIFFs)
    QString error;         // why the file could not be read; empty when it was
};

struct Api
{
    // The first image of a file, colour as stored (alpha not multiplied in): 8-bit files as 8-bit,
    // floating point as float, everything else as 16-bit.
    Image (*read)(const QString &path);
    // The upright size from the header, read only by the readers the extension names (and the RAW
    // reader for a RAW file); (-1, -1) with the reason when none reads it.
    QSize (*uprightSize)(const QString &path, bool rawFile, QString *error);
    // Writes RGB (and an alpha plane of the same size, when the format holds alpha) at `depth`
    // (an OpenCV depth); options are writer attributes ("Compression", "png:compressionLevel", ...).
    // The format follows the suffix. Progress gets a fraction 0..1 and returns false to abort.
    bool (*write)(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha, int depth,
                  const QVariantMap &options, const QByteArray &iccProfile,
                  const std::function<bool(float)> &progress, QString *error);
    // Writes an 8-bit matrix of one to four channels as it is, without attributes.
    bool (*writeEightBit)(const QString &path, const cv::Mat &pixels, QString *error);
};

// The plug-in's entries, loaded on the first call; null, with the loader's reason in `error`, when
// the plug-in cannot be loaded.
PIXBUFFER_EXPORT const Api *api(QString *error = nullptr);

} // namespace oiioformats
