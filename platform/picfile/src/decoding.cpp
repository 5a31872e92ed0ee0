#include "commoncodecs.h"
#include "imagecodec.h"
#include "picfilelog.h"

#include <QFile>
#include <QFileInfo>

#include <pixbuffer/imagelimits.h>
#include <pixbuffer/oiioformats.h>

#include <libraw/libraw.h>
#include <opencv2/core.hpp>

#include <memory>

namespace picfile {

QString describe(const QString &path, const QString &reason)
{
    return QStringLiteral("Could not read file '%1': %2").arg(path, reason);
}

namespace {

// Splits the interleaved channels into an RGB colour matrix and an optional alpha plane.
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
    if (alphaChannel < 0 && (n == 2 || n == 4))
        alphaChannel = n - 1;
    if (alphaChannel >= 0 && alphaChannel < n) {
        out.alpha = planes[alphaChannel];
        planes.erase(planes.begin() + alphaChannel);
    }
    if (planes.size() < 3)
        planes = {planes[0], planes[0], planes[0]};
    planes.resize(3);
    cv::merge(planes, out.colour);
}

} // namespace

bool isRasterSuffix(const QString &suffix)
{
    static const QStringList raster = {"bmp", "heic", "heif", "jpg", "jpeg", "jp2", "j2k", "jif",
                                       "jfi", "jfif", "jpe", "tif", "tiff", "png", "exr", "tga",
                                       "webp", "ppm", "pgm", "pbm", "pnm"};
    return raster.contains(suffix.toLower());
}

namespace {

// The reader of the common format the file's first bytes name; null for any other file.
using Reader = std::optional<DecodedImage> (*)(const QString &path);
Reader commonReader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray start = file.read(4);
    if (start.startsWith("\xff\xd8\xff"))
        return &readJpeg;
    if (start == "\x89PNG")
        return &readPng;
    // Many camera files are TIFF inside, with a thumbnail first: only a TIFF by name is one.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool tiffName = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    if (tiffName && (start == QByteArray("II*\0", 4) || start == QByteArray("MM\0*", 4)))
        return &readTiff;
    return nullptr;
}

} // namespace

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
    out.iccProfile = image.iccProfile;
    splitChannels(image.pixels, image.alphaChannel, out);
    return out;
}

QString unpackRaw(LibRaw &raw, const QString &path)
{
    int rc = raw.open_file(QFile::encodeName(path).constData());
    if (rc == LIBRAW_SUCCESS) {
        const auto &sizes = raw.imgdata.sizes;
        QString refusal = ImageLimits::sizeRefusal(sizes.raw_width, sizes.raw_height);
        if (refusal.isEmpty())
            refusal = ImageLimits::sizeRefusal(sizes.width, sizes.height);
        if (!refusal.isEmpty())
            return describe(path, refusal);
        rc = raw.unpack();
    }
    return rc == LIBRAW_SUCCESS ? QString() : describe(path, QString::fromUtf8(libraw_strerror(rc)));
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
    // With the camera profile asked for, use the colour matrix the file carries, when it has one.
    params.use_camera_matrix = applyCameraProfile ? 3 : 1;

    out.error = unpackRaw(*raw, path);
    if (!out.error.isEmpty())
        return out;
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
            splitChannels(view, -1, out);
        }
    } else {
        out.error = describe(path, QStringLiteral("unexpected developed image layout"));
    }
    LibRaw::dcraw_clear_mem(image);
    return out;
}

DecodedImage decodeFile(const QString &path, const QVariantMap &metadata, bool applyCameraProfile,
                        const QRect &region)
{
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

    if (isRasterSuffix(info.suffix()))
        return decodeRaster(path);
    DecodedImage developed = developRaw(path, metadata, applyCameraProfile, region);
    if (developed.ok())
        return developed;
    // Not a camera file after all (".hdr" is both): try the raster readers.
    qCInfo(lcPicfile) << "RAW decoding failed, trying raster readers:" << developed.error;
    DecodedImage raster = decodeRaster(path);
    return raster.ok() ? raster : developed;
}

} // namespace picfile
