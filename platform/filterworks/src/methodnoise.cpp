#include "methodnoise.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace filterworks {

namespace {

// The removed power at a pixel: over (2 kPowerRadius + 1)^2 cells around it. The quietest nearby:
// the least of those powers over the noise assumed, within kQuietRadius cells. Noise alone reads
// about half its power as the least of so many; kQuietBias makes up for that, so that at the
// level assumed nothing comes back beyond what the denoiser removed above the noise.
constexpr int kPowerRadius = 1;
constexpr int kQuietRadius = 12;
constexpr float kQuietBias = 2.0f;
// The removed part keeps 1 - kNoiseWeight * noise / power: a Wiener gain that errs towards the
// noise.
constexpr float kNoiseWeight = 1.5f;
static_assert((kPowerRadius + kQuietRadius + 1) * kMethodNoiseCell <= kMethodNoiseReach);

} // namespace

cv::Mat cellMeans(const cv::Mat &plane, int scale)
{
    cv::Mat padded;
    cv::copyMakeBorder(plane, padded, 0, (scale - plane.rows % scale) % scale, 0, (scale - plane.cols % scale) % scale,
                       cv::BORDER_REFLECT);
    cv::Mat means;
    cv::resize(padded, means, cv::Size(padded.cols / scale, padded.rows / scale), 0.0, 0.0, cv::INTER_AREA);
    return means;
}

cv::Mat textureIn(const cv::Mat &removed, const cv::Mat &noiseVariance)
{
    CV_Assert(removed.type() == CV_32F && noiseVariance.type() == CV_32F);
    cv::Mat power;
    cv::boxFilter(cellMeans(removed.mul(removed), kMethodNoiseCell), power, CV_32F,
                  cv::Size(2 * kPowerRadius + 1, 2 * kPowerRadius + 1), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    CV_Assert(noiseVariance.size() == power.size());
    // The least removed power over the noise assumed, times the noise assumed, is the noise there,
    // also where the noise follows the brightness.
    const cv::Mat overAssumed = power / (noiseVariance + 1e-12f);
    cv::Mat quiet;
    cv::erode(overAssumed, quiet, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kQuietRadius + 1, 2 * kQuietRadius + 1)));
    cv::Mat gain(power.size(), CV_32F);
    for (int y = 0; y < power.rows; ++y) {
        const float *p = power.ptr<float>(y), *q = quiet.ptr<float>(y), *v = noiseVariance.ptr<float>(y);
        float *g = gain.ptr<float>(y);
        for (int x = 0; x < power.cols; ++x) {
            const float noise = std::min(kQuietBias * q[x], 1.0f) * v[x];
            g[x] = std::max(0.0f, 1.0f - kNoiseWeight * noise / (p[x] + 1e-12f));
        }
    }
    cv::Mat fine;
    cv::resize(gain, fine, gain.size() * kMethodNoiseCell, 0.0, 0.0, cv::INTER_LINEAR);
    return removed.mul(fine(cv::Rect(0, 0, removed.cols, removed.rows)));
}

} // namespace filterworks
