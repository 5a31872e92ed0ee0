/*
 * The tests feed small matrices and images with known pixel values through the CvUtils functions
 * and compare types, sizes, values and buffers. Tables drive the full-scale factors and the depth
 * conversion; single tests cover the QImage bridge in both directions, alpha splitting and
 * merging, the noise and similarity measures and the BMP writer. Where log texts are checked, a
 * MessageCapture is created before the call under test. Some tests let the source object go out of
 * scope before they read the result, which shows that the result keeps the pixels alive.
 */
#include <pixkit/cvimage.h>

#include "casenames.h"
#include "messagecapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <limits>

namespace {

struct FactorCase {
    const char *name;
    int depth;
    float factor;
    bool warns;
};

// Integer depths up to 16 bits use their largest value and float depths use 1. CV_32S and the
// values 8, 9 and -1 are expected to fall back to 1 with a warning.
const FactorCase kFactorCases[] = {
    {"u8", CV_8U, 255.0f, false},   {"s8", CV_8S, 127.0f, false},   {"u16", CV_16U, 65535.0f, false},
    {"s16", CV_16S, 32767.0f, false}, {"s32", CV_32S, 1.0f, true},  {"f32", CV_32F, 1.0f, false},
    {"f64", CV_64F, 1.0f, false},   {"f16", CV_16F, 1.0f, false},   {"eight", 8, 1.0f, true},
    {"nine", 9, 1.0f, true},        {"minus_one", -1, 1.0f, true},
};

class ConversionFactor : public ::testing::TestWithParam<FactorCase> {};

TEST_P(ConversionFactor, FullScalePerDepth)
{
    const FactorCase &c = GetParam();
    MessageCapture log;
    EXPECT_EQ(CvUtils::impl::getConversionFactor(c.depth), c.factor);
    // Comparing with the flag also proves that the accepted depths stay silent.
    EXPECT_EQ(log.contains("Invalid conversion depth given:"), c.warns);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionFactor, ::testing::ValuesIn(kFactorCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ConvertCase {
    const char *name;
    int type;
    double in;
    int depth;
    double out;
};

// The expected value is in / full scale of the source * full scale of the target: 1 / 255 * 65535
// = 257, 51 / 255 = 0.2 and -1.0 * 127 = -127. The float 1.5 would pass 65535 and is held there.
const ConvertCase kConvertCases[] = {
    {"u8_to_u16", CV_8UC3, 255, CV_16U, 65535},
    {"u8_one_to_u16", CV_8UC3, 1, CV_16U, 257},
    {"u8_to_f32", CV_8UC3, 51, CV_32F, 0.2},
    {"u16_to_f32", CV_16UC1, 65535, CV_32F, 1.0},
    {"f32_to_u16_saturates", CV_32FC3, 1.5, CV_16U, 65535},
    {"s8_to_f32", CV_8SC1, 127, CV_32F, 1.0},
    {"f32_to_s8", CV_32FC1, -1.0, CV_8S, -127},
};

class Convert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Convert, ScalesBetweenFullScales)
{
    const ConvertCase &c = GetParam();
    const cv::Mat in(3, 4, c.type, cv::Scalar::all(c.in));
    const cv::Mat out = CvUtils::convert(in, c.depth);
    ASSERT_EQ(out.type(), CV_MAKETYPE(c.depth, in.channels()));
    double lo = 0, hi = 0;
    // minMaxLoc takes one channel only, so reshape(1) lays the channels side by side. If minimum
    // and maximum both match, so does each element between them.
    cv::minMaxLoc(out.reshape(1), &lo, &hi);
    EXPECT_NEAR(lo, c.out, 1e-6);
    EXPECT_NEAR(hi, c.out, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, Convert, ::testing::ValuesIn(kConvertCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Convert, SameTypeReturnsSharedMatrix)
{
    const cv::Mat in(3, 3, CV_16UC1, cv::Scalar(7));
    MessageCapture log;
    const cv::Mat out = CvUtils::convert(in, CV_16U);
    // Equal data pointers show that no pixels were copied.
    EXPECT_EQ(out.data, in.data);
    EXPECT_TRUE(log.contains("Ignoring attempt to convert mat to same type"));
}

TEST(MatToQImage, OpaqueAlphaAndImageOutlivesMatrix)
{
    QImage image;
    {
        cv::Mat colour(2, 4, CV_32FC3, cv::Scalar(0.25, 0.5, 0.75));
        cv::Mat alpha;
        MessageCapture log;
        image = CvUtils::matToQImage(colour, alpha);
        // Exactly two messages in this order: the empty alpha is reported first, then the timing.
        ASSERT_EQ(log.messages().size(), 2);
        EXPECT_TRUE(log.messages()[0].contains("No alpha mat needed"));
        EXPECT_TRUE(log.messages()[1].startsWith("[Benchmark] Time to convert mat to 4 channel:"));
    }
    ASSERT_EQ(image.size(), QSize(4, 2));
    ASSERT_EQ(image.format(), QImage::Format_RGBA32FPx4);
    // Row 1, pixel 3 is the last pixel of the 4 x 2 image; each pixel takes four floats. It is
    // read after both matrices are gone.
    const auto *px = reinterpret_cast<const float *>(image.constScanLine(1)) + 3 * 4;
    EXPECT_FLOAT_EQ(px[0], 0.25f);
    EXPECT_FLOAT_EQ(px[2], 0.75f);
    EXPECT_FLOAT_EQ(px[3], 1.0f);
}

TEST(MatToQImage, SmallAlphaIsResizedInPlace)
{
    const cv::Mat colour(2, 4, CV_32FC3, cv::Scalar::all(0.5));
    // cv::Mat takes rows first, cv::Size and QSize take width first. This alpha is 2 wide and 1
    // high, and the call replaces the caller's matrix with one of 4 x 2.
    cv::Mat alpha(1, 2, CV_32FC1, cv::Scalar(0.25));
    MessageCapture log;
    const QImage image = CvUtils::matToQImage(colour, alpha);
    EXPECT_TRUE(log.contains("Alpha mat is different size, using generic upscaling to make it merge."));
    EXPECT_EQ(alpha.size(), cv::Size(4, 2));
    EXPECT_FLOAT_EQ(reinterpret_cast<const float *>(image.constScanLine(1))[3], 0.25f);
}

TEST(MatToQImage, RefusesLayoutsItCannotHold)
{
    MessageCapture log;
    cv::Mat noAlpha;
    // The two-matrix form wants float colour and float alpha, while the format form wants a matrix
    // that matches the format. The last line is the counter-check: four 8-bit channels do fit
    // RGBA8888.
    EXPECT_TRUE(CvUtils::matToQImage(cv::Mat(2, 2, CV_8UC3), noAlpha).isNull());
    cv::Mat wrongAlpha(2, 2, CV_8UC1);
    EXPECT_TRUE(CvUtils::matToQImage(cv::Mat(2, 2, CV_32FC3), wrongAlpha).isNull());
    EXPECT_TRUE(CvUtils::matToQImage(cv::Mat(2, 2, CV_8UC3), QImage::Format_RGBA8888).isNull());
    EXPECT_TRUE(CvUtils::matToQImage(cv::Mat(), QImage::Format_RGBA8888).isNull());
    EXPECT_FALSE(CvUtils::matToQImage(cv::Mat(2, 2, CV_8UC4), QImage::Format_RGBA8888).isNull());
}

TEST(MatToQImage, FormatWrapSharesPixelsAndKeepsThemAlive)
{
    QImage image;
    uchar *data = nullptr;
    {
        cv::Mat m(3, 5, CV_8UC4, cv::Scalar(1, 2, 3, 4));
        data = m.data;
        image = CvUtils::matToQImage(m, QImage::Format_RGBA8888);
    }
    // The same address means the image wraps the matrix buffer. The matrix has left its scope, so
    // reading the pixel also needs the image to hold a reference to that buffer.
    EXPECT_EQ(image.constBits(), data);
    EXPECT_EQ(image.pixelColor(4, 2), QColor(1, 2, 3, 4));
}

// Red grows with x and green with y, by 0.1 per pixel, while blue and alpha are constant. A swap
// of axes or channels therefore shows up in a single pixel.
QImage floatImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA32FPx4);
    for (int y = 0; y < h; ++y) {
        auto *px = reinterpret_cast<float *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            px[4 * x] = x * 0.1f;
            px[4 * x + 1] = y * 0.1f;
            px[4 * x + 2] = 0.5f;
            px[4 * x + 3] = 0.75f;
        }
    }
    return image;
}

TEST(QImageToMat, SplitsFloatImage)
{
    QImage image = floatImage(3, 3);
    cv::Mat colour, alpha;
    ASSERT_TRUE(CvUtils::qimageToMat(image, colour, alpha));
    EXPECT_EQ(colour.type(), CV_32FC3);
    EXPECT_EQ(colour.size(), cv::Size(3, 3));
    EXPECT_EQ(alpha.type(), CV_32FC1);
    // at() takes the row first: column 1 gives red 1 * 0.1, whereas swapped indices would give
    // 0.2.
    EXPECT_FLOAT_EQ(colour.at<cv::Vec3f>(2, 1)[0], 0.1f);
    EXPECT_FLOAT_EQ(alpha.at<float>(2, 1), 0.75f);
}

TEST(QImageToMat, NullAndWrongLayoutsAreRefused)
{
    QImage null;
    cv::Mat colour(1, 1, CV_8UC1, cv::Scalar(3)), alpha;
    MessageCapture log;
    EXPECT_FALSE(CvUtils::qimageToMat(null, colour, alpha));
    EXPECT_TRUE(log.contains("Image is null, cannot convert to cv::Mat"));
    // A refused call must leave the caller's matrix as it was.
    EXPECT_EQ(colour.at<uchar>(0, 0), 3);
    EXPECT_TRUE(CvUtils::qimageToMat(null).empty());

    QImage eightBit(4, 4, QImage::Format_RGBA8888);
    EXPECT_TRUE(CvUtils::qimageToMat(eightBit).empty());
    EXPECT_FALSE(CvUtils::qimageToMat(eightBit, colour, alpha));
}

TEST(QImageToMat, ViewWritesIntoImageAndKeepsPixelsAlive)
{
    cv::Mat view;
    {
        QImage image = floatImage(4, 2);
        view = CvUtils::qimageToMat(image);
        ASSERT_EQ(view.type(), CV_32FC4);
        view.at<cv::Vec4f>(1, 1)[0] = 9.0f;
        // Float 4 of the row is the red of pixel 1. constScanLine does not detach the image, so it
        // reads the buffer the view has written to.
        EXPECT_FLOAT_EQ(reinterpret_cast<const float *>(image.constScanLine(1))[4], 9.0f);
    }
    // The image is gone; the view still holds its pixels.
    EXPECT_FLOAT_EQ(view.at<cv::Vec4f>(1, 1)[0], 9.0f);
    EXPECT_FLOAT_EQ(view.at<cv::Vec4f>(1, 3)[3], 0.75f);
    // The copy is a second reference to the same pixels, so they must survive the release of the
    // first.
    cv::Mat copy = view;
    view.release();
    EXPECT_FLOAT_EQ(copy.at<cv::Vec4f>(0, 2)[0], 0.2f);
}

TEST(SplitMerge, ThreeChannelSourceGetsOpaqueAlpha)
{
    struct Case { int type; double opaque; };
    for (const Case c : {Case{CV_8UC3, 255}, Case{CV_16UC3, 65535}, Case{CV_32FC3, 1.0}}) {
        const cv::Mat src(4, 3, c.type, cv::Scalar(1, 2, 3));
        cv::Mat colour, alpha;
        CvUtils::splitRgbAlpha(src, colour, alpha);
        EXPECT_EQ(cv::norm(colour, src, cv::NORM_INF), 0.0);
        double lo = 0;
        // For the integer depths opaque is the largest value of the type, so a minimum equal to it
        // covers the whole alpha plane.
        cv::minMaxLoc(alpha, &lo);
        EXPECT_EQ(lo, c.opaque);
        const cv::Mat merged = CvUtils::mergeRgbAlpha(colour, alpha);
        EXPECT_EQ(merged.channels(), 4);
    }
    MessageCapture log;
    // Alpha must agree with the colour in size and in depth; either mismatch gives an empty
    // matrix.
    EXPECT_TRUE(CvUtils::mergeRgbAlpha(cv::Mat(2, 2, CV_8UC3), cv::Mat(3, 3, CV_8UC1)).empty());
    EXPECT_TRUE(CvUtils::mergeRgbAlpha(cv::Mat(2, 2, CV_8UC3), cv::Mat(2, 2, CV_16UC1)).empty());
}

TEST(LumaNoise, LumaOrChromaDetail)
{
    cv::Mat grain(64, 64, CV_32FC3);
    cv::Mat chroma(64, 64, CV_32FC3);
    // The fixed seed gives the same noise on each run.
    cv::RNG rng(7);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float v = rng.uniform(0.3f, 0.7f);
            // Three equal channels vary in brightness only. The other image moves red and blue
            // against green, which is colour detail.
            grain.at<cv::Vec3f>(y, x) = cv::Vec3f(v, v, v);
            const float u = rng.uniform(-0.2f, 0.2f);
            chroma.at<cv::Vec3f>(y, x) = cv::Vec3f(0.5f + u, 0.5f - u, 0.5f + u);
        }
    }
    EXPECT_TRUE(CvUtils::isLumaNoise(grain));
    EXPECT_FALSE(CvUtils::isLumaNoise(chroma));
    // A flat image has no detail at all and does not count as luma noise; a single channel is
    // refused below.
    EXPECT_FALSE(CvUtils::isLumaNoise(cv::Mat(8, 8, CV_32FC3, cv::Scalar::all(0.5))));
    MessageCapture log;
    EXPECT_FALSE(CvUtils::isLumaNoise(cv::Mat(8, 8, CV_32FC1)));
}

TEST(Similarity, NormPerPixel)
{
    const cv::Mat a(10, 10, CV_32FC1, cv::Scalar(0.5));
    EXPECT_EQ(CvUtils::similarity(a, a), 1.0);
    const cv::Mat b(10, 10, CV_32FC1, cv::Scalar(0.6));
    EXPECT_NEAR(CvUtils::similarity(a, b), 1.0 - 1.0 / 100.0, 1e-6); // norm = sqrt(100 * 0.01) = 1
    // Three channels of two bytes make 6 bytes per pixel.
    EXPECT_EQ(CvUtils::memoryUsage(cv::Mat(10, 7, CV_16UC3)), 10u * 7u * 6u);
    MessageCapture log;
    EXPECT_EQ(CvUtils::similarity(a, cv::Mat(3, 3, CV_32FC1)), 0.0);
}

TEST(DebugWrite, OnlyLowerCaseBmp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const cv::Mat m(10, 20, CV_32FC3, cv::Scalar(0.2, 0.4, 0.6));
    // The suffix test is case-sensitive, so a.BMP is refused just like a.png, and no file may
    // appear.
    for (const char *name : {"a.png", "a.BMP"}) {
        MessageCapture log;
        CvUtils::imwrite(dir.filePath(name), m, cv::COLOR_RGB2BGR, 255.0f, 0.0f, 1.0f);
        EXPECT_TRUE(log.contains("Attempting to write an image format that is not supported:")) << name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name)));
    }
    // The last argument halves both sides, from 20 x 10 to 10 x 5. The values become 0.2 * 255 =
    // 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, and imread returns them blue first.
    CvUtils::imwrite(dir.filePath("a.bmp"), m, cv::COLOR_RGB2BGR, 255.0f, 0.0f, 0.5f);
    const cv::Mat back = cv::imread(dir.filePath("a.bmp").toStdString());
    ASSERT_EQ(back.size(), cv::Size(10, 5));
    EXPECT_EQ(back.at<cv::Vec3b>(2, 2), cv::Vec3b(153, 102, 51)); // BGR on disk
}

} // namespace
