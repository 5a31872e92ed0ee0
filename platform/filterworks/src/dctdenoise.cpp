#include "dctdenoise.h"

#include "blocktransforms.h"
#include "blotches.h"
#include "methodnoise.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace filterworks {

namespace {

constexpr int N = kBlockSide;
// Hard threshold in noise units; 2.7 sigma is the usual choice for 8x8 DCT shrinkage.
constexpr float kHardThreshold = 2.7f;
// Blocks on either side along a grid row whose pilot power the Wiener gain of a block averages.
constexpr size_t kPowerReach = 2;
// Colour detail, and the false colour demosaicing leaves, sits where luma has structure: there a
// chroma coefficient keeps the power its noisy neighbourhood shows beyond the noise, up to this
// share of the denoised luma's power at the same frequency.
constexpr float kChromaOverLuma = 0.1f;
// A block's level is lowered to its capped mean power over this share: noise alone at the level
// fills about 0.75 of it, so a spectrum somewhat below the level lowers it, and noise alone under a
// level read far too high reads about 1.25 times its own.
constexpr float kShownShare = 0.65f;

std::vector<int> gridPositions(int length, int stride)
{
    std::vector<int> positions;
    for (int p = 0; p + N <= length; p += stride)
        positions.push_back(p);
    if (positions.empty() || positions.back() != length - N)
        positions.push_back(length - N);
    return positions;
}

// Block corners of a plane: rows `ys` by columns `xs`.
struct Grid {
    std::vector<int> ys, xs;
    Grid(const cv::Size &size, int stride) : ys(gridPositions(size.height, stride)), xs(gridPositions(size.width, stride)) {}
};

// The shrunk blocks of a plane, weighted and summed, and the sum of their weights, row by row.
class Aggregate
{
public:
    explicit Aggregate(const cv::Size &size)
        : m_sum(cv::Mat::zeros(size, CV_32F)), m_weights(size_t(N) * size.width, 0.0f),
          m_strip(size_t(N) * size.width), m_rowWeights(size.width)
    {
    }

    // Rows above `y`, where the block row starting at `y` lies, take no more blocks.
    void startRow(int y)
    {
        finishRowsBefore(y);
        std::fill(m_strip.begin(), m_strip.end(), 0.0f);
        std::fill(m_rowWeights.begin(), m_rowWeights.end(), 0.0f);
    }

    void add(const Block &coeffs, float weight, int x)
    {
        blockTransforms().horizontalInverseAdd(coeffs, weight, m_sum.cols, x, m_strip);
        for (int m = 0; m < N; ++m)
            m_rowWeights[x + m] += weight;
    }

    void endRow(int y)
    {
        blockTransforms().verticalInverseAdd(m_strip, y, m_sum);
        for (int n = 0; n < N; ++n) {
            float *w = m_weights.data() + size_t((y + n) % N) * m_sum.cols;
            for (int x = 0; x < m_sum.cols; ++x)
                w[x] += m_rowWeights[x];
        }
    }

    cv::Mat finish()
    {
        finishRowsBefore(m_sum.rows);
        return m_sum;
    }

private:
    void finishRowsBefore(int end)
    {
        for (; m_finished < end; ++m_finished) {
            float *s = m_sum.ptr<float>(m_finished);
            float *w = m_weights.data() + size_t(m_finished % N) * m_sum.cols;
            for (int x = 0; x < m_sum.cols; ++x) {
                s[x] /= w[x];
                w[x] = 0.0f;
            }
        }
    }

    cv::Mat m_sum;
    // The weights of the N rows a block row covers, row y at y % N.
    std::vector<float> m_weights;
    std::vector<float> m_strip;   // vertical coefficients of the current block row
    std::vector<float> m_rowWeights;
    int m_finished = 0;
};

// The blocks of one plane along a grid row, left to right, each transformed kPowerReach blocks
// ahead of the current one. With `power`, also each frequency's power averaged over the blocks
// within kPowerReach along the row, steadier than one block's, so texture near the noise level
// is kept; the mean's power is the block's own.
class RowStream
{
public:
    RowStream(int width, bool power) : m_strip(size_t(N) * width), m_width(width), m_power(power) {}

    // Starts the grid row from `y` of `plane` with the block corners `xs`.
    void start(const cv::Mat &plane, int y, const std::vector<int> &xs)
    {
        blockTransforms().verticalForward(plane, y, m_strip);
        m_xs = &xs;
        m_sum = {};
        m_count = 0;
        for (size_t column = 0; column < std::min(xs.size(), kLookahead); ++column)
            enter(column);
    }

    // Moves the window to `column`, the columns before it done with.
    void advance(size_t column)
    {
        // The leaving block's place is the entering one's.
        if (m_power && column > kLookahead) {
            const Block &leaving = m_squares[(column - kLookahead - 1) % kWindow];
            for (int i = 0; i < N * N; ++i)
                m_sum[i] -= leaving[i];
            m_share = 1.0f / float(--m_count);
        }
        if (column + kLookahead < m_xs->size())
            enter(column + kLookahead);
    }

    Block &block(size_t column) { return m_blocks[column % kWindow]; }

    // Power around `column` at each frequency; the mean's is the block's own.
    void power(size_t column, Block &out) const
    {
        for (int i = 0; i < N * N; ++i)
            out[i] = std::max(0.0f, m_sum[i] * m_share);   // the running sum may round below 0
        out[0] = m_squares[column % kWindow][0];
    }

private:
    static constexpr size_t kLookahead = kPowerReach;
    static constexpr size_t kWindow = 2 * kPowerReach + 1;

    void enter(size_t column)
    {
        Block &b = m_blocks[column % kWindow];
        blockTransforms().horizontalForward(m_strip, m_width, (*m_xs)[column], b);
        if (!m_power)
            return;
        Block &squared = m_squares[column % kWindow];
        for (int i = 0; i < N * N; ++i) {
            squared[i] = b[i] * b[i];
            m_sum[i] += squared[i];
        }
        m_share = 1.0f / float(++m_count);
    }

    std::vector<float> m_strip;   // vertical coefficients of the row's N pixel rows
    int m_width;
    bool m_power;
    const std::vector<int> *m_xs = nullptr;
    std::array<Block, kWindow> m_blocks{}, m_squares{};
    Block m_sum{};
    size_t m_count = 0;
    float m_share = 0.0f;
};

// The blocks of one grid row: the plane's, which the pass shrinks in place, and each guide
// plane's with its power.
struct RowStreams {
    RowStream own;
    std::vector<RowStream> guides;
};

// One pass of block shrinkage over `plane` with `guides` of its size. `shrink(streams, column, row)`
// turns streams.own.block(column) in place and returns its aggregation weight; each row's blocks
// come from left to right. `ownPower` keeps the power around the plane's own blocks too.
template<typename Shrink>
cv::Mat shrinkPass(const cv::Mat &plane, const std::vector<cv::Mat> &guides, const Grid &grid, bool ownPower, Shrink shrink)
{
    Aggregate sum(plane.size());
    RowStreams streams{RowStream(plane.cols, ownPower), std::vector<RowStream>(guides.size(), RowStream(plane.cols, true))};
    for (size_t row = 0; row < grid.ys.size(); ++row) {
        const int y = grid.ys[row];
        sum.startRow(y);
        streams.own.start(plane, y, grid.xs);
        for (size_t g = 0; g < guides.size(); ++g)
            streams.guides[g].start(guides[g], y, grid.xs);
        for (size_t column = 0; column < grid.xs.size(); ++column) {
            for (RowStream &stream : streams.guides)
                stream.advance(column);
            streams.own.advance(column);
            const float weight = shrink(streams, column, row);
            sum.add(streams.own.block(column), weight, grid.xs[column]);
        }
        sum.endRow(y);
    }
    return sum.finish();
}

// Noise of each coefficient of a block: the plane's level where the block lies times the
// coefficient's share of it. `levels` holds the level of each block on the grid (0..1 units).
struct BlockNoise {
    const cv::Mat &levels;
    const std::array<float, NoiseProfile::kCoefficients> &shape;

    float level(size_t column, size_t row) const { return levels.at<float>(int(row), int(column)); }
};

bool isNoisy(const BlockNoise &noise)
{
    double peak = 0.0;
    cv::minMaxLoc(noise.levels, nullptr, &peak);
    return peak > 0.0;
}

// Hard thresholding: the pilot estimate. A block's level is lowered to what its own neighbourhood's
// spectrum shows (`shown`, filled per block): the mean power over the frequencies, each counted up
// to the level's power so that a few strong ones (a repeating pattern) cannot raise it. Where the
// level was read too high, as texture can make it, the block is denoised at the noise it holds.
cv::Mat pilotOf(const cv::Mat &plane, const BlockNoise &noise, const Grid &grid, cv::Mat &shown)
{
    Block threshold, shapeSquared;
    for (int i = 0; i < N * N; ++i) {
        threshold[i] = kHardThreshold * noise.shape[i];
        shapeSquared[i] = noise.shape[i] * noise.shape[i];
    }
    threshold[0] = 0.0f;   // no magnitude lies below it: the mean is kept
    shown.create(noise.levels.size(), CV_32F);
    Block power;
    return shrinkPass(plane, {}, grid, true, [&](RowStreams &streams, size_t column, size_t row) {
        const float assumed = noise.level(column, row);
        const float variance = assumed * assumed;
        streams.own.power(column, power);
        float capped = 0.0f;
        for (int i = 1; i < N * N; ++i)
            capped += std::min(power[i], variance * shapeSquared[i]);
        const float level = std::min(assumed, std::sqrt(capped / (kShownShare * float(N * N - 1))));
        shown.at<float>(int(row), int(column)) = level;
        Block &coeffs = streams.own.block(column);
        const cv::v_float32x4 levels = cv::v_setall_f32(level), zero = cv::v_setzero_f32();
        cv::v_int32x4 dropped = cv::v_setzero_s32();   // -1 per dropped coefficient
        for (int i = 0; i < N * N; i += 4) {
            const cv::v_float32x4 c = cv::v_load(coeffs.data() + i);
            const cv::v_float32x4 drop = cv::v_abs(c) < levels * cv::v_load(threshold.data() + i);
            cv::v_store(coeffs.data() + i, cv::v_select(drop, zero, c));
            dropped += cv::v_reinterpret_as_s32(drop);
        }
        return 1.0f / float(N * N + cv::v_reduce_sum(dropped));
    });
}

// The empirical Wiener filter against the power of `pilot`. A chroma plane also gets the denoised
// luma plane (`lumaGuide`) and lets its noisy power count where luma has structure
// (kChromaOverLuma).
cv::Mat wienerPass(const cv::Mat &plane, const cv::Mat &pilot, const cv::Mat &lumaGuide, const BlockNoise &noise,
                   const Grid &grid)
{
    Block shapeSquared;
    for (int i = 0; i < N * N; ++i)
        shapeSquared[i] = noise.shape[i] * noise.shape[i];
    const bool chroma = !lumaGuide.empty();
    const std::vector<cv::Mat> guides = chroma ? std::vector<cv::Mat>{pilot, lumaGuide} : std::vector<cv::Mat>{pilot};
    const cv::v_float32x4 chromaOverLuma = cv::v_setall_f32(kChromaOverLuma), tiny = cv::v_setall_f32(1e-12f);
    Block power, noisyPower, lumaPower, squaredGains;
    return shrinkPass(plane, guides, grid, chroma, [&](RowStreams &streams, size_t column, size_t row) {
        const float level = noise.level(column, row);
        const cv::v_float32x4 variances = cv::v_setall_f32(level * level);
        streams.guides[0].power(column, power);
        if (chroma) {
            streams.own.power(column, noisyPower);
            streams.guides[1].power(column, lumaPower);
            const float meanPower = power[0];
            // std::min(a, b) is v_min(b, a), and std::max(a, b) v_max(b, a), for every input.
            for (int i = 0; i < N * N; i += 4) {
                const cv::v_float32x4 beyondNoise =
                    cv::v_load(noisyPower.data() + i) - variances * cv::v_load(shapeSquared.data() + i);
                const cv::v_float32x4 lumaShare = chromaOverLuma * cv::v_load(lumaPower.data() + i);
                const cv::v_float32x4 capped = cv::v_min(lumaShare, beyondNoise);
                cv::v_store(power.data() + i, cv::v_max(capped, cv::v_load(power.data() + i)));
            }
            power[0] = meanPower;
        }
        Block &coeffs = streams.own.block(column);
        for (int i = 0; i < N * N; i += 4) {
            const cv::v_float32x4 p = cv::v_load(power.data() + i);
            const cv::v_float32x4 gain = p / (p + variances * cv::v_load(shapeSquared.data() + i) + tiny);
            cv::v_store(coeffs.data() + i, cv::v_load(coeffs.data() + i) * gain);
            cv::v_store(squaredGains.data() + i, gain * gain);
        }
        float energy = 0.0f;
        for (float g : squaredGains)   // in order, as a scalar sum
            energy += g;
        return 1.0f / std::max(energy, 1e-3f);
    });
}

// Noise level of each plane group (0..1 units) for each block of the grid, from the mean
// brightness of the block's pixels (8-bit units).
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
    // Sums of R, G and B over the block's rows, column by column and then from the left edge.
    std::vector<float> columns(rgb.cols);
    std::vector<double> fromLeft(rgb.cols + 1, 0.0);
    const double toMean = 255.0 / (3.0 * N * N);
    for (size_t row = 0; row < grid.ys.size(); ++row) {
        std::fill(columns.begin(), columns.end(), 0.0f);
        for (int n = 0; n < N; ++n) {
            const cv::Vec3f *pixels = rgb.ptr<cv::Vec3f>(grid.ys[row] + n);
            for (int x = 0; x < rgb.cols; ++x)
                columns[x] += pixels[x][0] + pixels[x][1] + pixels[x][2];
        }
        for (int x = 0; x < rgb.cols; ++x)
            fromLeft[x + 1] = fromLeft[x] + columns[x];
        for (size_t column = 0; column < grid.xs.size(); ++column) {
            const int x = grid.xs[column];
            const double mean = (fromLeft[x + N] - fromLeft[x]) * toMean;
            const int index = std::clamp(int(float(mean) + 0.5f), 0, 255);
            for (int group = 0; group < 2; ++group)
                levels[group].at<float>(int(row), int(column)) = tables[group][index];
        }
    }
    return levels;
}

// Noise variance (0..1 units squared) of each cell of `scale` x `scale` pixels: the level of the
// block on the grid whose centre lies nearest to the cell's.
cv::Mat cellVariance(const cv::Mat &blockLevels, const Grid &grid, int stride, int scale)
{
    const cv::Size size(grid.xs.back() + N, grid.ys.back() + N);
    cv::Mat variance((size.height + scale - 1) / scale, (size.width + scale - 1) / scale, CV_32F);
    const auto block = [&](int cell, int count) {
        return std::clamp((cell * scale + scale / 2 - N / 2 + stride / 2) / stride, 0, count - 1);
    };
    for (int y = 0; y < variance.rows; ++y) {
        const float *l = blockLevels.ptr<float>(block(y, blockLevels.rows));
        float *v = variance.ptr<float>(y);
        for (int x = 0; x < variance.cols; ++x) {
            const float level = l[block(x, blockLevels.cols)];
            v[x] = level * level;
        }
    }
    return variance;
}

// Orthonormal opponent planes of `rgb` (0 luma, 1 and 2 chroma): white noise of sigma per
// channel stays sigma per plane.
std::array<cv::Mat, 3> opponentPlanes(const cv::Mat &rgb)
{
    std::array<cv::Mat, 3> planes;
    for (cv::Mat &plane : planes)
        plane.create(rgb.size(), CV_32F);
    for (int y = 0; y < rgb.rows; ++y) {
        const cv::Vec3f *src = rgb.ptr<cv::Vec3f>(y);
        float *p0 = planes[0].ptr<float>(y), *p1 = planes[1].ptr<float>(y), *p2 = planes[2].ptr<float>(y);
        for (int x = 0; x < rgb.cols; ++x) {
            const cv::Vec3f p = toOpponent(src[x]);
            p0[x] = p[0];
            p1[x] = p[1];
            p2[x] = p[2];
        }
    }
    return planes;
}

// Gives `chroma` back part of what denoising removed from it (`removed`, the noisy plane less
// `chroma`, used up): `texture` (each pixel's share, none when empty) in full, and `back` of the
// rest, less by `flat` (each pixel's luma flatness) the share `held` of its colour coarser than a
// blotch cell: what coarse noise puts into a cell's mean beyond white noise's share would bring the
// noisy input's colour blotches back on flat areas.
void giveColourBack(cv::Mat &chroma, cv::Mat removed, const cv::Mat &texture, const cv::Mat &flat, float back, float held)
{
    cv::subtract(removed, chroma, removed);
    const cv::Mat coarse = back > 0.0f && held > 0.0f
                               ? cellsAtPixels(cellMeans(removed, kBlotchScale), removed.size(), kBlotchScale)
                               : cv::Mat();
    for (int y = 0; y < chroma.rows; ++y) {
        const float *r = removed.ptr<float>(y), *t = texture.empty() ? nullptr : texture.ptr<float>(y);
        const float *k = coarse.empty() ? nullptr : coarse.ptr<float>(y), *f = k ? flat.ptr<float>(y) : nullptr;
        float *c = chroma.ptr<float>(y);
        for (int x = 0; x < chroma.cols; ++x) {
            const float share = t ? t[x] : 0.0f, rest = back * (1.0f - share);
            const float hold = k ? held * f[x] * k[x] : 0.0f;
            c[x] += r[x] * (rest + share) - hold * rest;
        }
    }
}

} // namespace

cv::Mat dctDenoise(cv::Mat rgb, const NoiseProfile &noise, int stride, double giveBack)
{
    CV_Assert(rgb.type() == CV_32FC3);
    if (rgb.rows < N || rgb.cols < N || noise.isZero())
        return rgb.clone();
    stride = std::clamp(stride, 1, N);
    const float back = float(std::clamp(giveBack, 0.0, 1.0));

    // Bands run on every core at once: the input goes once its planes are made, each other
    // plane-sized buffer is made when its turn comes and goes once used up, and differences are
    // taken in place.
    const Grid grid(rgb.size(), stride);
    const std::array<cv::Mat, 2> levels = blockLevels(rgb, noise, grid);
    std::array<cv::Mat, 3> planes = opponentPlanes(rgb);
    rgb.release();
    const BlockNoise luma{levels[NoiseProfile::Luma], noise.shapes[NoiseProfile::Luma]};
    const BlockNoise chroma{levels[NoiseProfile::Chroma], noise.shapes[NoiseProfile::Chroma]};
    // Each plane gives way to its denoised self, luma first: it guides the chroma planes.
    cv::Mat lumaShown = levels[NoiseProfile::Luma].clone();
    cv::Mat texture;   // share of each pixel's removed part that is texture; none where nothing was removed
    cv::Mat lumaRest;  // luma's removed part that is not texture, while the chroma planes are denoised
    if (isNoisy(luma)) {
        cv::Mat denoised;
        {
            const cv::Mat pilot = pilotOf(planes[0], luma, grid, lumaShown);
            denoised = wienerPass(planes[0], pilot, cv::Mat(), BlockNoise{lumaShown, luma.shape}, grid);
        }
        cv::Mat removed = planes[0];
        cv::subtract(removed, denoised, removed);
        texture = textureShare(removed, cellVariance(luma.levels, grid, stride, kMethodNoiseCell));
        cv::Mat kept;
        cv::multiply(removed, texture, kept);
        cv::add(denoised, kept, denoised);
        planes[0] = denoised;
        // The rest comes back by `back` once the chroma planes, which the denoised luma guides, are done.
        if (back > 0.0f)
            cv::subtract(removed, kept, lumaRest);
    }
    if (isNoisy(chroma)) {
        const BlotchLuma blotchGuide = blotchLuma(cellMeans(planes[0], kBlotchScale),
                                                  cellVariance(lumaShown, grid, stride, kBlotchScale));
        // Colour texture sits on luma texture; the share squared keeps the weak texture shares
        // of flat areas from bringing colour blotches back.
        if (!texture.empty())
            cv::multiply(texture, texture, texture);
        const float held = coarseNoiseExcess(noise.shapes[NoiseProfile::Chroma]);
        const cv::Mat flat = back > 0.0f && held > 0.0f ? cellsAtPixels(blotchGuide.flatness, planes[0].size(), kBlotchScale) : cv::Mat();
        // Noise coarser than white leaves blotches wider than the fine cells' window, smoothed
        // again on coarse cells. Luma's noise counts there as what a coarse cell's mean keeps of it
        // over what a fine cell's keeps, so luma must be as flat against its noise at both scales.
        const float coarseReach = coarseBlotchReach(noise.shapes[NoiseProfile::Chroma]);
        BlotchLuma coarseGuide;
        if (coarseReach > 0.0f) {
            const std::array<float, NoiseProfile::kCoefficients> &lumaShape = noise.shapes[NoiseProfile::Luma];
            const float lumaShare = float(cellNoiseShare(lumaShape, kCoarseBlotchScale)) / float(cellNoiseShare(lumaShape, kBlotchScale));
            coarseGuide = blotchLuma(cellMeans(planes[0], kCoarseBlotchScale),
                                     cellVariance(lumaShown, grid, stride, kCoarseBlotchScale) * lumaShare);
        }
        for (int c = 1; c < 3; ++c) {
            cv::Mat shown;
            cv::Mat noisy = planes[c];
            {
                const cv::Mat pilot = pilotOf(noisy, chroma, grid, shown);
                planes[c] = wienerPass(noisy, pilot, planes[0], BlockNoise{shown, chroma.shape}, grid);
            }
            smoothBlotches(planes[c], blotchGuide, cellVariance(shown, grid, stride, kBlotchScale), kBlotchScale);
            giveColourBack(planes[c], noisy, texture, flat, back, held);
            if (coarseReach > 0.0f)
                smoothBlotches(planes[c], coarseGuide, cellVariance(shown, grid, stride, kCoarseBlotchScale) * coarseReach,
                               kCoarseBlotchScale);
        }
    }
    texture.release();
    if (!lumaRest.empty())
        cv::scaleAdd(lumaRest, back, planes[0], planes[0]);

    cv::Mat out(planes[0].size(), CV_32FC3);
    for (int y = 0; y < out.rows; ++y) {
        const float *p0 = planes[0].ptr<float>(y), *p1 = planes[1].ptr<float>(y), *p2 = planes[2].ptr<float>(y);
        cv::Vec3f *dst = out.ptr<cv::Vec3f>(y);
        for (int x = 0; x < out.cols; ++x)
            dst[x] = fromOpponent(cv::Vec3f(p0[x], p1[x], p2[x]));
    }
    return out;
}

} // namespace filterworks
