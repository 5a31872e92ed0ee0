#pragma once

// The common formats (JPEG, PNG, TIFF) read and written through their own libraries, so that the
// batch tool never loads OpenImageIO for them; WebP too, whose alpha OpenImageIO takes for colour
// multiplied by it. Each answers nullopt for a file or an option it leaves
// to OpenImageIO (a CMYK JPEG, a writer attribute it does not know, ...).

#include "imagecodec.h"

#include <picfile/picfile_export.h>
#include <pixbuffer/imagedata.h>

#include <QSize>

#include <optional>

namespace picfile {

PICFILE_EXPORT std::optional<DecodedImage> readJpeg(const QString &path);
PICFILE_EXPORT std::optional<DecodedImage> readPng(const QString &path);
PICFILE_EXPORT std::optional<DecodedImage> readTiff(const QString &path);
PICFILE_EXPORT std::optional<DecodedImage> readWebp(const QString &path);

// The stored size and EXIF orientation from the header, without decoding; nullopt for a file the
// reader above leaves to OpenImageIO or cannot read.
struct StoredSize
{
    QSize size;
    int orientation = 1;
};
std::optional<StoredSize> jpegStoredSize(const QString &path);
std::optional<StoredSize> pngStoredSize(const QString &path);
std::optional<StoredSize> tiffStoredSize(const QString &path);
std::optional<StoredSize> webpStoredSize(const QString &path);
// Whether the file is a TIFF whose header points past its end, as a TIFF cut off before its
// directory (written last by most programs) is.
bool directoryBeyondEnd(const QString &path);
// Whether a TIFF says that its first image is a reduced copy of another or that it is a DNG, as
// camera files do.
bool tiffMarksCameraFile(const QString &path);

// Written: true; failed: false with the reason in `error`. `depth` is the file's, an OpenCV depth;
// alpha is written when it has the colour's size.
PICFILE_EXPORT std::optional<bool> writeJpeg(const QString &path, const cv::Mat &rgb,
                                             const QVariantMap &options, const QByteArray &iccProfile,
                                             const Progress &progress, QString *error);
PICFILE_EXPORT std::optional<bool> writePng(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha,
                                            int depth, const QVariantMap &options,
                                            const QByteArray &iccProfile, const Progress &progress,
                                            QString *error);
PICFILE_EXPORT std::optional<bool> writeTiff(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha,
                                             int depth, const QVariantMap &options,
                                             const QByteArray &iccProfile, const Progress &progress,
                                             QString *error);

// Always 8 bits; `options` may name the quality as "Compression" "webp:N" (default 100).
PICFILE_EXPORT std::optional<bool> writeWebp(const QString &path, const cv::Mat &rgb, const cv::Mat &alpha,
                                             const QVariantMap &options, const QByteArray &iccProfile,
                                             const Progress &progress, QString *error);

// The pixels at `depth` (an OpenCV depth), full scale kept; the same matrix when already there.
inline cv::Mat toDepth(const cv::Mat &mat, int depth)
{
    if (mat.depth() == depth)
        return mat;
    cv::Mat out;
    mat.convertTo(out, depth, double(ImageData::getConversionFactor(depth)) / ImageData::getConversionFactor(mat.depth()));
    return out;
}

// Row y of the colour, and of the alpha when it is not empty, at `depth` (full scale kept),
// interleaved into `row`: one row of the output's type, reused from row to row. With `shared`, the
// colour's own row when it is already what the file holds, which must then be left unchanged.
inline uchar *interleavedRow(const cv::Mat &rgb, const cv::Mat &alpha, int depth, int y, bool shared, cv::Mat &row)
{
    if (shared && alpha.empty() && rgb.depth() == depth)
        return const_cast<uchar *>(rgb.ptr(y));
    row.create(1, rgb.cols, CV_MAKETYPE(depth, alpha.empty() ? 3 : 4));
    const double scale = double(ImageData::getConversionFactor(depth)) / ImageData::getConversionFactor(rgb.depth());
    if (alpha.empty()) {
        rgb.row(y).convertTo(row, depth, scale);
    } else {
        const cv::Mat sources[] = {toDepth(rgb.row(y), depth), toDepth(alpha.row(y), depth)};
        const int pairs[] = {0, 0, 1, 1, 2, 2, 3, 3};
        cv::mixChannels(sources, 2, &row, 1, pairs, 4);
    }
    return row.ptr();
}

// Reports progress every few rows; false, with "Canceled" in `error`, once the caller aborts.
inline bool proceed(const Progress &progress, int row, int rows, QString *error)
{
    if (!progress || row % 64 != 0 || progress(float(row) / float(rows)))
        return true;
    *error = QStringLiteral("Canceled");
    return false;
}

// The EXIF orientation (1 to 8) in an "Exif\0\0" block of TIFF structure; 1 when it holds none.
int exifOrientation(const QByteArray &exif);

} // namespace picfile
