/*
 * Scores slowly varying colour error between an image and its reference. Two opponent planes of
 * the float difference are blurred, measured by blockRms and combined as a root mean square.
 */
#include "measures.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace enginequality {

double blockRms(const cv::Mat &plane, const std::vector<cv::Rect> &blocks)
{
    double sum = 0.0;
    for (const cv::Rect &r : blocks) {
        cv::Scalar mean, dev;
        cv::meanStdDev(plane(r), mean, dev);
        sum += dev[0] * dev[0];
    }
    // Blocks weigh equally whatever their size; an empty list gives 0.
    return std::sqrt(sum / std::max<size_t>(1, blocks.size()));
}

double chromaBlotchiness(const cv::Mat &rgb8, const cv::Mat &reference, const std::vector<cv::Rect> &flat)
{
    cv::Mat f, r;
    rgb8.convertTo(f, CV_32F);
    reference.convertTo(r, CV_32F);
    f -= r;
    std::vector<cv::Mat> c;
    cv::split(f, c);
    // The factors, 1/sqrt(2) here and 1/sqrt(6) below, give both opponent axes unit length.
    const cv::Mat redBlue = (c[0] - c[2]) * 0.70710678;
    const cv::Mat greenMagenta = (c[0] - 2.0 * c[1] + c[2]) * 0.40824829;
    double sum = 0.0;
    for (const cv::Mat &plane : {redBlue, greenMagenta}) {
        cv::Mat smooth;
        cv::GaussianBlur(plane, smooth, cv::Size(), 2.0);
        sum += std::pow(blockRms(smooth, flat), 2.0);
    }
    return std::sqrt(sum / 2.0);
}

} // namespace enginequality
