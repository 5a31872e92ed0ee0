#pragma once

// Pixel-level decoding and encoding of image files on plain OpenCV matrices. Colour matrices are
// RGB (three channels); alpha, when present, is a separate plane of the same size and depth.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <opencv2/core.hpp>
#include <picfile/picfile_export.h>
#include <pixbuffer/imagedata.h>

#include <functional>
#include <future>

class LibRaw;

namespace picfile {

struct DecodedImage
{
    cv::Mat colour;
    cv::Mat alpha;
    QByteArray iccProfile;
    int fileOrientation = 1; // EXIF orientation stored in the file, not yet applied
    bool turnedByContainer = false; // see oiioformats::Image: the metadata's orientation does not apply
    bool raw = false;        // decoded by the RAW developer, which already applied the orientation
    QString error;
    cv::Size fullSize;       // the whole image's size when only a region of it is in colour
    bool cameraFile = false; // LibRaw took the file for a camera file, whether its pixels read or not
    QString fileStamp;       // the file as it was when its reading began (fileStamp)
    // A whole RAW frame developed from LibRaw's values while its metadata was still being read:
    // the tags those values stand for, and whether given metadata develops the same pixels but
    // for their orientation.
    QVariantMap aheadTags;
    std::function<bool(const QVariantMap &metadata)> developsAlike;

    bool ok() const { return error.isEmpty() && !colour.empty(); }
};

// A file's metadata, which may still be being read.
using PendingMetadata = std::shared_future<QVariantMap>;

// Metadata already at hand, as PendingMetadata.
inline PendingMetadata readyMetadata(const QVariantMap &metadata)
{
    std::promise<QVariantMap> promise;
    promise.set_value(metadata);
    return promise.get_future().share();
}

// Called with a fraction 0..1; returning false aborts the operation.
using Progress = std::function<bool(float)>;

// Turns `image` upright for an EXIF orientation (1 to 8; anything else leaves it as it is).
inline void orient(cv::Mat &image, int orientation)
{
    if (orientation >= 2 && orientation <= 8 && !image.empty())
        ImageData::rotate(orientation, image);
}

bool isRasterSuffix(const QString &suffix);

// Splits interleaved channels (1 to 4) into an RGB colour matrix, grey repeated three times, and
// an optional alpha plane: `alphaChannel`, none with -1 (a channel beyond the colour is left out).
void splitChannels(const cv::Mat &pixels, int alphaChannel, DecodedImage &out);
// The last of 2 or 4 channels, where that one is alpha (grey or RGB with alpha); -1 otherwise.
inline int lastChannelIfAlpha(int channels)
{
    return channels == 2 || channels == 4 ? channels - 1 : -1;
}
// Divides colour stored multiplied by alpha (associated alpha) by it, to the plain colour kept
// beside alpha.
void divideByAlpha(DecodedImage &image);
// The error text of a file that could not be read.
QString describe(const QString &path, const QString &reason);
// The reason given for a file cut off before its pixels end, as an interrupted copy leaves it.
QString endsEarlyReason();
// The reason given for a whole file whose pixel data cannot be decoded.
QString damagedDataReason();
// The reason for a read that ran into the end of a file whose format closes with `closingMark`:
// a file that has it was whole, its damaged data led the decoder on; one without it was cut off.
QString unexpectedEndReason(const QString &path, const QByteArray &closingMark);

PICFILE_EXPORT DecodedImage decodeRaster(const QString &path);
// LibRaw's default handlers print damaged data and memory trouble to standard error, with the file
// name as it is: they are turned off, and failures are reported in our words.
void silenceLibRaw(LibRaw &raw);
// LibRaw's turn of the frame as an EXIF orientation.
int orientationOfFlip(int flip);
// Tags that LibRaw's parse passes by while it opens a camera file: the EXIF directory's ISO speed
// (ISOSpeedRatings, which exiftool names EXIF:ISO; LibRaw's own may come from elsewhere) and the
// value of the first orientation tag (LibRaw makes a turn of any value).
struct ParsedTags
{
    double isoSpeed = 0;
    int orientation = -1; // no tag

    bool orientationNamesNoTurn() const { return orientation == 0 || orientation > 8; }
};
// Opens a camera file with LibRaw silenced, collecting the tags its parse passes by.
int openRaw(LibRaw &raw, const QString &path, ParsedTags *tags = nullptr);
// The turn of a frame LibRaw opened, as an EXIF orientation: LibRaw's, but none where the file's
// orientation tag holds a value outside 1-8 (as a picture's tag does).
int librawOrientation(const LibRaw &raw, const ParsedTags &tags);
// Opens and unpacks a RAW file with LibRaw, refusing one over the pixel limit before unpacking and
// one whose pixel data is missing, cut short or damaged; the error text, or empty. `cameraFile`
// tells whether LibRaw took the file for a camera file.
QString unpackRaw(LibRaw &raw, const QString &path, bool *cameraFile = nullptr, ParsedTags *tags = nullptr);
// Developed by LibRaw's own processing.
DecodedImage decodeRaw(const QString &path, bool applyCameraProfile);
// Unpacked by LibRaw and developed by the RAW pipeline: levels, white balance, demosaicing, sRGB,
// the metadata's orientation and, when asked for, the camera's profile. A frame that is no Bayer
// mosaic is developed by LibRaw, whole. With a region (display pixels), only the mosaic cells under
// it are developed, the image is the region's part inside the frame and fullSize is set.
// A whole frame whose metadata is still being read develops from LibRaw's values and comes with
// `developsAlike` (see settleDevelopment); a region waits for the metadata.
PICFILE_EXPORT DecodedImage developRaw(const QString &path, const PendingMetadata &metadata, bool applyCameraProfile,
                        const QRect &region = QRect());
// Makes a frame developed from LibRaw's values what the metadata develops: it stays when the
// metadata gives the same levels, white balance, colours, orientation and camera profile, is turned
// when only the orientation differs, and is developed again otherwise. True when it stayed (or was
// no such frame).
PICFILE_EXPORT bool settleDevelopment(DecodedImage &decoded, const QString &path, const QVariantMap &metadata,
                                      bool applyCameraProfile);
// Raster formats by their readers, everything else through the RAW pipeline first.
DecodedImage decodeFile(const QString &path, const PendingMetadata &metadata, bool applyCameraProfile,
                        const QRect &region = QRect());

enum class OutputFormat { Jpeg, Png, Tiff, Dng, Webp, Netpbm, Other };
OutputFormat outputFormatForSuffix(const QString &suffix);

// Writes JPEG, PNG, TIFF and WebP through their own libraries, Netpbm by our own writer, other
// formats (and options those do not know) through OpenImageIO; the format follows the file name's
// suffix. Options are writer attributes ("Compression", "png:compressionLevel", "compression",
// "oiio:BitsPerSample", ...).
PICFILE_EXPORT bool writeRaster(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha,
                                const QVariantMap &options, const QByteArray &iccProfile,
                                const Progress &progress, QString *error);

struct DngCamera
{
    QString make;
    QString model;
    // The exposure in EV the input's DNG states and the pixels do not hold (they were read without
    // the camera profile, which applies it); invalid when there is none to carry.
    QVariant baselineExposure;
};

// The pixels as sRGB: those of another space (iccProfile) converted, as 16-bit codes, into a copy.
// False when the profile cannot be read or the conversion failed.
bool srgbPixels(const cv::Mat &rgb, const QByteArray &iccProfile, cv::Mat *out);

// Whether an ICC profile describes RGB pixels (not grey or CMYK ones), from its header.
bool describesRgb(const QByteArray &iccProfile);

// Writes a linear DNG (LinearRaw photometric, linear sRGB primaries, D65 calibration) from
// encoded pixels: sRGB, or the space of iccProfile, whose pixels are converted to sRGB first.
// Options: "oiio:BitsPerSample" (8 or 16), "tiff:RowsPerStrip".
bool writeLinearDng(const QString &path, const cv::Mat &pixels, const QVariantMap &options,
                    const QByteArray &iccProfile, const DngCamera &camera, const Progress &progress,
                    QString *error);

} // namespace picfile
