#pragma once

#include <QColorTransform>

#include <opencv2/core.hpp>

// Transforms rows of a 16-bit three-channel matrix into another colour space, in place.
class ParallelColorSpaceTransform : public cv::ParallelLoopBody
{
public:
    ParallelColorSpaceTransform(cv::Mat *matrix, const QColorTransform &transform);
    void operator()(const cv::Range &rows) const override;

private:
    cv::Mat *m_matrix;
    QColorTransform m_transform;
};
