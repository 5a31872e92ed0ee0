#include "finedetail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace filterworks {

namespace {

constexpr double kFineBand[] = {1.0, 2.0};
constexpr double kCoarseBand[] = {4.0, 8.0};
constexpr int kBlock = 16;   // side of the blocks flatShare() counts
// Fine-band energy, over what white noise of the measured level puts there, up to which a block
// counts as flat: an RMS twice the noise's.
constexpr double kFlatEnergy = 4.0;
constexpr size_t kBusiestPart = 10;   // busiestShare() reads the busiest 1/kBusiestPart of the blocks

// `grey` blurred at the first of `sigmas` less `grey` blurred at the second.
cv::Mat band(const cv::Mat &grey, const double (&sigmas)[2])
{
    cv::Mat a, b;
    cv::GaussianBlur(grey, a, cv::Size(), sigmas[0], sigmas[0], cv::BORDER_REFLECT);
    cv::GaussianBlur(grey, b, cv::Size(), sigmas[1], sigmas[1], cv::BORDER_REFLECT);
    cv::subtract(a, b, a);
    return a;
}

// Appends the mean square of `band` over each whole 16x16 block at least `margin` pixels inside it.
void addBlockEnergies(const cv::Mat &band, int margin, std::vector<float> &blocks)
{
    cv::Mat squares;
    cv::multiply(band, band, squares);
    for (int y = margin; y + kBlock + margin <= squares.rows; y += kBlock) {
        for (int x = margin; x + kBlock + margin <= squares.cols; x += kBlock)
            blocks.push_back(float(cv::mean(squares(cv::Rect(x, y, kBlock, kBlock)))[0]));
    }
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
    addBlockEnergies(fine, 0, blocks_);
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

void DetailSpread::add(const cv::Mat &grey)
{
    CV_Assert(grey.type() == CV_32FC1);
    addBlockEnergies(band(grey, kFineBand), kMargin, blocks_);
}

double DetailSpread::busiestShare(double noiseSigma) const
{
    const double noise = noiseSigma * whiteNoiseBandShare(kFineBand[0], kFineBand[1]);
    std::vector<double> beyond(blocks_.size());
    std::transform(blocks_.begin(), blocks_.end(), beyond.begin(),
                   [&](float e) { return std::max(0.0, double(e) - noise * noise); });
    const double total = std::accumulate(beyond.begin(), beyond.end(), 0.0);
    if (total <= 0.0)
        return 1.0;
    const auto busiest = beyond.begin() + std::ptrdiff_t((beyond.size() + kBusiestPart - 1) / kBusiestPart);
    std::nth_element(beyond.begin(), busiest - 1, beyond.end(), std::greater<double>());
    return std::accumulate(beyond.begin(), busiest, 0.0) / total;
}

} // namespace filterworks
