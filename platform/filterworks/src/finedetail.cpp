#include "finedetail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace filterworks {

namespace {

constexpr double kFineBand[] = {1.0, 2.0};
constexpr double kCoarseBand[] = {4.0, 8.0};
constexpr int kBlock = 16;   // side of the blocks flatShare() counts
// Fine-band energy, over what white noise of the measured level puts there, up to which a block
// counts as flat: an RMS twice the noise's.
constexpr double kFlatEnergy = 4.0;

// `grey` blurred at the first of `sigmas` less `grey` blurred at the second.
cv::Mat band(const cv::Mat &grey, const double (&sigmas)[2])
{
    cv::Mat a, b;
    cv::GaussianBlur(grey, a, cv::Size(), sigmas[0], sigmas[0], cv::BORDER_REFLECT);
    cv::GaussianBlur(grey, b, cv::Size(), sigmas[1], sigmas[1], cv::BORDER_REFLECT);
    cv::subtract(a, b, a);
    return a;
}

} // namespace

double whiteNoiseBandShare(double fine, double coarse)
{
    const double a = fine * fine, b = coarse * coarse;
    return std::sqrt(1.0 / (4.0 * CV_PI * a) + 1.0 / (4.0 * CV_PI * b) - 1.0 / (CV_PI * (a + b)));
}

void FineDetail::add(const cv::Mat &grey)
{
    CV_Assert(grey.type() == CV_32FC1);
    const cv::Mat fine = band(grey, kFineBand), coarse = band(grey, kCoarseBand);
    fine_ += fine.dot(fine);
    coarse_ += coarse.dot(coarse);
    pixels_ += double(grey.total());
    cv::Mat squares;
    cv::multiply(fine, fine, squares);
    for (int y = 0; y + kBlock <= squares.rows; y += kBlock) {
        for (int x = 0; x + kBlock <= squares.cols; x += kBlock)
            blocks_.push_back(float(cv::mean(squares(cv::Rect(x, y, kBlock, kBlock)))[0]));
    }
}

double FineDetail::share(double noiseSigma) const
{
    if (coarse_ <= 0.0)
        return 0.0;
    const double noise = noiseSigma * whiteNoiseBandShare(kFineBand[0], kFineBand[1]);
    return std::max(0.0, fine_ - noise * noise * pixels_) / coarse_;
}

double FineDetail::flatShare(double noiseSigma) const
{
    if (blocks_.empty())
        return 0.0;
    const double noise = noiseSigma * whiteNoiseBandShare(kFineBand[0], kFineBand[1]);
    const double limit = kFlatEnergy * noise * noise;
    const auto flat = std::count_if(blocks_.begin(), blocks_.end(), [limit](float e) { return e <= limit; });
    return double(flat) / double(blocks_.size());
}

} // namespace filterworks
