/*
 * Runs each pixel through the transform as opaque RGB and writes it back where it was. Rows do not
 * depend on each other, so threads can take separate row ranges without locking.
 */
#include "parallelcolorspacetransform.h"

#include <QRgba64>

ParallelColorSpaceTransform::ParallelColorSpaceTransform(cv::Mat *matrix, const QColorTransform &transform)
    : m_matrix(matrix), m_transform(transform)
{
}

void ParallelColorSpaceTransform::operator()(const cv::Range &rows) const
{
    const int cols = m_matrix->cols;
    for (int y = rows.start; y < rows.end; ++y) {
        auto *px = m_matrix->ptr<ushort>(y);
        for (int x = 0; x < cols; ++x, px += 3) {
            const QRgba64 out = m_transform.map(QRgba64::fromRgba64(px[0], px[1], px[2], 65535));
            px[0] = out.red();
            px[1] = out.green();
            px[2] = out.blue();
        }
    }
}
