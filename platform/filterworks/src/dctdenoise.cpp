#include "dctdenoise.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace filterworks {

namespace {

constexpr int N = 8;
// Hard threshold in noise units; 2.7 sigma is the usual choice for 8x8 DCT shrinkage.
constexpr float kHardThreshold = 2.7f;
// Blocks on either side along a grid row whose pilot power the Wiener gain of a block averages.
constexpr size_t kPowerReach = 2;

using Block = std::array<float, N * N>;

// Orthonormal DCT-II basis: c[k][n], and its transpose t[n][k].
struct Basis {
    float c[N][N];
    float t[N][N];
    Basis()
    {
        for (int k = 0; k < N; ++k) {
            const double a = k == 0 ? std::sqrt(1.0 / N) : std::sqrt(2.0 / N);
            for (int n = 0; n < N; ++n) {
                c[k][n] = float(a * std::cos(CV_PI * (2 * n + 1) * k / (2.0 * N)));
                t[n][k] = c[k][n];
            }
        }
    }
};
const Basis kBasis;

std::vector<int> gridPositions(int length, int stride)
{
    std::vector<int> positions;
    for (int p = 0; p + N <= length; p += stride)
        positions.push_back(p);
    if (positions.empty() || positions.back() != length - N)
        positions.push_back(length - N);
    return positions;
}

// to[x] = from + sum_i weights[i] rows[i][x], where `from` is 0 or to[x] itself (`add`): one pass
// over the N rows, four columns at a time.
void weightedRows(const float *const rows[N], const float weights[N], float *to, int width, bool add)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        cv::v_float32x4 s = add ? cv::v_load(to + x) : cv::v_setzero_f32();
        for (int i = 0; i < N; ++i)
            s = cv::v_fma(cv::v_setall_f32(weights[i]), cv::v_load(rows[i] + x), s);
        cv::v_store(to + x, s);
    }
    for (; x < width; ++x) {
        float s = add ? to[x] : 0.0f;
        for (int i = 0; i < N; ++i)
            s += weights[i] * rows[i][x];
        to[x] = s;
    }
}

// Vertical transform of the N rows from `row0`: strip[k * width + x] = sum_n c[k][n] plane(row0 + n, x).
void verticalForward(const cv::Mat &plane, int row0, std::vector<float> &strip)
{
    const int width = plane.cols;
    const float *rows[N];
    for (int n = 0; n < N; ++n)
        rows[n] = plane.ptr<float>(row0 + n);
    for (int k = 0; k < N; ++k)
        weightedRows(rows, kBasis.c[k], strip.data() + k * width, width, false);
}

// Horizontal transform of the block at column x of a vertically transformed strip.
void horizontalForward(const std::vector<float> &strip, int width, int x, Block &out)
{
    // Each output row is a sum of basis rows, kept in two 4-lane vector registers.
    for (int k = 0; k < N; ++k) {
        const float *row = strip.data() + k * width + x;
        cv::v_float32x4 low = cv::v_setzero_f32(), high = cv::v_setzero_f32();
        for (int m = 0; m < N; ++m) {
            const cv::v_float32x4 v = cv::v_setall_f32(row[m]);
            low = cv::v_fma(cv::v_load(kBasis.t[m]), v, low);
            high = cv::v_fma(cv::v_load(kBasis.t[m] + 4), v, high);
        }
        cv::v_store(out.data() + k * N, low);
        cv::v_store(out.data() + k * N + 4, high);
    }
}

// Adds weight * (horizontal inverse of `coeffs`) into the strip of vertical coefficients.
void horizontalInverseAdd(const Block &coeffs, float weight, int width, int x, std::vector<float> &strip)
{
    for (int k = 0; k < N; ++k) {
        float *row = strip.data() + k * width + x;
        cv::v_float32x4 low = cv::v_setzero_f32(), high = cv::v_setzero_f32();
        for (int l = 0; l < N; ++l) {
            const cv::v_float32x4 v = cv::v_setall_f32(coeffs[k * N + l]);
            low = cv::v_fma(cv::v_load(kBasis.c[l]), v, low);
            high = cv::v_fma(cv::v_load(kBasis.c[l] + 4), v, high);
        }
        const cv::v_float32x4 w = cv::v_setall_f32(weight);
        cv::v_store(row, cv::v_fma(low, w, cv::v_load(row)));
        cv::v_store(row + 4, cv::v_fma(high, w, cv::v_load(row + 4)));
    }
}

// Vertical inverse of the accumulated strip into the N rows from `row0` of `sum`.
void verticalInverseAdd(const std::vector<float> &strip, int row0, cv::Mat &sum)
{
    const int width = sum.cols;
    const float *rows[N];
    for (int k = 0; k < N; ++k)
        rows[k] = strip.data() + k * width;
    for (int n = 0; n < N; ++n)
        weightedRows(rows, kBasis.t[n], sum.ptr<float>(row0 + n), width, true);
}

// Block corners of a plane: rows `ys` by columns `xs`.
struct Grid {
    std::vector<int> ys, xs;
    Grid(const cv::Size &size, int stride) : ys(gridPositions(size.height, stride)), xs(gridPositions(size.width, stride)) {}
};

// One pass of block shrinkage over `plane`. `shrink(guides, coeffs, column, row)` turns the
// coefficients of the block at grid position (column, row) in place and returns the block's
// aggregation weight; `guides` are the pilot's blocks of the whole grid row (empty without a pilot).
// Each row's blocks come from left to right, column 0 first.
template<typename Shrink>
cv::Mat shrinkPass(const cv::Mat &plane, const cv::Mat &pilot, const Grid &grid, Shrink shrink)
{
    const int width = plane.cols;
    const std::vector<int> &ys = grid.ys, &xs = grid.xs;
    cv::Mat sum = cv::Mat::zeros(plane.size(), CV_32F);
    // The aggregation weights of the N rows a block row covers, row y at y % N: rows above the
    // current block row take no more blocks and are divided by their weights there and then.
    std::vector<float> weights(size_t(N) * width, 0.0f);
    int finished = 0;
    const auto finishRowsBefore = [&](int end) {
        for (; finished < end; ++finished) {
            float *s = sum.ptr<float>(finished);
            float *wr = weights.data() + size_t(finished % N) * width;
            for (int x = 0; x < width; ++x) {
                s[x] /= wr[x];
                wr[x] = 0.0f;
            }
        }
    };
    std::vector<float> noisyStrip(size_t(N) * width), pilotStrip(size_t(N) * width), outStrip(size_t(N) * width);
    std::vector<float> rowWeights(width);
    std::vector<Block> guides(pilot.empty() ? 0 : xs.size());
    Block noisy;
    for (size_t row = 0; row < ys.size(); ++row) {
        const int y = ys[row];
        finishRowsBefore(y);
        verticalForward(plane, y, noisyStrip);
        if (!pilot.empty()) {
            verticalForward(pilot, y, pilotStrip);
            for (size_t column = 0; column < xs.size(); ++column)
                horizontalForward(pilotStrip, width, xs[column], guides[column]);
        }
        std::fill(outStrip.begin(), outStrip.end(), 0.0f);
        std::fill(rowWeights.begin(), rowWeights.end(), 0.0f);
        for (size_t column = 0; column < xs.size(); ++column) {
            const int x = xs[column];
            horizontalForward(noisyStrip, width, x, noisy);
            const float w = shrink(guides, noisy, column, row);
            horizontalInverseAdd(noisy, w, width, x, outStrip);
            for (int m = 0; m < N; ++m)
                rowWeights[x + m] += w;
        }
        verticalInverseAdd(outStrip, y, sum);
        for (int n = 0; n < N; ++n) {
            float *wr = weights.data() + size_t((y + n) % N) * width;
            for (int x = 0; x < width; ++x)
                wr[x] += rowWeights[x];
        }
    }
    finishRowsBefore(sum.rows);
    return sum;
}

// Noise of each coefficient of a block: the plane's level where the block lies times the
// coefficient's share of it. `levels` holds the level of each block on the grid (0..1 units).
struct BlockNoise {
    const cv::Mat &levels;
    const std::array<float, NoiseProfile::kCoefficients> &shape;

    float level(size_t column, size_t row) const { return levels.at<float>(int(row), int(column)); }
};

// The signal power the Wiener gain assumes for each block of a grid row, from the pilot's blocks
// `guides`: each frequency's power averaged over the blocks within kPowerReach along the row,
// steadier than one block's, so texture near the noise level is kept; the mean's power is the
// block's own. `squared` is scratch space.
void powerAlongRow(const std::vector<Block> &guides, std::vector<Block> &squared, std::vector<Block> &power)
{
    const size_t n = guides.size();
    squared.resize(n);
    power.resize(n);
    for (size_t c = 0; c < n; ++c) {
        for (int i = 0; i < N * N; ++i)
            squared[c][i] = guides[c][i] * guides[c][i];
    }
    Block sum{};
    size_t count = 0;
    for (size_t c = 0; c < std::min(n, kPowerReach); ++c, ++count) {
        for (int i = 0; i < N * N; ++i)
            sum[i] += squared[c][i];
    }
    for (size_t c = 0; c < n; ++c) {
        if (c + kPowerReach < n) {
            for (int i = 0; i < N * N; ++i)
                sum[i] += squared[c + kPowerReach][i];
            ++count;
        }
        if (c > kPowerReach) {
            for (int i = 0; i < N * N; ++i)
                sum[i] -= squared[c - kPowerReach - 1][i];
            --count;
        }
        const float share = 1.0f / float(count);
        for (int i = 0; i < N * N; ++i)
            power[c][i] = std::max(0.0f, sum[i] * share);   // the running sum may round below 0
        power[c][0] = squared[c][0];
    }
}

cv::Mat denoisePlane(const cv::Mat &plane, const BlockNoise &noise, const Grid &grid)
{
    double peak = 0.0;
    cv::minMaxLoc(noise.levels, nullptr, &peak);
    if (peak <= 0.0)
        return plane;
    Block shape, shapeSquared;
    for (int i = 0; i < N * N; ++i) {
        shape[i] = kHardThreshold * noise.shape[i];
        shapeSquared[i] = noise.shape[i] * noise.shape[i];
    }
    const cv::Mat pilot = shrinkPass(plane, cv::Mat(), grid, [&](const std::vector<Block> &, Block &coeffs, size_t column, size_t row) {
        const float level = noise.level(column, row);
        int kept = 1;
        for (int i = 1; i < N * N; ++i) {
            if (std::abs(coeffs[i]) < level * shape[i])
                coeffs[i] = 0.0f;
            else
                ++kept;
        }
        return 1.0f / float(kept);
    });
    std::vector<Block> squared, power;
    return shrinkPass(plane, pilot, grid, [&](const std::vector<Block> &guides, Block &coeffs, size_t column, size_t row) {
        if (column == 0)
            powerAlongRow(guides, squared, power);
        const float level = noise.level(column, row);
        const float variance = level * level;
        float energy = 0.0f;
        for (int i = 0; i < N * N; ++i) {
            const float p = power[column][i];
            const float gain = p / (p + variance * shapeSquared[i] + 1e-12f);
            coeffs[i] *= gain;
            energy += gain * gain;
        }
        return 1.0f / std::max(energy, 1e-3f);
    });
}

// Noise level of each plane group (0..1 units) for each block of the grid, from the mean
// brightness of the block's pixels.
std::array<cv::Mat, 2> blockLevels(const cv::Mat &rgb, const NoiseProfile &noise, const Grid &grid)
{
    std::array<std::array<float, 256>, 2> tables;
    for (int group = 0; group < 2; ++group) {
        for (int v = 0; v < 256; ++v)
            tables[group][v] = float(noise.level(NoiseProfile::Plane(group), v) / 255.0);
    }
    std::array<cv::Mat, 2> levels;
    for (cv::Mat &l : levels)
        l.create(int(grid.ys.size()), int(grid.xs.size()), CV_32F);
    cv::Mat brightness;   // of the block's rows
    for (size_t row = 0; row < grid.ys.size(); ++row) {
        cv::transform(rgb.rowRange(grid.ys[row], grid.ys[row] + N), brightness,
                      cv::Matx13f(255.0f / 3.0f, 255.0f / 3.0f, 255.0f / 3.0f));
        for (size_t column = 0; column < grid.xs.size(); ++column) {
            const double mean = cv::sum(brightness.colRange(grid.xs[column], grid.xs[column] + N))[0] / (N * N);
            const int index = std::clamp(int(float(mean) + 0.5f), 0, 255);
            for (int group = 0; group < 2; ++group)
                levels[group].at<float>(int(row), int(column)) = tables[group][index];
        }
    }
    return levels;
}

} // namespace

cv::Mat dctDenoise(const cv::Mat &rgb, const NoiseProfile &noise, int stride)
{
    CV_Assert(rgb.type() == CV_32FC3);
    if (rgb.rows < N || rgb.cols < N || noise.isZero())
        return rgb.clone();
    stride = std::clamp(stride, 1, N);

    // Orthonormal opponent planes: white noise of sigma per channel stays sigma per plane.
    cv::Mat planes[3];
    for (cv::Mat &p : planes)
        p.create(rgb.size(), CV_32F);
    for (int y = 0; y < rgb.rows; ++y) {
        const cv::Vec3f *src = rgb.ptr<cv::Vec3f>(y);
        float *p0 = planes[0].ptr<float>(y), *p1 = planes[1].ptr<float>(y), *p2 = planes[2].ptr<float>(y);
        for (int x = 0; x < rgb.cols; ++x) {
            const cv::Vec3f o = toOpponent(src[x]);
            p0[x] = o[0];
            p1[x] = o[1];
            p2[x] = o[2];
        }
    }
    const Grid grid(rgb.size(), stride);
    const std::array<cv::Mat, 2> levels = blockLevels(rgb, noise, grid);
    const BlockNoise luma{levels[NoiseProfile::Luma], noise.shapes[NoiseProfile::Luma]};
    const BlockNoise chroma{levels[NoiseProfile::Chroma], noise.shapes[NoiseProfile::Chroma]};
    // Each plane gives way to its denoised self.
    for (int c = 0; c < 3; ++c)
        planes[c] = denoisePlane(planes[c], c == 0 ? luma : chroma, grid);

    cv::Mat out(rgb.size(), CV_32FC3);
    for (int y = 0; y < rgb.rows; ++y) {
        const float *p0 = planes[0].ptr<float>(y), *p1 = planes[1].ptr<float>(y), *p2 = planes[2].ptr<float>(y);
        cv::Vec3f *dst = out.ptr<cv::Vec3f>(y);
        for (int x = 0; x < rgb.cols; ++x)
            dst[x] = fromOpponent(cv::Vec3f(p0[x], p1[x], p2[x]));
    }
    return out;
}

} // namespace filterworks
