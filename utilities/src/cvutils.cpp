/*
 * Splits, joins, converts and compares OpenCV matrices for the rest of the library. Alpha travels
 * as a separate one-channel plane, and where an image has none, a plane filled with the depth's
 * conversion factor takes its place. convert() scales by the same factors, so full opacity stays
 * full opacity across depths. Input that OpenCV would reject in a merge or comparison is logged
 * and answered with an empty matrix or 0.
 */
#include <pixkit/cvutils.h>
#include "pixkitlog.h"

#include <pixbuffer/imagedata.h>
#include <timekeeper/elapsedtime.h>

#include <QDebug>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <chrono>

namespace CvUtils {

namespace {

cv::Mat opaque(cv::Size size, int depth)
{
    return cv::Mat(size, CV_MAKETYPE(depth, 1), cv::Scalar::all(impl::getConversionFactor(depth)));
}

} // namespace

namespace impl {

float getConversionFactor(int depth)
{
    return ImageData::getConversionFactor(depth);
}

} // namespace impl

void splitRgbAlpha(const cv::Mat &source, cv::Mat &mat, cv::Mat &alpha)
{
    std::vector<cv::Mat> planes;
    cv::split(source, planes);
    if (source.channels() == 4) {
        alpha = planes[3];
        planes.pop_back();
    } else {
        // Nothing to split off: the image is opaque.
        alpha = opaque(source.size(), source.depth());
    }
    // An empty source splits into no planes, and cv::merge needs at least one.
    if (planes.empty())
        mat.release();
    else
        cv::merge(planes, mat);
}

cv::Mat mergeRgbAlpha(const cv::Mat &mat, const cv::Mat &alpha)
{
    if (mat.channels() != 3 || alpha.channels() != 1 || mat.size() != alpha.size() || mat.depth() != alpha.depth()) {
        qCWarning(lcPixkit) << "Cannot merge colour of type" << mat.type() << "and" << mat.cols << "x" << mat.rows
                   << "with alpha of type" << alpha.type() << "and" << alpha.cols << "x" << alpha.rows;
        return cv::Mat();
    }
    std::vector<cv::Mat> planes;
    cv::split(mat, planes);
    planes.push_back(alpha);
    cv::Mat merged;
    cv::merge(planes, merged);
    return merged;
}

bool isLumaNoise(const cv::Mat &image)
{
    cv::Mat yuv;
    cv::Mat laplacian;
    try {
        cv::cvtColor(image, yuv, cv::COLOR_RGB2YUV);
        cv::Laplacian(yuv, laplacian, yuv.depth(), 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    } catch (const cv::Exception &e) {
        qCWarning(lcPixkit) << "Luma-noise test needs an RGB image, not type" << image.type() << ":" << e.what();
        return false;
    }
    const cv::Scalar means = cv::mean(cv::abs(laplacian));
    // Compares edge strength in luma with that of both chroma planes; the test passes above a
    // ratio of 4. Means of 0.9, 0.1 and 0.1 give 4.5 and pass. A flat image gives 0 / 0, and NaN
    // compares false.
    const double ratio = means[0] / (means[1] + means[2]);
    return static_cast<float>(ratio * 0.25) > 1.0f;
}

cv::Mat convert(const cv::Mat &mat, int depth)
{
    const int type = CV_MAKETYPE(depth & 7, mat.channels());
    if (type == mat.type()) {
        qCWarning(lcPixkit) << "Ignoring attempt to convert mat to same type";
        return mat;
    }
    // With factors of 1 for the source and 255 for the target, 0.5 becomes 127.5 and is stored as
    // 128.
    const float factor = impl::getConversionFactor(depth) / impl::getConversionFactor(mat.depth());
    cv::Mat result;
    mat.convertTo(result, type, factor, 0.0);
    return result;
}

double similarity(const cv::Mat &first, const cv::Mat &second)
{
    double norm = 0.0;
    try {
        norm = cv::norm(first, second, cv::NORM_L2);
    } catch (const cv::Exception &e) {
        qCWarning(lcPixkit) << "Cannot compare matrices of" << first.cols << "x" << first.rows << "and" << second.cols << "x"
                   << second.rows << ":" << e.what();
        return 0.0;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(first.cols) * first.rows;
    // Two 10 x 10 one-channel matrices that differ by 0.5 everywhere have norm 5 and score 0.95.
    // Large differences can push the score below zero.
    return 1.0 - norm / static_cast<double>(pixels);
}

std::uint64_t memoryUsage(const cv::Mat &mat)
{
    // The step includes row padding and, for a sub-matrix, the parent's full row.
    return static_cast<std::uint64_t>(mat.rows) * mat.step[0];
}

} // namespace CvUtils
