// Regions of the displayed image mapped to the cells of the mosaic.
#include <bayerline/vrawdata.h>

#include "bayerlinelog.h"

#include <algorithm>

namespace {

// Halves rounding towards minus infinity, also for negative coordinates.
int halfDown(int v)
{
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

bool isOdd(int v)
{
    return (v & 1) != 0;
}

} // namespace

std::map<std::string, int> VRawData::calculate_bayerROImargin(const QRect &roi) const
{
    const int top = halfDown(roi.top());
    const int left = halfDown(roi.left());
    const int bottom = halfDown(roi.bottom());
    const int right = halfDown(roi.right());
    return {
        {"top", std::max(top, 0)},
        {"left", std::max(left, 0)},
        {"width", std::min(right - left + 1, bayer.cols)},
        {"height", std::min(bottom - top + 1, bayer.rows)},
        {"top_margin", isOdd(roi.top()) ? 1 : 0},
        {"left_margin", isOdd(roi.left()) ? 1 : 0},
        {"bottom_margin", isOdd(roi.bottom()) ? 0 : 1},
        {"right_margin", isOdd(roi.right()) ? 0 : 1},
    };
}

cv::Mat VRawData::getBayer_fromImageROI(const QRect &roi) const
{
    // A region above or left of the image would still count cells from row or column 0.
    if (roi.bottom() < 0 || roi.right() < 0)
        return {};
    std::map<std::string, int> m = calculate_bayerROImargin(roi);
    const int rowEnd = std::min(m["top"] + m["height"], bayer.rows);
    const int colEnd = std::min(m["left"] + m["width"], bayer.cols);
    // A region below or right of the cell image would give an inverted range.
    if (m["top"] >= rowEnd || m["left"] >= colEnd)
        return {};
    return bayer(cv::Range(m["top"], rowEnd), cv::Range(m["left"], colEnd));
}

cv::Mat VRawData::cropDemosaic_fromImageROI(const QRect &roi, cv::Mat &demosaic) const
{
    std::map<std::string, int> m = calculate_bayerROImargin(roi);
    const int rowEnd = demosaic.rows - m["bottom_margin"];
    const int colEnd = demosaic.cols - m["right_margin"];
    if (m["top_margin"] >= rowEnd || m["left_margin"] >= colEnd)
        return {};
    return demosaic(cv::Range(m["top_margin"], rowEnd), cv::Range(m["left_margin"], colEnd));
}

void VRawData::crop_bayerMargin(cv::Rect cells)
{
    const cv::Rect inside = cells & cv::Rect(0, 0, bayer.cols, bayer.rows);
    if (inside != cells) {
        qCWarning(lcBayerline) << "Cell rectangle" << cells.x << cells.y << cells.width << cells.height
                               << "reaches beyond the cell image of" << bayer.cols << "x" << bayer.rows;
    }
    bayer = inside.empty() ? cv::Mat() : bayer(inside);
}
