#include <pixkit/cvutils.h>

#include <QDebug>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>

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
        qWarning() << "Cannot build resampling weights for scale" << scale;
        radius = -1;
        return {};
    }
    const float f = std::min(1.0f, scale);
    const int r = static_cast<int>(std::ceil(2.0f / f));
    radius = r;
    const int taps = 2 * r + 1;
    std::vector<float> weights;
    if (n <= 0)
        return weights;
    weights.assign(static_cast<size_t>(n) * taps, 0.0f);
    for (int i = 0; i < n; ++i) {
        const float c = static_cast<float>(i) / scale;
        const float d = std::trunc(c) - c;
        float *row = weights.data() + static_cast<size_t>(i) * taps;
        float sum = 0.0f;
        for (int k = -r; k <= r; ++k) {
            const float w = MitchellNetravali((static_cast<float>(k) + d) * f, B, C);
            row[k + r] = w;
            sum += w;
        }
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
    for (int i = 0; i < n; ++i)
        c[i] = std::min(static_cast<int>(std::trunc(static_cast<float>(i) / scale)), sourceLength - 1);
    return c;
}

int stripes()
{
    return std::max(1, cv::getNumThreads() * 4);
}

// Horizontal pass over a range of source rows.
class ParallelInterpRow32FC3 : public cv::ParallelLoopBody
{
public:
    ParallelInterpRow32FC3(const cv::Mat *src, cv::Mat *dst, float scale, int radius, const std::vector<float> *weights)
        : m_src(src), m_dst(dst), m_scale(scale), m_radius(radius), m_weights(weights)
    {
    }

    void operator()(const cv::Range &rows) const override
    {
        const int srcCols = m_src->cols;
        const int dstCols = m_dst->cols;
        const int r = m_radius;
        if (r < 0) {
            for (int y = rows.start; y < rows.end; ++y)
                std::fill_n(m_dst->ptr<float>(y), dstCols * 3, 0.0f);
            return;
        }
        const int taps = 2 * r + 1;
        const std::vector<int> centre = centres(dstCols, m_scale, srcCols);
        std::vector<float> line(static_cast<size_t>(srcCols + 2 * r) * 3);
        const float *weights = m_weights->data();
        for (int y = rows.start; y < rows.end; ++y) {
            const float *src = m_src->ptr<float>(y);
            std::copy_n(src, srcCols * 3, line.data() + r * 3);
            for (int k = 0; k < r; ++k) {
                std::copy_n(src, 3, line.data() + k * 3);
                std::copy_n(src + (srcCols - 1) * 3, 3, line.data() + (srcCols + r + k) * 3);
            }
            float *dst = m_dst->ptr<float>(y);
            for (int i = 0; i < dstCols; ++i) {
                const float *w = weights + static_cast<size_t>(i) * taps;
                const float *p = line.data() + centre[i] * 3;
                float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
                for (int t = 0; t < taps; ++t) {
                    s0 += w[t] * p[t * 3];
                    s1 += w[t] * p[t * 3 + 1];
                    s2 += w[t] * p[t * 3 + 2];
                }
                dst[i * 3] = s0;
                dst[i * 3 + 1] = s1;
                dst[i * 3 + 2] = s2;
            }
        }
    }

private:
    const cv::Mat *m_src;
    cv::Mat *m_dst;
    float m_scale;
    int m_radius;
    const std::vector<float> *m_weights;
};

// Vertical pass over a range of destination columns. Source rows beyond the edges repeat the edge
// row, as a padded column would; whole row segments are summed so the loop stays cache friendly.
class ParallelInterpCols32FC3 : public cv::ParallelLoopBody
{
public:
    ParallelInterpCols32FC3(const cv::Mat *src, cv::Mat *dst, float scale, int radius, const std::vector<float> *weights)
        : m_src(src), m_dst(dst), m_scale(scale), m_radius(radius), m_weights(weights)
    {
    }

    void operator()(const cv::Range &cols) const override
    {
        const int srcRows = m_src->rows;
        const int dstRows = m_dst->rows;
        const int r = m_radius;
        const int first = cols.start * 3;
        const int count = (cols.end - cols.start) * 3;
        if (r < 0) {
            for (int i = 0; i < dstRows; ++i)
                std::fill_n(m_dst->ptr<float>(i) + first, count, 0.0f);
            return;
        }
        const int taps = 2 * r + 1;
        const std::vector<int> centre = centres(dstRows, m_scale, srcRows);
        const float *weights = m_weights->data();
        for (int i = 0; i < dstRows; ++i) {
            float *dst = m_dst->ptr<float>(i) + first;
            std::fill_n(dst, count, 0.0f);
            const float *w = weights + static_cast<size_t>(i) * taps;
            for (int t = 0; t < taps; ++t) {
                const int row = std::clamp(centre[i] - r + t, 0, srcRows - 1);
                const float *src = m_src->ptr<float>(row) + first;
                const float wt = w[t];
                for (int j = 0; j < count; ++j)
                    dst[j] += wt * src[j];
            }
        }
    }

private:
    const cv::Mat *m_src;
    cv::Mat *m_dst;
    float m_scale;
    int m_radius;
    const std::vector<float> *m_weights;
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
        qWarning() << "Resampling needs a non-empty float RGB matrix, not type" << source.type() << "of"
                   << source.cols << "x" << source.rows;
        return {};
    }
    if (scaleY < 1e-6 && scaleY >= 0.0)
        scaleY = scaleX;
    if (!validScale(scaleX) || !validScale(scaleY)) {
        qWarning() << "Invalid resampling scale" << scaleX << scaleY;
        return {};
    }
    const double w = std::ceil(source.cols * scaleX);
    const double h = std::ceil(source.rows * scaleY);
    if (w > INT_MAX / 4 || h > INT_MAX / 4) {
        qWarning() << "Resampled size too large for scale" << scaleX << scaleY;
        return {};
    }
    int W = static_cast<int>(w);
    int H = static_cast<int>(h);
    if (maxWidth >= 1 && W > maxWidth)
        W = maxWidth;
    if (maxHeight >= 1 && H > maxHeight)
        H = maxHeight;

    cv::Mat intermediate(source.rows, W, CV_32FC3);
    int radius = 0;
    const std::vector<float> horizontal = createWeights(W, B, C, static_cast<float>(scaleX), radius);
    cv::parallel_for_(cv::Range(0, source.rows),
                      ParallelInterpRow32FC3(&source, &intermediate, static_cast<float>(scaleX), radius, &horizontal),
                      stripes());

    cv::Mat result(H, W, CV_32FC3);
    const std::vector<float> vertical = createWeights(H, B, C, static_cast<float>(scaleY), radius);
    cv::parallel_for_(cv::Range(0, W),
                      ParallelInterpCols32FC3(&intermediate, &result, static_cast<float>(scaleY), radius, &vertical),
                      stripes());
    return result;
}

cv::Mat upsample(const cv::Mat &source, float scale, int maxHeight, int maxWidth, float maxStep)
{
    if (!validScale(scale)) {
        qWarning() << "Invalid upsampling scale" << scale;
        return {};
    }
    int n = 1;
    double s = scale;
    if (scale > maxStep && std::isfinite(maxStep) && maxStep > 1.0f) {
        n = static_cast<int>(std::lround(std::log(scale) / std::log(maxStep)));
        if (n < 1)
            return source;
        s = std::pow(static_cast<double>(scale), 1.0 / n);
    }
    cv::Mat m = source;
    for (int step = 0; step < n; ++step) {
        const bool last = step == n - 1;
        m = resize(m, s, s, last ? maxHeight : 0, last ? maxWidth : 0, 0.33333f, 0.33333f);
        if (m.empty())
            break;
    }
    return m;
}

} // namespace CvUtils
