#pragma once

#include <QColorSpace>
#include <QColorTransform>

#include <opencv2/core.hpp>

#include <array>
#include <memory>
#include <vector>

// Tables for transforming 16-bit RGB between two colour spaces with named primaries and parametric
// transfer curves: a lookup from code value to linear light per channel, the 3x3 matrix between
// the spaces, and the inverse curve of the target.
class ColorSpaceTables
{
public:
    // Empty when either space has primaries or curves that only QColorTransform knows.
    static std::unique_ptr<ColorSpaceTables> create(const QColorSpace &from, const QColorSpace &to);

    void transformRow(ushort *px, int cols) const;

private:
    struct Curve {
        double a = 1, b = 0, c = 0, d = 0, e = 0, f = 0, g = 1;
        double apply(double x) const;
    };

    std::vector<float> m_toLinear;      // 65536 entries: code value -> linear light
    std::array<float, 9> m_matrix {};   // row-major, source linear -> target linear
    std::vector<ushort> m_fromLinear;   // target code for linear light, indexed finely
    std::vector<float> m_thresholds;    // linear light where the target code steps up
    Curve m_target;
};

// Transforms rows of a 16-bit three-channel matrix into another colour space, in place.
class ParallelColorSpaceTransform : public cv::ParallelLoopBody
{
public:
    ParallelColorSpaceTransform(cv::Mat *matrix, const QColorTransform &transform,
                                const ColorSpaceTables *tables = nullptr);
    void operator()(const cv::Range &rows) const override;

private:
    cv::Mat *m_matrix;
    QColorTransform m_transform;
    const ColorSpaceTables *m_tables;
};
