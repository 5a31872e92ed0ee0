#include "blotches.h"

#include "methodnoise.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace filterworks {

namespace {

// Colour blotches are smoothed on cells over (2 kBlotchRadius + 1)^2 cells, in full where luma's
// variance beyond a plane (a brightening sky) is below kFlatShare times its noise's power, not at
// all from kFlatLuma times that on. A cell's change is made in full up to kBlotchReach times the
// chroma noise and fades out at twice that: a larger one is colour the photograph has, not a
// blotch, and is left as it is. Luma's noise power counts as kLumaNoiseFloor (two 8-bit levels) at
// least: where blocks show almost no noise, the flat test would otherwise turn on rounding errors.
constexpr int kBlotchRadius = 3;
constexpr float kFlatShare = 0.25f;
constexpr float kFlatLuma = 2.0f;
constexpr float kBlotchReach = 0.6f;
constexpr float kLumaNoiseFloor = (2.0f / 255.0f) * (2.0f / 255.0f);

cv::Mat boxMean(const cv::Mat &plane, int radius)
{
    cv::Mat mean;
    cv::boxFilter(plane, mean, CV_32F, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    return mean;
}

// Per cell, the variance a plane fitted over the window explains: along each axis, the mean of
// `plane` times the distance from the window's centre, squared, over that distance's mean square.
cv::Mat planePower(const cv::Mat &plane, int radius)
{
    const int side = 2 * radius + 1;
    cv::Mat ramp(1, side, CV_32F), flat(1, side, CV_32F, cv::Scalar(1.0f / side));
    float rampPower = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
        ramp.at<float>(i + radius) = float(i) / side;
        rampPower += float(i * i) / side;
    }
    cv::Mat alongX, alongY;
    cv::sepFilter2D(plane, alongX, CV_32F, ramp, flat, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT);
    cv::sepFilter2D(plane, alongY, CV_32F, flat, ramp, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT);
    return (alongX.mul(alongX) + alongY.mul(alongY)) / rampPower;
}

// Power that a `scale`-pixel mean passes of a cosine of the 8x8 DCT's frequency `k`.
double cellPass(int k, int scale)
{
    double sum = 0.0;
    for (int j = 0; j < scale; ++j)
        sum += std::cos(M_PI * k / 8.0 * (j - (scale - 1) / 2.0));
    return (sum / scale) * (sum / scale);
}

const std::array<float, 64> kWhiteShape = [] {
    std::array<float, 64> white;
    white.fill(1.0f);
    return white;
}();

} // namespace

double cellNoiseShare(const std::array<float, 64> &shape, int scale)
{
    double passed = 0.0, total = 0.0;
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            const double power = double(shape[v * 8 + u]) * shape[v * 8 + u];
            passed += power * cellPass(v, scale) * cellPass(u, scale);
            total += power;
        }
    }
    return passed / total;
}

float coarseNoiseExcess(const std::array<float, 64> &shape)
{
    const double share = cellNoiseShare(shape, kBlotchScale), whiteShare = cellNoiseShare(kWhiteShape, kBlotchScale);
    return share > whiteShare ? float(1.0 - std::sqrt(whiteShare / share)) : 0.0f;
}

float coarseBlotchReach(const std::array<float, 64> &shape)
{
    const double beyondWhite = cellNoiseShare(shape, kCoarseBlotchScale) - cellNoiseShare(kWhiteShape, kCoarseBlotchScale);
    return float(std::max(0.0, beyondWhite) / cellNoiseShare(shape, kBlotchScale));
}

BlotchLuma blotchLuma(const cv::Mat &lumaCells, const cv::Mat &lumaVariance)
{
    BlotchLuma luma{lumaCells, boxMean(lumaCells, kBlotchRadius), cv::Mat(lumaCells.size(), CV_32F), lumaVariance,
                    cv::Mat(lumaCells.size(), CV_32F)};
    const cv::Mat lumaPower = boxMean(lumaCells.mul(lumaCells), kBlotchRadius);
    const cv::Mat lumaGradient = planePower(lumaCells, kBlotchRadius);
    for (int y = 0; y < lumaCells.rows; ++y) {
        const float *ml = luma.mean.ptr<float>(y), *ll = lumaPower.ptr<float>(y), *g = lumaGradient.ptr<float>(y);
        const float *v = lumaVariance.ptr<float>(y);
        float *var = luma.variance.ptr<float>(y), *f = luma.flatness.ptr<float>(y);
        for (int x = 0; x < lumaCells.cols; ++x) {
            var[x] = std::max(0.0f, ll[x] - ml[x] * ml[x]);
            const float beyondPlane = std::max(0.0f, var[x] - g[x]);
            const float flatLimit = kFlatShare * std::max(v[x], kLumaNoiseFloor);
            f[x] = std::clamp((kFlatLuma - beyondPlane / flatLimit) / (kFlatLuma - 1.0f), 0.0f, 1.0f);
        }
    }
    return luma;
}

void smoothBlotches(cv::Mat &chroma, const BlotchLuma &luma, const cv::Mat &chromaVariance, int scale)
{
    const cv::Mat chromaCells = cellMeans(chroma, scale);
    const cv::Mat meanChroma = boxMean(chromaCells, kBlotchRadius);
    const cv::Mat crossPower = boxMean(luma.cells.mul(chromaCells), kBlotchRadius);
    cv::Mat slope(luma.cells.size(), CV_32F), offset(luma.cells.size(), CV_32F);
    for (int y = 0; y < luma.cells.rows; ++y) {
        const float *ml = luma.mean.ptr<float>(y), *mc = meanChroma.ptr<float>(y), *lc = crossPower.ptr<float>(y);
        const float *var = luma.variance.ptr<float>(y), *v = luma.noise.ptr<float>(y);
        float *a = slope.ptr<float>(y), *b = offset.ptr<float>(y);
        for (int x = 0; x < luma.cells.cols; ++x) {
            a[x] = (lc[x] - ml[x] * mc[x]) / (var[x] + v[x] + 1e-12f);
            b[x] = mc[x] - a[x] * ml[x];
        }
    }
    const cv::Mat meanSlope = boxMean(slope, kBlotchRadius), meanOffset = boxMean(offset, kBlotchRadius);
    cv::Mat change(luma.cells.size(), CV_32F);
    for (int y = 0; y < luma.cells.rows; ++y) {
        const float *l = luma.cells.ptr<float>(y), *c = chromaCells.ptr<float>(y);
        const float *a = meanSlope.ptr<float>(y), *b = meanOffset.ptr<float>(y);
        const float *v = chromaVariance.ptr<float>(y), *f = luma.flatness.ptr<float>(y);
        float *d = change.ptr<float>(y);
        for (int x = 0; x < luma.cells.cols; ++x) {
            const float wanted = a[x] * l[x] + b[x] - c[x];
            const float reach = kBlotchReach * std::sqrt(v[x]) + 1e-12f;
            d[x] = f[x] * wanted * std::clamp(2.0f - std::abs(wanted) / reach, 0.0f, 1.0f);
        }
    }
    chroma += cellsAtPixels(change, chroma.size(), scale);
}

cv::Mat cellsAtPixels(const cv::Mat &cells, cv::Size size, int scale)
{
    cv::Mat fine;
    cv::resize(cells, fine, cells.size() * scale, 0.0, 0.0, cv::INTER_LINEAR);
    return fine(cv::Rect(0, 0, size.width, size.height));
}

} // namespace filterworks
