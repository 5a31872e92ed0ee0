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
// The removed part keeps 1 - kNoiseWeight * noise / power: a Wiener gain that errs well towards the
// noise, so that at the level read right little noise comes back; far more texture than noise is
// removed where the level was read too high.
constexpr float kNoiseWeight = 2.5f;
static_assert((kPowerRadius + kQuietRadius + 1) * kMethodNoiseCell <= kMethodNoiseReach);

cv::Mat removedPower(const cv::Mat &removed)
{
    CV_Assert(removed.type() == CV_32F);
    cv::Mat power;
    cv::boxFilter(cellMeans(removed.mul(removed), kMethodNoiseCell), power, CV_32F,
                  cv::Size(2 * kPowerRadius + 1, 2 * kPowerRadius + 1), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    return power;
}

// Per pixel of a plane of `size`: the share of the removed power (`power`, per cell) beyond
// kNoiseWeight times `noise` (per cell).
cv::Mat shareBeyond(const cv::Mat &power, const cv::Mat &noise, const cv::Size &size)
{
    CV_Assert(noise.size() == power.size() && noise.type() == CV_32F);
    cv::Mat share(power.size(), CV_32F);
    for (int y = 0; y < power.rows; ++y) {
        const float *p = power.ptr<float>(y), *n = noise.ptr<float>(y);
        float *s = share.ptr<float>(y);
        for (int x = 0; x < power.cols; ++x)
            s[x] = std::max(0.0f, 1.0f - kNoiseWeight * n[x] / (p[x] + 1e-12f));
    }
    cv::Mat fine;
    cv::resize(share, fine, share.size() * kMethodNoiseCell, 0.0, 0.0, cv::INTER_LINEAR);
    return fine(cv::Rect(cv::Point(), size)).clone();
}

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

cv::Mat textureShare(const cv::Mat &removed, const cv::Mat &noiseVariance)
{
    const cv::Mat power = removedPower(removed);
    // The least removed power over the noise assumed, times the noise assumed, is the noise there,
    // also where the noise follows the brightness.
    cv::Mat quiet;
    cv::erode(power / (noiseVariance + 1e-12f), quiet,
              cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kQuietRadius + 1, 2 * kQuietRadius + 1)));
    cv::Mat noise = cv::min(kQuietBias * quiet, 1.0f);
    return shareBeyond(power, noise.mul(noiseVariance), removed.size());
}

} // namespace filterworks
