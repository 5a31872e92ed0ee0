/*
 * Checks the brush arithmetic in VMathUtils: the slider-like value to pixel size mapping, the
 * rectangle a stamp covers, and squared distance. The first two run from case tables, where each
 * row becomes a separately named test. The bounds tables build on the size mapping, so a change to
 * that mapping also shifts the expected rectangles.
 */
#include <pixkit/vmathutils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct BrushSizeCase
{
    // Becomes part of the test name, so it must be unique within its table and use only letters,
    // digits and underscores.
    const char *name;
    float value;
    QSize image;
    int expected;
};

// The expected sizes fit a base of the longer side / 32 in whole pixels, here 6400 / 32 = 200. Up
// to 50 the size rises linearly from 0 at 0.5, so 25 gives 24.5 / 49.5 * 200 = 98.99, rounded to
// 99. Above 50 it climbs to four bases, so 75 lands midway between 200 and 800.
const BrushSizeCase kBrushSizeCases[] = {
    {"fifty_is_base", 50.0f, {6400, 4000}, 200},
    {"hundred_is_four_bases", 100.0f, {6400, 4000}, 800},
    {"seventy_five", 75.0f, {6400, 4000}, 500},
    {"half_is_zero", 0.5f, {6400, 4000}, 0},
    {"twenty_five", 25.0f, {6400, 4000}, 99},
    {"portrait_uses_longer_side", 50.0f, {4000, 6400}, 200},
    {"just_below_fifty_is_base", 49.99f, {6400, 4000}, 200},
    {"forty_nine", 49.0f, {6400, 4000}, 196},
    {"tiny_image_has_no_brush", 100.0f, {31, 20}, 0},
    {"below_half_is_clamped", 0.0f, {6400, 4000}, 0},
    {"negative_is_clamped", -20.0f, {6400, 4000}, 0},
    {"nan_is_no_brush", std::numeric_limits<float>::quiet_NaN(), {6400, 4000}, 0},
};

class BrushSize : public ::testing::TestWithParam<BrushSizeCase> {};

TEST_P(BrushSize, MapsTheValueToPixels)
{
    const BrushSizeCase &c = GetParam();
    EXPECT_EQ(VMathUtils::mapBrushSize(c.value, c.image), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrushSize, ::testing::ValuesIn(kBrushSizeCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct BoundsCase
{
    const char *name;
    QPoint centre;
    float value;
    QSize image;
    // Both corners are inclusive: a reach of 14 around 100 spans 86 to 113, that is centre - reach
    // to centre + reach - 1. A default QRect means nothing is covered.
    QRect expected;
};

// On a 1000-pixel image value 16 gives brush size 10 (reach 14) and value 100 gives 124
// (d = 125, e = 125 + 2 = 127, reach 129).
const BoundsCase kBoundsCases[] = {
    {"size_ten_inside", {100, 100}, 16.0f, {1000, 1000}, QRect(QPoint(86, 86), QPoint(113, 113))},
    {"size_ten_clipped_top_left", {5, 5}, 16.0f, {1000, 1000}, QRect(QPoint(0, 0), QPoint(18, 18))},
    {"clipped_bottom_right", {995, 990}, 16.0f, {1000, 1000},
     QRect(QPoint(981, 976), QPoint(999, 999))},
    {"large_brush", {500, 500}, 100.0f, {1000, 1000}, QRect(QPoint(371, 371), QPoint(628, 628))},
    {"negative_x", {-1, 10}, 50.0f, {1000, 1000}, QRect()},
    {"negative_y", {10, -1}, 50.0f, {1000, 1000}, QRect()},
    {"value_zero", {10, 10}, 0.0f, {1000, 1000}, QRect()},
    {"empty_image", {10, 10}, 50.0f, {0, 1000}, QRect()},
    {"negative_value_is_smallest_stamp", {100, 100}, -5.0f, {6400, 4000},
     QRect(QPoint(96, 96), QPoint(103, 103))},
};

class StampBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(StampBounds, CoverTheStampInsideTheImage)
{
    const BoundsCase &c = GetParam();
    EXPECT_EQ(VMathUtils::getBounds(c.centre, c.value, c.image), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StampBounds, ::testing::ValuesIn(kBoundsCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BrushReach, GrowsWithTheLogOfLargeBrushes)
{
    // Brush size 100 on a 3200-pixel image (value 50): e = 101 + floor(log2 101) - 4 = 103.
    ASSERT_EQ(VMathUtils::mapBrushSize(50.0f, {3200, 3200}), 100);
    // The reach is e + 2 = 105, giving columns 895 to 1104, far enough from the edges that
    // clipping plays no part.
    const QRect bounds = VMathUtils::getBounds({1000, 1000}, 50.0f, {3200, 3200});
    EXPECT_EQ(bounds.left(), 1000 - 105);
    EXPECT_EQ(bounds.right(), 1000 + 105 - 1);
}

TEST(Distance, IsSquared)
{
    EXPECT_FLOAT_EQ(VMathUtils::calcDistanceSquared({3, 4}, {0, 0}), 25.0f);
    // The differences are -3 and 4, so a negative offset must square to the same 25.
    EXPECT_FLOAT_EQ(VMathUtils::calcDistanceSquared({-2, 7}, {1, 3}), 25.0f);
    EXPECT_FLOAT_EQ(VMathUtils::calcDistanceSquared({5, 5}, {5, 5}), 0.0f);
}

} // namespace
