#pragma once

#include <pixkit/cvutils.h>
#include <pixkit/pixkitimage_export.h>

#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

// Pixel helpers between OpenCV matrices and QImage, and a BMP writer for inspection: they need Qt Gui,
// which the batch road does without, so they live in a library of their own.
namespace CvUtils {

// A four-float RGBA image of a CV_32FC3 matrix and an optional CV_32FC1 alpha plane. The image
// owns a reference to the pixels; alpha of another size is resized in place to the colour's size.
PIXKITIMAGE_EXPORT QImage matToQImage(const cv::Mat &mat, cv::Mat &alpha);
// An image over the matrix's pixels without copying; it keeps them alive while it lives.
PIXKITIMAGE_EXPORT QImage matToQImage(const cv::Mat &mat, QImage::Format format);
// Splits a four-float image into colour and alpha planes.
PIXKITIMAGE_EXPORT bool qimageToMat(QImage &image, cv::Mat &mat, cv::Mat &alpha);
// A CV_32FC4 view of a four-float image; it keeps the image's pixels alive while it lives.
PIXKITIMAGE_EXPORT cv::Mat qimageToMat(QImage &image);

// Writes a BMP for inspection: scaled geometrically, value * multiplier + offset in 8 bits, colour-converted.
PIXKITIMAGE_EXPORT void imwrite(const QString &path, const cv::Mat &mat, int code, float multiplier, float offset,
                                float scale);

} // namespace CvUtils
