/*
 * Checks how a region given in image pixels maps to the cell image, where one cell spans 2 x 2
 * pixels. The tests build frames whose cells hold their own column and row, so a value read from a
 * result tells which source cell it came from. The margin table compares the complete map of cell
 * and margin values, while the other tests cut cells or demosaiced pixels and check size, content
 * and shared memory.
 */
#include "rawtestsupport.h"

#include <casenames.h>

#include <gtest/gtest.h>

using namespace rawtest;

namespace {

using Margins = std::map<std::string, int>;

// A parsed frame whose cell image is cols x rows cells, each holding its own coordinates.
std::unique_ptr<TestRawData> withCells(int cols, int rows)
{
    // The record is built once and handed to each parse; the cell image set below belongs to the
    // new frame alone.
    static const auto raw = bayerRecord(0x94949494);
    auto data = parsed(*raw);
    data->bayer = cv::Mat(rows, cols, CV_16UC4);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            data->bayer.at<cv::Vec4w>(y, x) = {uint16_t(x), uint16_t(y), 0, 0};
    return data;
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct MarginCase
{
    const char *name;
    QRect region;
    Margins expected;
};

// The first four values count cells, the last four count pixels. Pixels 1 to 100 touch cells 0 to
// 50, which is 51 cells over pixels 0 to 101, so each margin is 1.
Margins margins(int top, int left, int width, int height, int t, int b, int l, int r)
{
    return {{"top", top}, {"left", left}, {"width", width}, {"height", height},
            {"top_margin", t}, {"bottom_margin", b}, {"left_margin", l}, {"right_margin", r}};
}

// Cell image of 60 x 60 cells (a 120 x 120 image).
const MarginCase kMarginCases[] = {
    {"even_aligned", QRect(QPoint(0, 0), QPoint(99, 99)), margins(0, 0, 50, 50, 0, 0, 0, 0)},
    {"odd_aligned", QRect(QPoint(1, 1), QPoint(100, 100)), margins(0, 0, 51, 51, 1, 1, 1, 1)},
    {"negative_left", QRect(QPoint(-3, 0), QPoint(9, 9)), margins(0, 0, 7, 5, 0, 0, 1, 0)},
    {"past_the_right_edge", QRect(QPoint(100, 10), QPoint(299, 13)), margins(5, 50, 60, 2, 0, 0, 0, 0)},
    {"single_pixel", QRect(5, 6, 1, 1), margins(3, 2, 1, 1, 0, 1, 1, 0)},
};

class RegionMargins : public ::testing::TestWithParam<MarginCase> {};

// Comparing whole maps makes a missing or extra key fail too. A region from -3 to 9 counts 7
// cells, from pixel -4, while left is held at 0.
TEST_P(RegionMargins, CoverTheRegionWithWholeCells)
{
    const auto data = withCells(60, 60);
    EXPECT_EQ(data->calculate_bayerROImargin(GetParam().region), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Regions, RegionMargins, ::testing::ValuesIn(kMarginCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Both corner points belong to the region. Column 21 is the right half of cell 10 and column 30
// the left half of cell 15, so both outer cells are taken whole.
TEST(RegionCells, AreAViewOfTheCellsCoveringTheRegion)
{
    const auto data = withCells(60, 40);
    const cv::Mat cells = data->getBayer_fromImageROI(QRect(QPoint(21, 10), QPoint(30, 15)));
    ASSERT_EQ(cells.size(), cv::Size(6, 3)); // cells 10..15, 5..7
    EXPECT_EQ(cells.at<cv::Vec4w>(0, 0), cv::Vec4w(10, 5, 0, 0));
    EXPECT_EQ(cells.at<cv::Vec4w>(2, 5), cv::Vec4w(15, 7, 0, 0));
    EXPECT_EQ(cells.data, data->bayer.ptr(5, 10)); // shared, not copied
}

TEST(RegionCells, StopAtTheCellImageEdge)
{
    const auto data = withCells(60, 40);
    // The image is 120 x 80 pixels. The region starts in cell (50, 35), which leaves 10 columns
    // and 5 rows.
    const cv::Mat cells = data->getBayer_fromImageROI(QRect(QPoint(100, 70), QPoint(300, 300)));
    EXPECT_EQ(cells.size(), cv::Size(10, 5));
}

TEST(RegionCells, RegionOutsideTheImageGivesNothing)
{
    const auto data = withCells(60, 40);
    // To the right, below, and before the origin. Column 120 is the first past the 60 cells.
    for (const QRect &region : {QRect(QPoint(120, 0), QPoint(130, 10)), QRect(QPoint(0, 200), QPoint(9, 209)),
                                QRect(QPoint(-20, -20), QPoint(-3, -3))})
        EXPECT_TRUE(data->getBayer_fromImageROI(region).empty()) << region.x() << "," << region.y();
}

TEST(RegionDemosaic, CutsTheMarginsOff)
{
    const auto data = withCells(60, 60);
    // The size of 51 x 51 whole cells, as the odd region needs: one pixel goes on each side, so
    // pixel (1, 1) becomes (0, 0).
    cv::Mat demosaic(102, 102, CV_16UC3);
    for (int y = 0; y < demosaic.rows; ++y)
        for (int x = 0; x < demosaic.cols; ++x)
            demosaic.at<cv::Vec3w>(y, x) = {uint16_t(x), uint16_t(y), 0};
    const cv::Mat odd = data->cropDemosaic_fromImageROI(QRect(QPoint(1, 1), QPoint(100, 100)), demosaic);
    ASSERT_EQ(odd.size(), cv::Size(100, 100));
    EXPECT_EQ(odd.at<cv::Vec3w>(0, 0), cv::Vec3w(1, 1, 0));
    EXPECT_EQ(odd.at<cv::Vec3w>(99, 99), cv::Vec3w(100, 100, 0));

    cv::Mat even = demosaic(cv::Rect(0, 0, 100, 100));
    EXPECT_EQ(data->cropDemosaic_fromImageROI(QRect(QPoint(0, 0), QPoint(99, 99)), even).size(),
              cv::Size(100, 100));
    // Pixels 1 to 2 touch two cells each way, so 4 x 4 pixels would be needed before cutting.
    cv::Mat tiny(1, 1, CV_16UC3);
    EXPECT_TRUE(data->cropDemosaic_fromImageROI(QRect(QPoint(1, 1), QPoint(2, 2)), tiny).empty());
}

TEST(RegionCells, NarrowedCellImageIsMeasuredAfterwards)
{
    const auto data = withCells(60, 40);
    // The rectangle counts cells. Later regions start at the narrowed image: 100 pixels would take
    // 50 cells, but 20 columns are left.
    data->crop_bayerMargin(cv::Rect(10, 5, 20, 10));
    ASSERT_EQ(data->bayer.size(), cv::Size(20, 10));
    EXPECT_EQ(data->bayer.at<cv::Vec4w>(0, 0), cv::Vec4w(10, 5, 0, 0));
    EXPECT_EQ(data->calculate_bayerROImargin(QRect(0, 0, 100, 100)).at("width"), 20);
    EXPECT_EQ(data->getBayer_fromImageROI(QRect(0, 0, 100, 100)).size(), cv::Size(20, 10));

    // Relative to the 20 x 10 image, so columns 15 to 19 and rows 5 to 9 remain.
    data->crop_bayerMargin(cv::Rect(15, 5, 10, 10)); // partly outside: cut to what exists
    EXPECT_EQ(data->bayer.size(), cv::Size(5, 5));
}

} // namespace
