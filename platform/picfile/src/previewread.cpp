#include "previewread.h"
#include "imagecodec.h"
#include "picfilelog.h"

#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagelimits.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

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
    const int longSide = std::max(stored.width(), stored.height());
    for (int factor : {8, 4, 2}) {
        if (longSide / factor >= kPreviewLongSide)
            return factor;
    }
    return 1;
}

// A JPEG decoded at a reduction of its stored size (rounded up, as the decoder does), or null.
QImage decodeReducedJpeg(QImageReader &reader, int factor)
{
    const QSize stored = reader.size();
    reader.setScaledSize(QSize((stored.width() + factor - 1) / factor, (stored.height() + factor - 1) / factor));
    QImage image = reader.read();
    if (image.isNull())
        qCInfo(lcPicfile) << "No reduced decoding:" << reader.errorString();
    return image;
}

std::shared_ptr<ImageData> toImageData(const QImage &image, int orientation)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat colour = cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                             size_t(rgb.bytesPerLine()))
                         .clone();
    orient(colour, orientation);
    auto data = std::make_shared<ImageData>(colour);
    if (image.colorSpace().isValid())
        data->setColorSpace(image.colorSpace());
    return data;
}

std::shared_ptr<ImageData> reducedJpeg(const QString &path)
{
    QImageReader reader(path);
    if (reader.format() != "jpeg")
        return nullptr;
    const QSize stored = reader.size();
    const int factor = reductionFor(stored);
    if (factor == 1 || !ImageLimits::sizeRefusal(stored.width(), stored.height()).isEmpty())
        return nullptr;
    reader.setAutoTransform(true); // upright by the file's own orientation, as the whole read
    const QImage image = decodeReducedJpeg(reader, factor);
    return image.isNull() ? nullptr : toImageData(image, 1);
}

std::shared_ptr<ImageData> embeddedPreview(const QString &path)
{
    auto raw = std::make_unique<LibRaw>();
    silenceLibRaw(*raw);
    if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
        return nullptr;
    const libraw_image_sizes_t &sizes = raw->imgdata.sizes;
    if (!ImageLimits::sizeRefusal(sizes.raw_width, sizes.raw_height).isEmpty() || raw->unpack_thumb() != LIBRAW_SUCCESS)
        return nullptr;
    const libraw_thumbnail_t &thumb = raw->imgdata.thumbnail;
    QImage image;
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG && thumb.thumb && thumb.tlength > 0) {
        QByteArray bytes = QByteArray::fromRawData(thumb.thumb, int(thumb.tlength));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "jpeg");
        image = decodeReducedJpeg(reader, reductionFor(reader.size()));
    } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.tcolors == 3 && thumb.thumb
               && qint64(thumb.tlength) >= qint64(thumb.twidth) * thumb.theight * 3) {
        image = QImage(reinterpret_cast<const uchar *>(thumb.thumb), thumb.twidth, thumb.theight,
                       thumb.twidth * 3, QImage::Format_RGB888)
                    .copy();
    }
    if (image.isNull() || std::max(image.width(), image.height()) < kSmallestEmbeddedPreview)
        return nullptr;
    return toImageData(image, orientationOfFlip(raw->imgdata.sizes.flip));
}

} // namespace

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
    auto preview = isRasterSuffix(info.suffix()) ? reducedJpeg(path) : embeddedPreview(path);
    if (preview)
        qCInfo(lcPicfile) << "Reduced preview of" << path << preview->size();
    return preview;
}

} // namespace picfile
