/*
 * Resizes float RGB images with a separable Mitchell-Netravali filter. resize() builds one axis of
 * weights and source centres per direction, then runs bands of output rows in parallel, each
 * filtering horizontally into a buffer before summing vertically. upsample() splits a large factor
 * into several smaller equal steps, each a call to resize(). Both return an empty matrix on bad
 * input, and the axes are only read once their radius has been checked.
 */
#include <pixkit/cvutils.h>
#include "pixkitlog.h"

#include <QDebug>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>

// The kernel is even, made of two cubic pieces, and reaches zero at distance 2. With B and C at
// one third it gives about 0.889 at 0 and 0.056 at 1, so the samples at -1, 0 and 1 add up to 1.
float MitchellNetravali(float x, float B, float C)
{
    const float t = std::fabs(x);
    if (t < 1.0f)
        return ((12.0f - 9.0f * B - 6.0f * C) * t * t * t + (-18.0f + 12.0f * B + 6.0f * C) * t * t + (6.0f - 2.0f * B))
               / 6.0f;
    if (t < 2.0f)
        return ((-B - 6.0f * C) * t * t * t + (6.0f * B + 30.0f * C) * t * t + (-12.0f * B - 48.0f * C) * t
                + (8.0f * B + 24.0f * C))
               / 6.0f;
    return 0.0f;
}

std::vector<float> createWeights(int n, float B, float C, float scale, int &radius)
{
    if (!std::isfinite(scale) || scale <= 0.0f) {
        qCWarning(lcPixkit) << "Cannot build resampling weights for scale" << scale;
        radius = -1;
        return {};
    }
    // When shrinking, the kernel is stretched by 1 / scale so that it covers all source pixels
    // merging into one. Scale 0.5 gives radius 4 and 9 taps; any scale of 1 or more gives radius 2
    // and 5 taps.
    const float f = std::min(1.0f, scale);
    const int r = static_cast<int>(std::ceil(2.0f / f));
    // Set before the early return below, so a caller asking for no samples still learns the
    // radius. A radius of -1 marks an invalid scale.
    radius = r;
    const int taps = 2 * r + 1;
    std::vector<float> weights;
    if (n <= 0)
        return weights;
    weights.assign(static_cast<size_t>(n) * taps, 0.0f);
    for (int i = 0; i < n; ++i) {
        const float c = static_cast<float>(i) / scale;
        // The shift from the exact source position back to the whole pixel before it, between -1
        // and 0. At scale 2, sample 3 lies at 1.5, so d is -0.5 and the taps are at distances
        // -2.5, -1.5, -0.5, 0.5 and 1.5.
        const float d = std::trunc(c) - c;
        float *row = weights.data() + static_cast<size_t>(i) * taps;
        float sum = 0.0f;
        for (int k = -r; k <= r; ++k) {
            const float w = MitchellNetravali((static_cast<float>(k) + d) * f, B, C);
            row[k + r] = w;
            sum += w;
        }
        // Makes each row of weights sum to 1, so flat areas keep their value. Without it a
        // stretched kernel would brighten the image, about twofold per axis at half size.
        for (int t = 0; t < taps; ++t)
            row[t] /= sum;
    }
    return weights;
}

namespace {

// Source index of output sample i: trunc(i / scale), kept on the last source sample when
// single-precision rounding reaches the source length.
std::vector<int> centres(int n, float scale, int sourceLength)
{
    std::vector<int> c(static_cast<size_t>(std::max(n, 0)));
    // Uses the same single-precision division as createWeights(). If the two rounded differently,
    // a sample's weights would be applied one pixel off.
    for (int i = 0; i < n; ++i)
        c[i] = std::min(static_cast<int>(std::trunc(static_cast<float>(i) / scale)), sourceLength - 1);
    return c;
}

// One axis of the resampling: weights and source centre per output sample.
struct Axis {
    // Holds taps values per output sample, one sample after another; sample i starts at i * taps.
    std::vector<float> weights;
    std::vector<int> centre;
    int radius = 0;
    int taps = 0;
};

Axis makeAxis(int n, float B, float C, float scale, int sourceLength)
{
    Axis axis;
    axis.weights = createWeights(n, B, C, scale, axis.radius);
    // An invalid scale leaves the radius at -1 and the tap count meaningless, so resize() tests
    // the radius before using the axis.
    axis.taps = 2 * axis.radius + 1;
    axis.centre = centres(n, scale, sourceLength);
    return axis;
}

// TAPS fixed at compile time for the common radii (2 when enlarging, 4 at half size).
template<int TAPS>
void interpolateLine(const float *line, float *dst, int dstCols, const Axis &axis)
{
    // A TAPS of 0 selects the count stored in the axis. A fixed count lets the compiler unroll the
    // inner loop.
    const int n = TAPS > 0 ? TAPS : axis.taps;
    const float *weights = axis.weights.data();
    const int *centre = axis.centre.data();
    for (int i = 0; i < dstCols; ++i) {
        const float *w = weights + static_cast<size_t>(i) * n;
        // The line starts with radius padding pixels, so index centre[i] in the line is source
        // pixel centre[i] - radius, where the first tap belongs.
        const float *p = line + centre[i] * 3;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
        for (int t = 0; t < n; ++t) {
            s0 += w[t] * p[t * 3];
            s1 += w[t] * p[t * 3 + 1];
            s2 += w[t] * p[t * 3 + 2];
        }
        dst[i * 3] = s0;
        dst[i * 3 + 1] = s1;
        dst[i * 3 + 2] = s2;
    }
}

// Horizontal pass of one row: the row is copied into a line whose ends repeat the edge pixel
// radius times, so the taps need no border tests.
void interpolateRow(const float *src, int srcCols, std::vector<float> &line, float *dst, int dstCols, const Axis &axis)
{
    // The line must have room for srcCols + 2 * radius pixels. With a radius of 2, the row a b c d
    // becomes a a a b c d d d.
    const int r = axis.radius;
    std::copy_n(src, srcCols * 3, line.data() + r * 3);
    for (int k = 0; k < r; ++k) {
        std::copy_n(src, 3, line.data() + k * 3);
        std::copy_n(src + (srcCols - 1) * 3, 3, line.data() + (srcCols + r + k) * 3);
    }
    switch (axis.taps) {
    case 5: interpolateLine<5>(line.data(), dst, dstCols, axis); break;
    case 9: interpolateLine<9>(line.data(), dst, dstCols, axis); break;
    default: interpolateLine<0>(line.data(), dst, dstCols, axis); break;
    }
}

// Both passes for bands of output rows: the source rows a band needs are resampled horizontally
// into a small buffer, then each output row sums its vertical taps over whole rows. Rows beyond the
// source edges repeat the edge row, as a padded column would.
class ParallelResample32FC3 : public cv::ParallelLoopBody
{
public:
    // Neighbouring bands both filter the source rows where their taps overlap, so smaller bands
    // repeat more work, while larger ones need bigger buffers.
    static constexpr int kBandRows = 64;

    ParallelResample32FC3(const cv::Mat *src, cv::Mat *dst, const Axis *horizontal, const Axis *vertical)
        : m_src(src), m_dst(dst), m_horizontal(horizontal), m_vertical(vertical)
    {
    }

    void operator()(const cv::Range &bands) const override
    {
        const int srcRows = m_src->rows;
        const int srcCols = m_src->cols;
        const int dstRows = m_dst->rows;
        const int dstCols = m_dst->cols;
        const int count = dstCols * 3;
        const Axis &h = *m_horizontal;
        const Axis &v = *m_vertical;
        // Scratch buffers are local to the call, and each band writes only its own output rows, so
        // threads need no locking.
        std::vector<float> line(static_cast<size_t>(srcCols + 2 * h.radius) * 3);
        std::vector<float> rows;
        for (int band = bands.start; band < bands.end; ++band) {
            const int i0 = band * kBandRows;
            const int i1 = std::min(dstRows, i0 + kBandRows);
            if (i0 >= i1)
                continue;
            // Centres never decrease, so the band's first and last samples bound the source rows
            // it needs. At scale 2, band 1 covers outputs 64 to 127 with centres 32 to 63, and
            // with radius 2 it reads rows 30 to 65.
            const int first = std::clamp(v.centre[i0] - v.radius, 0, srcRows - 1);
            const int last = std::clamp(v.centre[i1 - 1] + v.radius, 0, srcRows - 1);
            rows.resize(static_cast<size_t>(last - first + 1) * count);
            for (int y = first; y <= last; ++y)
                interpolateRow(m_src->ptr<float>(y), srcCols, line, rows.data() + static_cast<size_t>(y - first) * count,
                               dstCols, h);
            for (int i = i0; i < i1; ++i) {
                float *__restrict dst = m_dst->ptr<float>(i);
                const float *w = v.weights.data() + static_cast<size_t>(i) * v.taps;
                const auto sourceRow = [&](int t) {
                    // Clamped just as first and last are, so the row is always one that this band
                    // has already filtered.
                    const int y = std::clamp(v.centre[i] - v.radius + t, 0, srcRows - 1);
                    return rows.data() + static_cast<size_t>(y - first) * count;
                };
                {
                    // The first tap sets the sums (0 + w * s gives the same value).
                    const float *__restrict src = sourceRow(0);
                    const float wt = w[0];
                    for (int j = 0; j < count; ++j)
                        dst[j] = wt * src[j];
                }
                for (int t = 1; t < v.taps; ++t) {
                    const float *__restrict src = sourceRow(t);
                    const float wt = w[t];
                    for (int j = 0; j < count; ++j)
                        dst[j] += wt * src[j];
                }
            }
        }
    }

private:
    // The pointers are borrowed. They stay valid because cv::parallel_for_ returns only when all
    // bands are done, while resize() still holds the objects.
    const cv::Mat *m_src;
    cv::Mat *m_dst;
    const Axis *m_horizontal;
    const Axis *m_vertical;
};

bool validScale(double s)
{
    return std::isfinite(s) && s > 0.0;
}

} // namespace

namespace CvUtils {

cv::Mat resize(const cv::Mat &source, double scaleX, double scaleY, int maxHeight, int maxWidth, float B, float C)
{
    if (source.type() != CV_32FC3 || source.empty()) {
        qCWarning(lcPixkit) << "Resampling needs a non-empty float RGB matrix, not type" << source.type() << "of"
                   << source.cols << "x" << source.rows;
        return {};
    }
    // A vertical scale of zero, or a negative one, means the same as the horizontal. NaN fails
    // this comparison and is rejected by the check that follows.
    if (scaleY < 1e-6)
        scaleY = scaleX;
    if (!validScale(scaleX) || !validScale(scaleY)) {
        qCWarning(lcPixkit) << "Invalid resampling scale" << scaleX << scaleY;
        return {};
    }
    // Rounded up so that a partly covered last pixel is kept: 101 columns at 0.5 become 51.
    const double w = std::ceil(source.cols * scaleX);
    const double h = std::ceil(source.rows * scaleY);
    // Tested as doubles, before the casts could overflow. The limit also leaves room for the width
    // times three channels in an int.
    if (w > INT_MAX / 4 || h > INT_MAX / 4) {
        qCWarning(lcPixkit) << "Resampled size too large for scale" << scaleX << scaleY;
        return {};
    }
    int W = static_cast<int>(w);
    int H = static_cast<int>(h);
    // The limits crop and do not rescale: the scale stays as given, so columns on the right and
    // rows at the bottom are left out. Values below 1 mean no limit.
    if (maxWidth >= 1 && W > maxWidth)
        W = maxWidth;
    if (maxHeight >= 1 && H > maxHeight)
        H = maxHeight;

    const Axis horizontal = makeAxis(W, B, C, static_cast<float>(scaleX), source.cols);
    const Axis vertical = makeAxis(H, B, C, static_cast<float>(scaleY), source.rows);
    if (horizontal.radius < 0 || vertical.radius < 0)
        return {};
    cv::Mat result(H, W, CV_32FC3);
    // Rounds up so that the remainder gets its own band: 130 rows make 3 bands, the last with 2
    // rows.
    const int bands = (H + ParallelResample32FC3::kBandRows - 1) / ParallelResample32FC3::kBandRows;
    cv::parallel_for_(cv::Range(0, bands), ParallelResample32FC3(&source, &result, &horizontal, &vertical));
    return result;
}

cv::Mat upsample(const cv::Mat &source, float scale, int maxHeight, int maxWidth, float maxStep)
{
    if (!validScale(scale)) {
        qCWarning(lcPixkit) << "Invalid upsampling scale" << scale;
        return {};
    }
    int n = 1;
    double s = scale;
    if (scale > maxStep && std::isfinite(maxStep) && maxStep > 1.0f) {
        // Picks the number of steps whose size comes closest to maxStep. Scale 8 with maxStep 2
        // gives 3 steps of 2; scale 5 gives 2 steps of about 2.236, so a step may slightly exceed
        // maxStep.
        n = static_cast<int>(std::lround(std::log(scale) / std::log(maxStep)));
        if (n < 1)
            return source;
        s = std::pow(static_cast<double>(scale), 1.0 / n);
    }
    // Shares the source's pixels without changing them, since each resize() writes into a new
    // matrix.
    cv::Mat m = source;
    for (int step = 0; step < n; ++step) {
        const bool last = step == n - 1;
        // Limits apply only in the last step, as an earlier crop would cut away content still to
        // be enlarged. Each step rounds up, so 3 columns at scale 5 in 2 steps become 7, then 16
        // instead of 15, and the limits can trim such extras.
        m = resize(m, s, s, last ? maxHeight : 0, last ? maxWidth : 0, 0.33333f, 0.33333f);
        if (m.empty())
            break;
    }
    return m;
}

} // namespace CvUtils
