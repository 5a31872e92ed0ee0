#include "rawtestsupport.h"

#include <casenames.h>
#include <messagecapture.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace rawtest;

namespace {

// The sRGB encoding of a linear value on the 0..1 scale, as 16-bit code.
double srgbCode(double linear)
{
    const double e = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return std::clamp(e, 0.0, 1.0) * 65535.0;
}

// A mosaic whose every position p of every cell holds values[p].
cv::Mat flatMosaic(cv::Size size, std::array<uint16_t, 4> values)
{
    cv::Mat m(size, CV_16UC1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            m.at<uint16_t>(y, x) = values[(y & 1) * 2 + (x & 1)];
    return m;
}

struct LayoutCase
{
    const char *name;
    uint32_t filters;
};

const LayoutCase kLayouts[] = {
    {"rggb", 0x94949494}, {"bggr", 0x16161616}, {"grbg", 0x61616161}, {"gbrg", 0x49494949},
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// A flat colour recorded through each Bayer phase develops into the same colour: the CFA is read
// right and the matching demosaicing is chosen.
TEST_P(Layouts, FlatColourDevelopsToItsSrgbCode)
{
    const std::array<double, 3> linear = {0.6, 0.3, 0.1}; // red, green, blue
    const auto raw = bayerRecord(GetParam().filters, 0, 65535);
    const auto data = parsed(*raw);
    std::array<uint16_t, 4> values;
    for (int p = 0; p < 4; ++p) {
        const QChar letter = data->cfaPattern.at(p);
        const double v = letter == 'R' ? linear[0] : letter == 'G' ? linear[1] : linear[2];
        values[p] = uint16_t(std::lround(v * 65535));
    }
    cv::Mat mosaic = flatMosaic({16, 12}, values);
    MessageCapture log;
    const cv::Mat rgb = data->bayer2rgb(mosaic);
    ASSERT_EQ(rgb.type(), CV_16UC3);
    ASSERT_EQ(rgb.size(), cv::Size(16, 12));
    EXPECT_FALSE(log.contains("Naive demosaicing"));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rgb.at<cv::Vec3w>(6, 8)[c], srgbCode(linear[c]), 8.0) << "channel " << c; // 0.4167 exponent
    const cv::Vec4w cell = data->bayer.at<cv::Vec4w>(3, 4);
    EXPECT_NEAR(cell[0], linear[0] * 65535, 1);
    EXPECT_NEAR(cell[1], linear[1] * 65535, 1);
    EXPECT_NEAR(cell[2], linear[1] * 65535, 1);
    EXPECT_NEAR(cell[3], linear[2] * 65535, 1);
}

INSTANTIATE_TEST_SUITE_P(BayerPhases, Layouts, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Normalisation, MapsBlackToZeroAndWhiteToFullScaleInPlace)
{
    auto raw = bayerRecord(0x94949494, 100, 4100, {2.0f, 1.0f, 1.0f, 1.0f});
    const auto data = parsed(*raw); // red x2
    // Positions: R (x2), G, G, B. Samples: black, white, mid, below black.
    cv::Mat mosaic = flatMosaic({4, 2}, {2100, 4100, 2100, 50});
    mosaic.at<uint16_t>(0, 2) = 100;
    data->bayer2rgb(mosaic);
    EXPECT_EQ(mosaic.at<uint16_t>(0, 0), 65535); // (2100 - 100) / 4000 x 2 = 1
    EXPECT_EQ(mosaic.at<uint16_t>(0, 2), 0);     // at black
    EXPECT_EQ(mosaic.at<uint16_t>(0, 1), 65535); // at white
    EXPECT_EQ(mosaic.at<uint16_t>(1, 0), 32767); // half of full scale
    EXPECT_EQ(mosaic.at<uint16_t>(1, 1), 0);     // below black
}

TEST(Normalisation, WhiteEqualToBlackGivesClippedSamples)
{
    const auto data = parsed(*bayerRecord(0x94949494, 500, 500));
    cv::Mat mosaic = flatMosaic({4, 4}, {499, 500, 501, 65535});
    const cv::Mat rgb = data->bayer2rgb(mosaic);
    EXPECT_EQ(mosaic.at<uint16_t>(0, 0), 0);
    EXPECT_EQ(mosaic.at<uint16_t>(0, 1), 0);
    EXPECT_EQ(mosaic.at<uint16_t>(1, 0), 65535);
    EXPECT_EQ(mosaic.at<uint16_t>(1, 1), 65535);
    ASSERT_FALSE(rgb.empty());
}

TEST(Normalisation, OddMosaicLeavesItsLastRowAndColumn)
{
    const auto data = parsed(*bayerRecord(0x94949494, 0, 1000));
    cv::Mat mosaic(31, 41, CV_16UC1, cv::Scalar(500));
    const cv::Mat rgb = data->bayer2rgb(mosaic);
    EXPECT_EQ(rgb.size(), cv::Size(40, 30));
    EXPECT_EQ(data->bayer.size(), cv::Size(20, 15));
    EXPECT_EQ(data->bayer.type(), CV_16UC4);
    EXPECT_EQ(mosaic.at<uint16_t>(29, 39), 32767);
    EXPECT_EQ(mosaic.at<uint16_t>(30, 5), 500);
    EXPECT_EQ(mosaic.at<uint16_t>(5, 40), 500);
}

TEST(Normalisation, RejectsMosaicsThatAreNotSixteenBitSingleChannel)
{
    const auto data = parsed(*bayerRecord(0x94949494));
    for (const int type : {CV_8UC1, CV_16UC3, CV_32FC1}) {
        cv::Mat mosaic(8, 8, type, cv::Scalar::all(7));
        const cv::Mat before = mosaic.clone();
        MessageCapture log;
        EXPECT_TRUE(data->bayer2rgb(mosaic).empty());
        EXPECT_EQ(cv::norm(mosaic, before, cv::NORM_INF), 0.0);
        EXPECT_TRUE(data->bayer.empty());
        EXPECT_TRUE(log.contains("16-bit samples in one channel"));
    }
    MessageCapture log;
    EXPECT_TRUE(data->bayer2rgb(cv::Mat()).empty());
    EXPECT_TRUE(log.contains("Empty bayer data in the raw pipeline"));
}

TEST(Demosaic, UnknownLayoutTakesTheNaivePath)
{
    const auto data = parsed(*bayerRecord(0)); // RRRR
    cv::Mat mosaic(8, 10, CV_16UC1, cv::Scalar(65535));
    MessageCapture log;
    const cv::Mat rgb = data->bayer2rgb(mosaic);
    EXPECT_TRUE(log.contains("Naive demosaicing, should not be here"));
    EXPECT_EQ(rgb.size(), cv::Size(10, 8));
    EXPECT_EQ(rgb.at<cv::Vec3w>(3, 3)[0], 65535);
}

// Display position (u, v) of an image w x h (sensor orientation) shows sensor pixel (x, y).
cv::Point sensorPixel(int orientation, int u, int v, int w, int h)
{
    switch (orientation) {
    case 2: return {w - 1 - u, v};
    case 3: return {w - 1 - u, h - 1 - v};
    case 4: return {u, h - 1 - v};
    case 5: return {v, u};
    case 6: return {v, h - 1 - u};
    case 7: return {w - 1 - v, h - 1 - u};
    case 8: return {w - 1 - v, u};
    default: return {u, v};
    }
}

class CellOrientation : public ::testing::TestWithParam<int> {};

TEST_P(CellOrientation, CellImageIsTurnedUpright)
{
    const int orientation = GetParam();
    const auto data = parsed(*bayerRecord(0x94949494, 0, 65535), {{"EXIF:Orientation", orientation}});
    const cv::Size cells(5, 3);
    cv::Mat mosaic(cells.height * 2, cells.width * 2, CV_16UC1);
    for (int y = 0; y < mosaic.rows; ++y)
        for (int x = 0; x < mosaic.cols; ++x)
            mosaic.at<uint16_t>(y, x) = uint16_t(1000 * (y / 2) + 10 * (x / 2) + (y & 1) * 2 + (x & 1));
    data->bayer2rgb(mosaic);
    const cv::Mat &sensorCells = mosaic; // normalised in place
    const bool turned = orientation >= 5;
    ASSERT_EQ(data->bayer.size(), turned ? cv::Size(cells.height, cells.width) : cells);
    for (int v = 0; v < data->bayer.rows; ++v) {
        for (int u = 0; u < data->bayer.cols; ++u) {
            const cv::Point s = sensorPixel(orientation, u, v, cells.width, cells.height);
            const cv::Vec4w got = data->bayer.at<cv::Vec4w>(v, u);
            for (int p = 0; p < 4; ++p)
                ASSERT_EQ(got[p], sensorCells.at<uint16_t>(2 * s.y + p / 2, 2 * s.x + p % 2))
                    << "cell " << u << "," << v << " channel " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Exif, CellOrientation, ::testing::Range(0, 9));

struct Fixture
{
    std::unique_ptr<libraw_data_t> raw;
    std::unique_ptr<TestRawData> data;
};

Fixture withMatrix(const float (&m)[3][3], std::array<float, 4> camMul = {1, 1, 1, 0})
{
    Fixture f;
    f.raw = bayerRecord(0x94949494, 0, 65535, camMul);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            f.raw->color.rgb_cam[r][c] = m[r][c];
    f.data = parsed(*f.raw);
    return f;
}

const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float kCamera[3][3] = {{1.70f, -0.55f, -0.15f}, {-0.20f, 1.45f, -0.25f}, {0.02f, -0.42f, 1.40f}};
// Rows summing below 1 with positive mixing: the inverse overshoots white and undershoots primaries.
const float kDim[3][3] = {{0.6f, 0.2f, 0.0f}, {0.1f, 0.7f, 0.1f}, {0.0f, 0.2f, 0.6f}};

TEST(ColourConversion, IdentityEncodesTheSrgbCurve)
{
    const Fixture f = withMatrix(kIdentity);
    cv::Mat image(1, 4, CV_16UC3);
    image.at<cv::Vec3w>(0, 0) = {0, 0, 0};
    image.at<cv::Vec3w>(0, 1) = {65535, 65535, 65535};
    image.at<cv::Vec3w>(0, 2) = {100, 100, 100};
    image.at<cv::Vec3w>(0, 3) = {32768, 6554, 1};
    f.data->convertColor_raw2srgb(image);
    EXPECT_EQ(image.at<cv::Vec3w>(0, 0), cv::Vec3w(0, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3w>(0, 1), cv::Vec3w(65535, 65535, 65535));
    EXPECT_EQ(image.at<cv::Vec3w>(0, 2), cv::Vec3w(1292, 1292, 1292));
    const cv::Vec3w mixed = image.at<cv::Vec3w>(0, 3);
    EXPECT_NEAR(mixed[0], srgbCode(32768 / 65535.0), 8); // the curve's 0.4167 exponent
    EXPECT_NEAR(mixed[1], srgbCode(6554 / 65535.0), 8);
    EXPECT_EQ(mixed[2], 12);
}

TEST(ColourConversion, WrongTypesRaiseTheAssertion)
{
    const Fixture f = withMatrix(kIdentity);
    for (const int type : {CV_16UC4, CV_8UC3}) {
        cv::Mat image(2, 2, type, cv::Scalar::all(1));
        try {
            f.data->convertColor_raw2srgb(image);
            ADD_FAILURE() << "no exception";
        } catch (const cv::Exception &e) {
            EXPECT_EQ(e.code, cv::Error::StsAssert);
            EXPECT_NE(std::string(e.what()).find("demosaic.type() == CV_16UC3"), std::string::npos);
            EXPECT_EQ(e.func, "convertColor_raw2srgb");
        }
        try {
            f.data->convertColor_srgb2raw(image);
            ADD_FAILURE() << "no exception";
        } catch (const cv::Exception &e) {
            EXPECT_NE(std::string(e.what()).find("srgbImage.type() == CV_16UC3"), std::string::npos);
        }
    }
}

TEST(ColourConversion, RawToSrgbAndBackRoundTrips)
{
    const Fixture f = withMatrix(kCamera);
    cv::Mat camera(16, 16, CV_16UC3);
    for (int y = 0; y < camera.rows; ++y)
        for (int x = 0; x < camera.cols; ++x)
            camera.at<cv::Vec3w>(y, x) = {uint16_t(20000 + 500 * x), uint16_t(20000 + 400 * y),
                                          uint16_t(20000 + 300 * (x + y))};
    cv::Mat srgb = camera.clone();
    f.data->convertColor_raw2srgb(srgb);
    EXPECT_GT(cv::norm(srgb, camera, cv::NORM_INF), 1000.0);
    const cv::Mat back = f.data->convertColor_srgb2raw(srgb);
    ASSERT_EQ(back.type(), CV_16UC3);
    // Quantisation of the sRGB codes and of the linear values costs a few codes.
    EXPECT_LE(cv::norm(back, camera, cv::NORM_INF), 40.0);
}

TEST(ColourConversion, SrgbToRawSaturatesOutOfRangeResults)
{
    const Fixture f = withMatrix(kDim);
    cv::Mat srgb(1, 2, CV_16UC3);
    srgb.at<cv::Vec3w>(0, 0) = {65535, 0, 0};         // negative green
    srgb.at<cv::Vec3w>(0, 1) = {65535, 65535, 65535}; // above full scale
    const cv::Mat raw = f.data->convertColor_srgb2raw(srgb);
    EXPECT_EQ(raw.at<cv::Vec3w>(0, 0)[1], 0);
    EXPECT_EQ(raw.at<cv::Vec3w>(0, 1), cv::Vec3w(65535, 65535, 65535));
    cv::Mat inverse;
    cv::invert(f.data->camera2sRGB, inverse, cv::DECOMP_LU);
    for (int x = 0; x < 2; ++x) {
        const cv::Vec3w in = srgb.at<cv::Vec3w>(0, x);
        for (int r = 0; r < 3; ++r) {
            double exact = 0;
            for (int c = 0; c < 3; ++c)
                exact += inverse.at<float>(r, c) * (in[c] ? 65535.0 : 0.0);
            EXPECT_NEAR(raw.at<cv::Vec3w>(0, x)[r], std::clamp(exact, 0.0, 65535.0), 1.0) << x << " " << r;
        }
    }
}

TEST(WhiteBalanceUndo, ScalesRedAndBlueByTheNeutral)
{
    const Fixture f = withMatrix(kIdentity, {2.0f, 1.0f, 1.25f, 0}); // neutral (0.5, 1, 0.8)
    cv::Mat image(2, 3, CV_16UC3, cv::Scalar(40000, 30000, 20000));
    const cv::Mat out = f.data->undoWhiteBalance(image);
    EXPECT_EQ(out.at<cv::Vec3w>(1, 2), cv::Vec3w(20000, 30000, 16000));
    EXPECT_EQ(image.at<cv::Vec3w>(1, 2), cv::Vec3w(40000, 30000, 20000));
}

TEST(WhiteBalanceUndo, SaturatesInsteadOfWrapping)
{
    const Fixture f = withMatrix(kIdentity, {0.5f, 1.0f, 0.25f, 0}); // neutral (2, 1, 4)
    cv::Mat image(1, 1, CV_16UC3, cv::Scalar(40000, 30000, 20000));
    EXPECT_EQ(f.data->undoWhiteBalance(image).at<cv::Vec3w>(0, 0), cv::Vec3w(65535, 30000, 65535));
}

TEST(WhiteBalanceUndo, NeutralOfOneCopiesAndOutOfRangeShares)
{
    cv::Mat image(2, 2, CV_16UC3, cv::Scalar(100, 200, 300));
    {
        const Fixture f = withMatrix(kIdentity, {0, 0, 0, 0}); // neutral (1, 1, 1)
        const cv::Mat out = f.data->undoWhiteBalance(image);
        EXPECT_NE(out.data, image.data);
        EXPECT_EQ(cv::norm(out, image, cv::NORM_INF), 0.0);
    }
    {
        const Fixture f = withMatrix(kIdentity, {1e-6f, 1.0f, 1.0f, 0}); // red factor 1e6
        EXPECT_EQ(f.data->undoWhiteBalance(image).data, image.data);
    }
    const Fixture f = withMatrix(kIdentity);
    EXPECT_TRUE(f.data->undoWhiteBalance(cv::Mat(2, 2, CV_8UC3)).empty());
}

} // namespace
