/*
 * Computes the 8x8 DCT and its inverse in a four-lane and an AVX eight-lane version that share one
 * basis table. Going forward, eight pixel rows become a strip of vertical coefficients, and blocks
 * are then read from it at any column, so overlapping blocks share the vertical work. Going back,
 * weighted blocks are added into a strip, which is added into the plane once its last block is in.
 * The inverse calls accumulate, so the caller zeroes strip and plane first and divides by the
 * summed weights itself.
 */
#include "blocktransforms.h"

#include <opencv2/core/hal/intrin.hpp>

#include <cmath>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// The target attribute and the CPU check below are GCC and Clang extensions; other builds run on
// four lanes.
#define FILTERWORKS_EIGHT_LANES 1
#endif

// Both lane widths make each output with the same operations in the same order: a multiply, then an
// add onto the running sum, never a fused multiply-add (cv::v_fma is a multiply and an add without
// FMA in OpenCV's baseline).

namespace filterworks {

namespace {

// The horizontal transforms rely on this being 8: a block row fills exactly two 4-lane registers
// or one 8-lane register.
constexpr int N = kBlockSide;

// Orthonormal DCT-II basis: c[k][n], and its transpose t[n][k].
struct Basis {
    float c[N][N];
    float t[N][N];
    Basis()
    {
        for (int k = 0; k < N; ++k) {
            // These scales give every basis row unit length, so the transpose is the inverse. A
            // flat block of 0.5 gives 8 * 0.3536 * 0.5 = 1.414 after the vertical step and 8 *
            // 0.3536 * 1.414 = 4 as its mean coefficient.
            const double a = k == 0 ? std::sqrt(1.0 / N) : std::sqrt(2.0 / N);
            for (int n = 0; n < N; ++n) {
                c[k][n] = float(a * std::cos(CV_PI * (2 * n + 1) * k / (2.0 * N)));
                t[n][k] = c[k][n];
            }
        }
    }
};
const Basis kBasis;

// to[x] = from + sum_i weights[i] rows[i][x], where `from` is 0 or to[x] itself (`add`): one pass
// over the N rows.
using WeightedRows = void (*)(const float *const rows[N], const float weights[N], float *to, int width, bool add);

// WeightedRows of the columns from `x` on, one at a time.
void weightedColumns(const float *const rows[N], const float weights[N], float *to, int x, int width, bool add)
{
    for (; x < width; ++x) {
        float s = add ? to[x] : 0.0f;
        for (int i = 0; i < N; ++i)
            s += weights[i] * rows[i][x];
        to[x] = s;
    }
}

// Overwrites the strip, which must already hold N * width floats; rows row0 to row0 + 7 must lie
// in the plane.
template<WeightedRows weightedRows>
void verticalForward(const cv::Mat &plane, int row0, std::vector<float> &strip)
{
    const int width = plane.cols;
    const float *rows[N];
    for (int n = 0; n < N; ++n)
        rows[n] = plane.ptr<float>(row0 + n);
    for (int k = 0; k < N; ++k)
        weightedRows(rows, kBasis.c[k], strip.data() + k * width, width, false);
}

// Pixel row n needs c[k][n] for every k, which is row n of the transpose. Adding lets block rows
// that overlap build up in `sum`.
template<WeightedRows weightedRows>
void verticalInverseAdd(const std::vector<float> &strip, int row0, cv::Mat &sum)
{
    const int width = sum.cols;
    const float *rows[N];
    for (int k = 0; k < N; ++k)
        rows[k] = strip.data() + k * width;
    for (int n = 0; n < N; ++n)
        weightedRows(rows, kBasis.t[n], sum.ptr<float>(row0 + n), width, true);
}

void weightedRowsFour(const float *const rows[N], const float weights[N], float *to, int width, bool add)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        cv::v_float32x4 s = add ? cv::v_load(to + x) : cv::v_setzero_f32();
        for (int i = 0; i < N; ++i)
            s = cv::v_fma(cv::v_setall_f32(weights[i]), cv::v_load(rows[i] + x), s);
        cv::v_store(to + x, s);
    }
    // Takes the columns left over: at width 21 the loop above stops at x = 20 and one column
    // remains, while eight lanes stop at 16 and leave five.
    weightedColumns(rows, weights, to, x, width, add);
}

// Each output row of a block is a sum of basis rows, kept in two 4-lane registers.
void horizontalForwardFour(const std::vector<float> &strip, int width, int x, Block &out)
{
    for (int k = 0; k < N; ++k) {
        const float *row = strip.data() + k * width + x;
        cv::v_float32x4 low = cv::v_setzero_f32(), high = cv::v_setzero_f32();
        // t[m] holds pixel m's factor for all eight frequencies side by side, so each pixel is
        // spread over a whole output row and no sum across lanes is needed. The block must fit: x
        // + 8 <= width.
        for (int m = 0; m < N; ++m) {
            const cv::v_float32x4 v = cv::v_setall_f32(row[m]);
            low = cv::v_fma(cv::v_load(kBasis.t[m]), v, low);
            high = cv::v_fma(cv::v_load(kBasis.t[m] + 4), v, high);
        }
        cv::v_store(out.data() + k * N, low);
        cv::v_store(out.data() + k * N + 4, high);
    }
}

void horizontalInverseAddFour(const Block &coeffs, float weight, int width, int x, std::vector<float> &strip)
{
    for (int k = 0; k < N; ++k) {
        float *row = strip.data() + k * width + x;
        cv::v_float32x4 low = cv::v_setzero_f32(), high = cv::v_setzero_f32();
        for (int l = 0; l < N; ++l) {
            const cv::v_float32x4 v = cv::v_setall_f32(coeffs[k * N + l]);
            low = cv::v_fma(cv::v_load(kBasis.c[l]), v, low);
            high = cv::v_fma(cv::v_load(kBasis.c[l] + 4), v, high);
        }
        // The weight multiplies the finished sum; applying it to the coefficients first would
        // round differently from the eight-lane version.
        const cv::v_float32x4 w = cv::v_setall_f32(weight);
        cv::v_store(row, cv::v_fma(low, w, cv::v_load(row)));
        cv::v_store(row + 4, cv::v_fma(high, w, cv::v_load(row + 4)));
    }
}

#ifdef FILTERWORKS_EIGHT_LANES

// Only this function is compiled for AVX, so it may be called only after the CPU check in
// eightLaneTransforms().
__attribute__((target("avx"))) void weightedRowsEight(const float *const rows[N], const float weights[N], float *to,
                                                      int width, bool add)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256 s = add ? _mm256_loadu_ps(to + x) : _mm256_setzero_ps();
        for (int i = 0; i < N; ++i)
            s = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(weights[i]), _mm256_loadu_ps(rows[i] + x)), s);
        _mm256_storeu_ps(to + x, s);
    }
    weightedColumns(rows, weights, to, x, width, add);
}

// Each output row of a block is a sum of basis rows, kept in one 8-lane register.
__attribute__((target("avx"))) void horizontalForwardEight(const std::vector<float> &strip, int width, int x, Block &out)
{
    for (int k = 0; k < N; ++k) {
        const float *row = strip.data() + k * width + x;
        __m256 s = _mm256_setzero_ps();
        for (int m = 0; m < N; ++m)
            s = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(kBasis.t[m]), _mm256_set1_ps(row[m])), s);
        _mm256_storeu_ps(out.data() + k * N, s);
    }
}

__attribute__((target("avx"))) void horizontalInverseAddEight(const Block &coeffs, float weight, int width, int x,
                                                              std::vector<float> &strip)
{
    const __m256 w = _mm256_set1_ps(weight);
    for (int k = 0; k < N; ++k) {
        float *row = strip.data() + k * width + x;
        __m256 s = _mm256_setzero_ps();
        for (int l = 0; l < N; ++l)
            s = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(kBasis.c[l]), _mm256_set1_ps(coeffs[k * N + l])), s);
        // Unaligned load and store, since a block may start at any column.
        _mm256_storeu_ps(row, _mm256_add_ps(_mm256_mul_ps(s, w), _mm256_loadu_ps(row)));
    }
}

#endif

} // namespace

const BlockTransforms &fourLaneTransforms()
{
    static const BlockTransforms transforms{verticalForward<weightedRowsFour>, horizontalForwardFour,
                                            horizontalInverseAddFour, verticalInverseAdd<weightedRowsFour>};
    return transforms;
}

// Also null where the build has no eight-lane code, so callers must test the result.
const BlockTransforms *eightLaneTransforms()
{
#ifdef FILTERWORKS_EIGHT_LANES
    static const BlockTransforms transforms{verticalForward<weightedRowsEight>, horizontalForwardEight,
                                            horizontalInverseAddEight, verticalInverseAdd<weightedRowsEight>};
    // Building the table only takes addresses; no AVX instruction runs until an entry is called.
    static const bool avx = __builtin_cpu_supports("avx");
    return avx ? &transforms : nullptr;
#else
    return nullptr;
#endif
}

const BlockTransforms &blockTransforms()
{
    // Chosen on the first call and then fixed, which keeps this cheap enough to call for every
    // block.
    static const BlockTransforms &widest = eightLaneTransforms() ? *eightLaneTransforms() : fourLaneTransforms();
    return widest;
}

} // namespace filterworks
