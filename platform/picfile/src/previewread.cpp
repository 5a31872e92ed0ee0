/*
 * Makes quick previews by two roads, chosen by suffix. A raster file goes to the JPEG plug-in,
 * which decodes it at a reduced size; other files are opened as RAW for their embedded thumbnail,
 * either JPEG or plain bitmap. Both end in toImageData, which turns the picture upright and
 * attaches its colour profile. Failures and unsuitable sizes come back as null.
 */
#include "previewread.h"
#include "imagecodec.h"
#include "jpegpreview.h"
#include "picfilelog.h"

#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagelimits.h>

#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include <algorithm>

namespace picfile {

namespace {

// The smallest long side worth showing of a RAW file's embedded preview.
constexpr int kSmallestEmbeddedPreview = kPreviewLongSide / 4;

// The largest of the JPEG decoder's own reductions (1/8, 1/4, 1/2) that keeps the long side at
// kPreviewLongSide or more; 1 when none does.
int reductionFor(QSize stored)
{
    // A long side of 6000 gives 750 at 1/8, which is too small, and 1500 at 1/4, so the factor is
    // 4.
    const int longSide = std::max(stored.width(), stored.height());
    for (int factor : {8, 4, 2}) {
        if (longSide / factor >= kPreviewLongSide)
            return factor;
    }
    return 1;
}

std::shared_ptr<ImageData> toImageData(const jpegpreview::Decoded &decoded, int orientation)
{
    cv::Mat colour = decoded.rgb;
    orient(colour, orientation);
    auto data = std::make_shared<ImageData>(colour);
    if (!decoded.iccProfile.isEmpty())
        data->setColorSpace(VColorSpace::fromIccProfile(decoded.iccProfile));
    return data;
}

// The reduction of a photo whose reduced copy is worth making; 0 for none.
int previewReduction(QSize stored)
{
    // A factor of 1 would decode the whole photo and save nothing: a long side of 1500 gives 750
    // at 1/2, hence 0.
    const int factor = reductionFor(stored);
    return factor == 1 || !ImageLimits::sizeRefusal(stored.width(), stored.height()).isEmpty() ? 0 : factor;
}

std::shared_ptr<ImageData> reducedJpeg(const QString &path)
{
    const jpegpreview::Api *decoder = jpegpreview::api();
    const jpegpreview::Decoded decoded = decoder ? decoder->read(path, {}, &previewReduction) : jpegpreview::Decoded();
    // The decoder has already applied the file's orientation, so 1 (upright) is passed.
    return decoded.rgb.empty() ? nullptr : toImageData(decoded, 1);
}

std::shared_ptr<ImageData> embeddedPreview(const QString &path)
{
    auto raw = std::make_unique<LibRaw>();
    ParsedTags tags;
    if (openRaw(*raw, path, &tags) != LIBRAW_SUCCESS)
        return nullptr;
    const libraw_image_sizes_t &sizes = raw->imgdata.sizes;
    if (!ImageLimits::sizeRefusal(sizes.raw_width, sizes.raw_height).isEmpty() || raw->unpack_thumb() != LIBRAW_SUCCESS)
        return nullptr;
    const libraw_thumbnail_t &thumb = raw->imgdata.thumbnail;
    jpegpreview::Decoded decoded;
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG && thumb.thumb && thumb.tlength > 0) {
        // fromRawData copies nothing; raw owns the bytes and outlives the call. reductionFor is
        // used because a small thumbnail is still wanted at full size, where previewReduction
        // would return 0.
        if (const jpegpreview::Api *decoder = jpegpreview::api())
            decoded = decoder->read({}, QByteArray::fromRawData(thumb.thumb, int(thumb.tlength)), &reductionFor);
    } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.tcolors == 3 && thumb.thumb
               && qint64(thumb.tlength) >= qint64(thumb.twidth) * thumb.theight * 3) {
        // The inner Mat only borrows LibRaw's buffer, which goes away with raw, so the pixels are
        // cloned.
        decoded.rgb = cv::Mat(thumb.theight, thumb.twidth, CV_8UC3, thumb.thumb).clone();
    }
    if (decoded.rgb.empty() || std::max(decoded.rgb.cols, decoded.rgb.rows) < kSmallestEmbeddedPreview)
        return nullptr;
    return toImageData(decoded, librawOrientation(*raw, tags));
}

} // namespace

// Turns LibRaw's flip code into an EXIF orientation: 5, a quarter turn counterclockwise, is 8
// there. Other codes count as upright.
int orientationOfFlip(int flip)
{
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

std::shared_ptr<ImageData> readReducedPreview(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    // A raster file that is no JPEG yields null here, as the decoder returns nothing for it.
    auto preview = isRasterSuffix(info.suffix()) ? reducedJpeg(path) : embeddedPreview(path);
    if (preview)
        qCInfo(lcPicfile) << "Reduced preview of" << path << preview->size();
    return preview;
}

} // namespace picfile
