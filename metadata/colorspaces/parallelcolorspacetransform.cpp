/*
 * Converts rows of 16-bit RGB pixels from one colour space to another, through tables when both
 * spaces have primaries and curves handled here, otherwise pixel by pixel through Qt. create()
 * samples the source curve for decoding, joins both spaces' matrices over a common D50 white, and
 * samples the target curve for encoding. transformRow() then takes each pixel through decode,
 * matrix and encode. The tables do not change after create() returns, so threads can share them
 * while each writes its own rows.
 */
#include "parallelcolorspacetransform.h"

#include <QPointF>
#include <QRgba64>

#include <algorithm>
#include <cmath>

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>; // row-major

Vec3 mul(const Mat3 &m, const Vec3 &v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// The product applies b first and a second, so chains read from right to left.
Mat3 mul(const Mat3 &a, const Mat3 &b)
{
    Mat3 r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

// Adjugate divided by the determinant. There is no check for a zero determinant, so m must be
// invertible, as it is when the three primaries do not lie on one line.
Mat3 inverse(const Mat3 &m)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
                       + m[2] * (m[3] * m[7] - m[4] * m[6]);
    const double inv = 1.0 / det;
    return {(m[4] * m[8] - m[5] * m[7]) * inv, (m[2] * m[7] - m[1] * m[8]) * inv, (m[1] * m[5] - m[2] * m[4]) * inv,
            (m[5] * m[6] - m[3] * m[8]) * inv, (m[0] * m[8] - m[2] * m[6]) * inv, (m[2] * m[3] - m[0] * m[5]) * inv,
            (m[3] * m[7] - m[4] * m[6]) * inv, (m[1] * m[6] - m[0] * m[7]) * inv, (m[0] * m[4] - m[1] * m[3]) * inv};
}

// XYZ of a chromaticity scaled to Y = 1; y must not be zero. The D65 point (0.3127, 0.3290) gives
// about (0.9505, 1, 1.0891).
Vec3 fromXy(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

struct Primaries {
    QPointF red, green, blue, white;
};

// Leaves out untouched when it returns false.
bool primariesOf(QColorSpace::Primaries p, Primaries &out)
{
    const QPointF d65(0.3127, 0.3290);
    switch (p) {
    case QColorSpace::Primaries::SRgb:
        out = {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, d65};
        return true;
    case QColorSpace::Primaries::AdobeRgb:
        out = {{0.640, 0.330}, {0.210, 0.710}, {0.150, 0.060}, d65};
        return true;
    case QColorSpace::Primaries::DciP3D65:
        out = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, d65};
        return true;
    default:
        // ProPhoto's D50 white would need Qt's exact adaptation constants; it takes the per-pixel path.
        return false;
    }
}

// RGB to XYZ relative to D50, white adapted with the Bradford method.
Mat3 toXyzD50(const Primaries &p)
{
    const Vec3 r = fromXy(p.red.x(), p.red.y());
    const Vec3 g = fromXy(p.green.x(), p.green.y());
    const Vec3 b = fromXy(p.blue.x(), p.blue.y());
    Mat3 m = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    const Vec3 w = fromXy(p.white.x(), p.white.y());
    // Solves for the amount of each primary that makes RGB (1, 1, 1) land on the white point; the
    // loop then scales the columns by it.
    const Vec3 s = mul(inverse(m), w);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i * 3 + j] *= s[j];
    const Vec3 d50 = {0.96421, 1.0, 0.82519};
    const Mat3 bradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    const Vec3 src = mul(bradford, w);
    const Vec3 dst = mul(bradford, d50);
    const Mat3 scale = {dst[0] / src[0], 0, 0, 0, dst[1] / src[1], 0, 0, 0, dst[2] / src[2]};
    // From the right: RGB to XYZ, into Bradford cone space, scaling of source white to D50, and
    // back to XYZ.
    return mul(mul(mul(inverse(bradford), scale), bradford), m);
}

} // namespace

double ColorSpaceTables::Curve::apply(double x) const
{
    // Linear segment below d, power segment from d upwards. The default members give the identity
    // for x >= 0.
    return x < d ? c * x + f : std::pow(a * x + b, g) + e;
}

std::unique_ptr<ColorSpaceTables> ColorSpaceTables::create(const QColorSpace &from, const QColorSpace &to)
{
    const auto curveOf = [](const QColorSpace &space, Curve &curve) {
        switch (space.transferFunction()) {
        case QColorSpace::TransferFunction::Linear:
            curve = Curve();
            return true;
        case QColorSpace::TransferFunction::Gamma:
            curve = Curve();
            curve.g = space.gamma();
            return true;
        case QColorSpace::TransferFunction::SRgb:
            // Values follow the member order a, b, c, d, e, f, g. The segments meet at d: 0.04045
            // / 12.92 is about 0.00313, and so is the power branch there.
            curve = {1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045, 0.0, 0.0, 2.4};
            return true;
        case QColorSpace::TransferFunction::ProPhotoRgb:
            // Both segments give 1/512 at d = 1/32, so the curve has no jump.
            curve = {1.0, 0.0, 1.0 / 16.0, 16.0 / 512.0, 0.0, 0.0, 1.8};
            return true;
        default:
            return false;
        }
    };
    Primaries pFrom, pTo;
    Curve cFrom, cTo;
    if (!primariesOf(from.primaries(), pFrom) || !primariesOf(to.primaries(), pTo) || !curveOf(from, cFrom)
        || !curveOf(to, cTo))
        return nullptr;

    auto tables = std::unique_ptr<ColorSpaceTables>(new ColorSpaceTables);
    tables->m_target = cTo;
    tables->m_toLinear.resize(65536);
    for (int v = 0; v < 65536; ++v)
        tables->m_toLinear[v] = static_cast<float>(cFrom.apply(v / 65535.0));
    // Source linear to D50 XYZ, then D50 XYZ to target linear. Both matrices must refer to the
    // same white for the product to make sense.
    const Mat3 m = mul(inverse(toXyzD50(pTo)), toXyzD50(pFrom));
    for (int i = 0; i < 9; ++i)
        tables->m_matrix[i] = static_cast<float>(m[i]);

    // Code k + 1 starts where linear light reaches the curve at (k + 0.5) / 65535.
    tables->m_thresholds.resize(65535);
    for (int k = 0; k < 65535; ++k)
        tables->m_thresholds[k] = static_cast<float>(cTo.apply((k + 0.5) / 65535.0));
    // First candidate code per bucket of sqrt(linear light).
    tables->m_fromLinear.resize(65537);
    const auto &t = tables->m_thresholds;
    // The extra entry, 65536, serves linear light of exactly 1. Square-root spacing makes the
    // buckets narrowest near black.
    for (int bucket = 0; bucket <= 65536; ++bucket) {
        const double s = bucket / 65536.0;
        const float start = static_cast<float>(s * s);
        // Counts the thresholds below the bucket's start, at most 65535, which still fits a
        // ushort.
        tables->m_fromLinear[bucket] =
            static_cast<ushort>(std::lower_bound(t.begin(), t.end(), start) - t.begin());
    }
    return tables;
}

void ColorSpaceTables::transformRow(ushort *px, int cols) const
{
    const float *lin = m_toLinear.data();
    const float *t = m_thresholds.data();
    const ushort *start = m_fromLinear.data();
    const auto encode = [&](float l) -> ushort {
        // The matrix can give values outside the target's range; clamping clips them and keeps the
        // bucket index within the table.
        l = std::clamp(l, 0.0f, 1.0f);
        int code = start[static_cast<int>(std::sqrt(l) * 65536.0f)];
        // Steps up to the last code whose threshold l has reached; the bound keeps t[code] inside
        // its 65535 entries. With a linear target, l = 0.25 picks bucket 32768, whose start code
        // is 16384; the next threshold, 16384.5 / 65535, is above l, so 16384 stands.
        while (code < 65535 && t[code] <= l)
            ++code;
        return static_cast<ushort>(code);
    };
    const std::array<float, 9> &m = m_matrix;
    for (int x = 0; x < cols; ++x, px += 3) {
        // All three channels are read before any is written, because the row is overwritten in
        // place.
        const float r = lin[px[0]];
        const float g = lin[px[1]];
        const float b = lin[px[2]];
        px[0] = encode(m[0] * r + m[1] * g + m[2] * b);
        px[1] = encode(m[3] * r + m[4] * g + m[5] * b);
        px[2] = encode(m[6] * r + m[7] * g + m[8] * b);
    }
}

// Keeps the matrix and tables as plain pointers, so both must outlive this object.
ParallelColorSpaceTransform::ParallelColorSpaceTransform(cv::Mat *matrix, const QColorTransform &transform,
                                                         const ColorSpaceTables *tables)
    : m_matrix(matrix), m_transform(transform), m_tables(tables)
{
}

void ParallelColorSpaceTransform::operator()(const cv::Range &rows) const
{
    const int cols = m_matrix->cols;
    for (int y = rows.start; y < rows.end; ++y) {
        // Fetches each row by its own pointer, so padding between rows is skipped. The matrix must
        // hold three ushort channels.
        auto *px = m_matrix->ptr<ushort>(y);
        if (m_tables) {
            m_tables->transformRow(px, cols);
            continue;
        }
        for (int x = 0; x < cols; ++x, px += 3) {
            // Alpha is passed as fully opaque and dropped from the result.
            const QRgba64 out = m_transform.map(QRgba64::fromRgba64(px[0], px[1], px[2], 65535));
            px[0] = out.red();
            px[1] = out.green();
            px[2] = out.blue();
        }
    }
}
