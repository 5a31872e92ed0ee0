#include "deconvolution.h"

#include "filters.h"
#include "finedetail.h"
#include "logging.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace filterworks {

namespace {

// Each iteration applies its correction twice over (the ratio squared), which reaches in 6
// iterations what 12 plain ones reach, at half the blurs.
constexpr int kIterations = 6;
// Keeps the estimate and the ratios away from zero in black areas.
constexpr float kOffset = 1e-3f;
// The gate's band: grey structure between these two Gaussian scales, its energy averaged over
// kGateReach and over kGateWideReach, the lower of the two counting. The finest scale is left out,
// where noise is strongest and a blurred picture has next to nothing. The near reach is about the
// blur's own, so an edge does not open the gate over the flat areas beside it (a brick's face
// between mortar lines), whose grain the deconvolution would only raise; the wide one keeps a few
// grains that happen to line up from opening it. Chosen on the tune half of
// scripts/measure-engine's photo set.
constexpr double kBandFine = 1.0;
constexpr double kBandCoarse = 2.0;
constexpr double kGateReach = 1.5;
constexpr double kGateWideReach = 3.0;
// The gate starts to open where the band's RMS passes what the noise puts there, and opens fully
// at kGateFull times that: the deconvolution raises every frequency of the band, the noise's with
// the structure's, so it is worth it only where the structure outweighs the noise well.
constexpr double kGateOpening = 1.0;
constexpr float kGateFull = 2.5f;
// Below this grey level the threshold grows as 1/grey (up to the cap at kDarkest): the measured
// noise is the quietest brightness's, and camera noise after the tone curve is strongest in the
// shadows.
constexpr float kShadow = 0.5f;
constexpr float kDarkest = 0.05f;
// What the finest scale (below kBandFine) around a pixel puts into the band if it is grain: JPEG
// compression and demosaicing spread grain so that up to this share of its RMS reaches the band
// (white noise a quarter). A blurred picture's structure has far more in the band than at the
// finest scale, a sharp one's edges about as much; a clean photograph's fine grain, which the
// measured noise may miss, stays as it is.
constexpr float kGrainBandOverFine = 0.6f;
// The finest scale's energy is averaged over a box of this radius, wide enough to read the grain's
// level steadily.
constexpr int kGrainBoxRadius = 5;
// Noise shows at the finest scale as well as in the band, so the measured noise is believed only up
// to this share of the finest scale's RMS around a pixel: a blurred area whose finest scale is quiet
// holds little noise, whatever the measure read elsewhere (it may take fur or grass for noise).
// Denoising leaves noise coarser than the finest scale, so not after it.
constexpr float kNoiseOverGrain = 0.8f;
// Keeps the threshold above zero in areas without any structure.
constexpr float kLeastThreshold = 1e-6f;
// The deconvolution raises grain with the structure, and where the gate is open beside an edge (a
// brick's face between mortar lines) only the grain is there to raise. Its change at a pixel passes
// as a Wiener gain of the change's power over (2 kChangeReach + 1)^2 pixels against kChangeOverGrain^2
// times the grain's: the noise measured, as far as the finest scale's power around the pixel bears
// it out. Chosen on the tune half of scripts/measure-engine's photo set.
constexpr int kChangeReach = 1;
constexpr float kChangeOverGrain = 0.7f;

// `plane` squared and averaged over (2 radius + 1)^2 pixels, in place.
void meanPower(cv::Mat &plane, int radius)
{
    cv::multiply(plane, plane, plane);
    const int box = 2 * radius + 1;
    cv::blur(plane, plane, cv::Size(box, box), cv::Point(-1, -1), cv::BORDER_REFLECT);
}

// The power of `grey`'s finest scale (below kBandFine) around each pixel.
cv::Mat finestPower(const cv::Mat &grey)
{
    cv::Mat finest;
    cv::GaussianBlur(grey, finest, cv::Size(), kBandFine, kBandFine, cv::BORDER_REFLECT);
    cv::subtract(grey, finest, finest);
    meanPower(finest, kGrainBoxRadius);
    return finest;
}

// 0 where the grey structure around a pixel is within kGateOpening of what white noise of `noise`
// or the grain at the finest scale around it would give, 1 from kGateFull times that.
cv::Mat structureGate(const cv::Mat &grey, const cv::Mat &finest, double noise, bool noiseAtFinestScale)
{
    cv::Mat band, finer;
    cv::GaussianBlur(grey, finer, cv::Size(), kBandFine, kBandFine, cv::BORDER_REFLECT);
    cv::GaussianBlur(grey, band, cv::Size(), kBandCoarse, kBandCoarse, cv::BORDER_REFLECT);
    cv::subtract(finer, band, band);
    finer.release();
    cv::multiply(band, band, band);
    {
        cv::Mat wide;
        cv::GaussianBlur(band, wide, cv::Size(), kGateWideReach, kGateWideReach, cv::BORDER_REFLECT);
        cv::GaussianBlur(band, band, cv::Size(), kGateReach, kGateReach, cv::BORDER_REFLECT);
        cv::min(band, wide, band);
    }
    const float opening = float(kGateOpening * noise * whiteNoiseBandShare(kBandFine, kBandCoarse));
    const float grainOpening = float(kGateOpening) * kGrainBandOverFine;
    const float noiseCap = noiseAtFinestScale ? kNoiseOverGrain : std::numeric_limits<float>::max();
    for (int y = 0; y < band.rows; ++y) {
        const float *g = grey.ptr<float>(y);
        const float *f = finest.ptr<float>(y);
        float *b = band.ptr<float>(y);
        for (int x = 0; x < band.cols; ++x) {
            const float grain = std::sqrt(f[x]);
            const float noise = std::min(opening * std::max(1.0f, kShadow / std::max(g[x], kDarkest)), noiseCap * grain);
            const float threshold = std::max({noise, grainOpening * grain, kLeastThreshold});
            b[x] = std::clamp((std::sqrt(b[x]) - threshold) / ((kGateFull - 1.0f) * threshold), 0.0f, 1.0f);
        }
    }
    return band;
}

// Lets each pixel's `change` pass as far as its power stands above the grain's (see
// kChangeOverGrain), `grain` being the finest scale's power and `noise` the measured noise (0..1),
// in place.
void keepAboveGrain(cv::Mat &change, const cv::Mat &grain, double noise)
{
    cv::Mat power = change.clone();
    meanPower(power, kChangeReach);
    const float noisePower = float(noise * noise);
    const float weight = kChangeOverGrain * kChangeOverGrain;
    for (int y = 0; y < change.rows; ++y) {
        float *c = change.ptr<float>(y);
        const float *p = power.ptr<float>(y), *g = grain.ptr<float>(y);
        for (int x = 0; x < change.cols; ++x)
            c[x] *= p[x] / (p[x] + weight * std::min(noisePower, g[x]) + kLeastThreshold * kLeastThreshold);
    }
}

} // namespace

SharpenGate sharpenGate(const cv::Mat &rgb, double noise, bool noiseAtFinestScale)
{
    try {
        SharpenGate gate;
        gate.grey = greyOf(rgb);
        gate.finestPower = finestPower(gate.grey);
        gate.weight = structureGate(gate.grey, gate.finestPower, noise, noiseAtFinestScale);
        return gate;
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "sharpening gate of" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        return {cv::Mat::zeros(rgb.size(), CV_32F), {}, {}};
    }
}


double lensBlurSigma(double strength)
{
    return 0.5 + 1.6 * std::clamp(strength, 0.0, 1.0);
}

int deblurMargin(double sigma)
{
    // OpenCV's Gaussian kernels for float images reach 4 sigma. Each iteration's influence spreads
    // like two plain ones', each a blur of sigma * sqrt(2): beyond 4 times the whole spread it is
    // below what 8 bits show.
    const double spread = sigma * std::sqrt(2.0 * 2 * kIterations);
    return int(std::ceil(4.0 * std::max(spread, kBandCoarse + kGateWideReach))) + 1;
}

cv::Mat deblur(const cv::Mat &rgb, double sigma, SharpenGate gate, double noise)
{
    if (gate.grey.empty())
        return rgb.clone();
    try {
        // The observed grey, the gate's lifted by kOffset, is made afresh in `ratio` rather than
        // kept in a plane of its own: no more than three planes live beside the band's and the
        // gate's, and each is let go of once used.
        cv::Mat change, reblurred, ratio;
        cv::add(gate.grey, kOffset, change);
        for (int i = 0; i < kIterations; ++i) {
            cv::GaussianBlur(change, reblurred, cv::Size(), sigma, sigma, cv::BORDER_REFLECT);
            cv::add(gate.grey, kOffset, ratio);
            cv::divide(ratio, reblurred, ratio);
            cv::GaussianBlur(ratio, ratio, cv::Size(), sigma, sigma, cv::BORDER_REFLECT);
            cv::multiply(ratio, ratio, ratio);
            cv::multiply(change, ratio, change);
        }
        reblurred.release();
        cv::add(gate.grey, kOffset, ratio);
        change -= ratio;
        ratio.release();
        gate.grey.release();
        cv::multiply(change, gate.weight, change);
        keepAboveGrain(change, gate.finestPower, noise);
        gate.finestPower.release();
        cv::Mat out(rgb.size(), CV_32FC3);
        for (int y = 0; y < rgb.rows; ++y) {
            const cv::Vec3f *src = rgb.ptr<cv::Vec3f>(y);
            const float *d = change.ptr<float>(y);
            cv::Vec3f *dst = out.ptr<cv::Vec3f>(y);
            for (int x = 0; x < rgb.cols; ++x) {
                for (int c = 0; c < 3; ++c)
                    dst[x][c] = std::clamp(src[x][c] + d[x], 0.0f, 1.0f);
            }
        }
        return out;
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "deblurring of" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        return rgb.clone();
    }
}

} // namespace filterworks
