#include "finedetail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace filterworks {

namespace {

constexpr double kFineBand[] = {1.0, 2.0};
constexpr double kCoarseBand[] = {4.0, 8.0};

// Sum of squares of `grey` blurred at `fine` less `grey` blurred at `coarse`.
double bandEnergy(const cv::Mat &grey, const double (&band)[2])
{
    cv::Mat a, b;
    cv::GaussianBlur(grey, a, cv::Size(), band[0], band[0], cv::BORDER_REFLECT);
    cv::GaussianBlur(grey, b, cv::Size(), band[1], band[1], cv::BORDER_REFLECT);
    cv::subtract(a, b, a);
    return a.dot(a);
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
    fine_ += bandEnergy(grey, kFineBand);
    coarse_ += bandEnergy(grey, kCoarseBand);
    pixels_ += double(grey.total());
}

double FineDetail::share(double noiseSigma) const
{
    if (coarse_ <= 0.0)
        return 0.0;
    const double noise = noiseSigma * whiteNoiseBandShare(kFineBand[0], kFineBand[1]);
    return std::max(0.0, fine_ - noise * noise * pixels_) / coarse_;
}

} // namespace filterworks
