/*
 * Moves pixels between OpenCV matrices and QImage, sharing the buffer where the layouts agree, and
 * writes BMP files for inspection. Sharing works through a hidden owner on the heap: an image over
 * a matrix carries a cv::Mat, and a matrix over an image carries a QImage. Each owner is deleted
 * with the last user of the view, so a view may outlive the object it was made from. Unsuitable
 * input is logged and gives a null image, an empty matrix or false.
 */
#include <pixkit/cvimage.h>
#include "pixkitlog.h"

#include <timekeeper/elapsedtime.h>

#include <QDebug>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <chrono>

namespace CvUtils {

namespace {

// QImage calls this when the last image sharing the buffer goes. Deleting the matrix header drops
// its reference to the pixels.
void deleteMat(void *mat)
{
    delete static_cast<cv::Mat *>(mat);
}

// Lets a matrix hold a reference to the QImage whose pixels it views.
class QImageAllocator : public cv::MatAllocator
{
public:
    // Both allocate overloads refuse, because this allocator exists only to release what
    // qimageToMat sets up.
    cv::UMatData *allocate(int, const int *, int, void *, size_t *, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        return nullptr;
    }
    bool allocate(cv::UMatData *, cv::AccessFlag, cv::UMatUsageFlags) const override { return false; }
    void deallocate(cv::UMatData *u) const override
    {
        if (!u)
            return;
        // The pixels belong to the QImage, so dropping that copy is all it takes to release them;
        // the bookkeeping record is deleted after it.
        delete static_cast<QImage *>(u->userdata);
        delete u;
    }
};

const QImageAllocator &imageAllocator()
{
    // Views keep a pointer to the allocator until they are released, so it has to be one lasting
    // object.
    static const QImageAllocator allocator;
    return allocator;
}

bool isFourFloatImage(const QImage &image)
{
    // These formats share one memory layout, four 32-bit floats per pixel, which is what CV_32FC4
    // describes. Premultiplied colour is accepted and stays premultiplied.
    switch (image.format()) {
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

QImage wrap(const cv::Mat &mat, QImage::Format format)
{
    // Copies the header and takes a reference, not the pixels. The row step is passed on below
    // because rows may be padded or belong to a larger matrix.
    auto *owner = new cv::Mat(mat);
    QImage image(owner->data, owner->cols, owner->rows, static_cast<qsizetype>(owner->step[0]), format,
                 &deleteMat, owner);
    // A null image never took over the cleanup function, so the owner must be deleted here.
    if (image.isNull()) {
        delete owner;
        qCWarning(lcPixkit) << "Cannot wrap a matrix of" << mat.cols << "x" << mat.rows << "as image format" << format;
    }
    return image;
}

// An 8-bit matrix in OpenCV's channel order (grey, BGR or BGRA) as an image of its own.
QImage bgrToImage(const cv::Mat &bgr)
{
    const int channels = bgr.channels();
    cv::Mat ordered;
    if (channels == 3)
        cv::cvtColor(bgr, ordered, cv::COLOR_BGR2RGB);
    else if (channels == 4)
        cv::cvtColor(bgr, ordered, cv::COLOR_BGRA2RGBA);
    else
        ordered = bgr;
    const QImage::Format format = channels == 1   ? QImage::Format_Grayscale8
                                  : channels == 3 ? QImage::Format_RGB888
                                                  : QImage::Format_RGBA8888;
    // The image constructor only views the buffer of the local matrix, so a deep copy is needed
    // before that matrix goes.
    return QImage(ordered.data, ordered.cols, ordered.rows, static_cast<qsizetype>(ordered.step[0]), format).copy();
}

} // namespace

QImage matToQImage(const cv::Mat &mat, cv::Mat &alpha)
{
    if (mat.type() != CV_32FC3 || (!alpha.empty() && alpha.type() != CV_32FC1)) {
        qCWarning(lcPixkit) << "Cannot convert to a float RGBA image: colour type" << mat.type() << "alpha type"
                   << alpha.type();
        return QImage();
    }
    const auto start = std::chrono::steady_clock::now();
    cv::Mat rgba;
    if (alpha.empty()) {
        qCInfo(lcPixkit) << "No alpha mat needed, using generic RGB -> RGBA conversion";
        cv::cvtColor(mat, rgba, cv::COLOR_RGB2RGBA);
    } else {
        if (alpha.rows != mat.rows || alpha.cols != mat.cols) {
            qCWarning(lcPixkit) << "Alpha mat is different size, using generic upscaling to make it merge.";
            cv::resize(alpha, alpha, mat.size(), 0, 0, cv::INTER_LINEAR);
        }
        rgba = mergeRgbAlpha(mat, alpha);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    qCInfo(lcPixkit) << "[Benchmark] Time to convert mat to 4 channel:"
            << benchmark::ElapsedTime(static_cast<std::uint64_t>(elapsed.count())).toString(false);
    // The owner made by wrap keeps these pixels alive after the local matrix is gone.
    return wrap(rgba, QImage::Format_RGBA32FPx4);
}

QImage matToQImage(const cv::Mat &mat, QImage::Format format)
{
    // Only the pixel size is compared: CV_32FC4 has 16 bytes, which fits a 128-bit format. Channel
    // order and number type are left to the caller. Matrices of more than two dimensions have no
    // single row and column count, so they are refused.
    if (mat.empty() || format == QImage::Format_Invalid || mat.dims != 2
        || static_cast<size_t>(QImage::toPixelFormat(format).bitsPerPixel()) != mat.elemSize() * 8) {
        qCWarning(lcPixkit) << "Cannot wrap a matrix of type" << mat.type() << "as image format" << format;
        return QImage();
    }
    return wrap(mat, format);
}

cv::Mat qimageToMat(QImage &image)
{
    if (image.isNull()) {
        qCCritical(lcPixkit) << "Image is null, cannot convert to cv::Mat";
        return cv::Mat();
    }
    if (!isFourFloatImage(image)) {
        qCWarning(lcPixkit) << "Cannot view image format" << image.format() << "as a four-float matrix";
        return cv::Mat();
    }
    // Has to come before the image is copied below: with a second reference in place, bits() would
    // detach and the view and its owner would hold different buffers.
    uchar *bits = image.bits(); // detaches a shared image first
    cv::Mat view(image.height(), image.width(), CV_32FC4, bits, static_cast<size_t>(image.bytesPerLine()));
    auto *u = new cv::UMatData(&imageAllocator());
    u->data = u->origdata = bits;
    u->size = static_cast<size_t>(image.sizeInBytes());
    // The count stands for the view returned here. A matrix built over foreign memory has no
    // record and counts nothing; attaching this one makes copies count and the last release reach
    // the allocator.
    u->refcount = 1;
    // Shares the pixels with the caller's image. If the caller later writes to that image, it
    // detaches and the view keeps the old pixels.
    u->userdata = new QImage(image);
    view.u = u;
    return view;
}

bool qimageToMat(QImage &image, cv::Mat &mat, cv::Mat &alpha)
{
    if (image.isNull()) {
        qCCritical(lcPixkit) << "Image is null, cannot convert to cv::Mat";
        return false;
    }
    const cv::Mat view = qimageToMat(image);
    // An image that is not four-float has been logged by the call above and gives an empty view.
    if (view.empty())
        return false;
    splitRgbAlpha(view, mat, alpha);
    return true;
}

void imwrite(const QString &path, const cv::Mat &mat, int code, float multiplier, float offset, float scale)
{
    const QString suffix = QFileInfo(path).suffix();
    // The comparison respects case, so "bmp" is accepted and "BMP" is not.
    if (suffix != QLatin1String("bmp")) {
        qCCritical(lcPixkit) << "Attempting to write an image format that is not supported:" << suffix;
        return;
    }
    try {
        cv::Mat resized;
        cv::resize(mat, resized, cv::Size(), scale, scale, cv::INTER_LINEAR);
        cv::Mat eight;
        // The conversion rounds and clamps to 0 to 255: with multiplier 255 and offset 0, 0.5
        // becomes 128 and 1.2 becomes 255.
        resized.convertTo(eight, CV_MAKETYPE(CV_8U, resized.channels()), multiplier, offset);
        cv::Mat converted;
        // The code must lead to grey, BGR or BGRA, the channel orders bgrToImage expects.
        cv::cvtColor(eight, converted, code);
        if (!bgrToImage(converted).save(path, "BMP"))
            qCWarning(lcPixkit) << "Writing" << path << "failed";
    } catch (const cv::Exception &e) {
        // OpenCV throws on an empty matrix or a colour code that doesn't fit the channels; here
        // that ends in a log line and not in the caller.
        qCWarning(lcPixkit) << "Writing" << path << "failed:" << e.what();
    }
}

} // namespace CvUtils
