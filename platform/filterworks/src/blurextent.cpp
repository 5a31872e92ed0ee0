#include "blurextent.h"

#include <algorithm>
#include <vector>

namespace filterworks {

namespace {

// A blurred axis: neighbouring slopes correlate at least this much.
constexpr double kSmoothSlope = 0.5;
// A clear dip: the autocorrelation falls to at least this far below zero, a share of its peak.
constexpr double kClearDip = 0.2;
// Dips at lags below this belong to sharp detail (a slope that turns at once).
constexpr int kLeastLag = 2;

void addRows(const cv::Mat &grey, std::array<double, BlurExtent::kMaxLag + 1> &sums)
{
    std::vector<float> slope(std::max(0, grey.cols - 1));
    for (int y = 0; y < grey.rows; ++y) {
        const float *g = grey.ptr<float>(y);
        for (size_t x = 0; x < slope.size(); ++x)
            slope[x] = g[x + 1] - g[x];
        for (int lag = 0; lag <= BlurExtent::kMaxLag; ++lag) {
            double sum = 0.0;
            for (size_t x = 0; x + lag < slope.size(); ++x)
                sum += double(slope[x]) * slope[x + lag];
            sums[lag] += sum;
        }
    }
}

} // namespace

void BlurExtent::add(const cv::Mat &grey)
{
    CV_Assert(grey.type() == CV_32FC1);
    addRows(grey, sums_[0]);
    addRows(grey.t(), sums_[1]);
}

int BlurExtent::length() const
{
    int longest = 0;
    for (const auto &sums : sums_) {
        if (sums[0] <= 0.0 || sums[1] < kSmoothSlope * sums[0])
            continue;
        const auto deepest = std::min_element(sums.begin() + kLeastLag, sums.end());
        if (*deepest <= -kClearDip * sums[0])
            longest = std::max(longest, int(deepest - sums.begin()));
    }
    return longest;
}

} // namespace filterworks
