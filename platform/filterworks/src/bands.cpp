#include "bands.h"

#include "filters.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>

namespace filterworks {

namespace {

int roundUp(int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

cv::Mat processInBands(const cv::Mat &source, int margin, int rowAlignment, const BandOperation &operation,
                       int depth)
{
    if (source.empty())
        return {};
    const int align = std::max(1, rowAlignment);
    margin = roundUp(std::max(0, margin), align);
    // Enough bands to keep every worker busy, tall enough that the margins stay a small overhead.
    const int workers = std::max(1, cv::getNumThreads());
    const int bandRows = roundUp(std::max({64, 4 * margin, source.rows / (2 * workers)}), align);
    const int bandCount = (source.rows + bandRows - 1) / bandRows;

    cv::Mat result(source.size(), CV_MAKETYPE(depth, 3));
    cv::parallel_for_(cv::Range(0, bandCount), [&](const cv::Range &range) {
        for (int band = range.start; band < range.end; ++band) {
            const int top = band * bandRows;
            const int bottom = std::min(source.rows, top + bandRows);
            const int from = std::max(0, top - margin);
            const int to = std::min(source.rows, bottom + margin);
            const cv::Mat processed = operation(toFloatRgb(source.rowRange(from, to)));
            CV_Assert(processed.type() == CV_32FC3 && processed.rows == to - from && processed.cols == source.cols);
            cv::Mat own = result.rowRange(top, bottom);
            fromFloatRgb(processed.rowRange(top - from, bottom - from), own);
        }
    });
    return result;
}

} // namespace filterworks
