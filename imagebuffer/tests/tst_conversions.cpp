/*
 * Tests how an ImageData record converts, turns and stores its pixels: depth, orientation, channel
 * order, colour space and writing to files. A test runs an operation on a small matrix or an image
 * file and compares the outcome with a reference obtained separately, such as fixed numbers or a
 * per-pixel Qt transform. A MessageCapture placed before a call catches what it logs, so refusals
 * are checked by their message as well as by the unchanged pixels.
 */
#include <pixbuffer/imagedata.h>

#include "casenames.h"
#include "messagecapture.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QColorTransform>
#include <QDir>
#include <QRgba64>
#include <QTemporaryDir>

#include <OpenImageIO/imageio.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Fills the matrix with random values below 200, a range that also fits unsigned 8-bit depths.
cv::Mat numbered(int rows, int cols, int type)
{
    cv::Mat m(rows, cols, type);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(200));
    return m;
}

// The largest absolute difference over all channels. cv::norm throws when size or type differ, so
// a result of 0 also proves the same layout.
double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    return cv::norm(a, b, cv::NORM_INF);
}

struct DepthCase {
    const char *name;
    int from;
    double in;
    int to;
    double out;
    double alphaIn;
    double alphaOut;
};

// Each depth's full range maps onto the other's. Going from 8 to 16 bits multiplies by 65535 / 255
// = 257, so 1 becomes 257. The way back divides and rounds: 128 / 257 is 0.498 and gives 0, while
// 0.5 x 255 = 127.5 gives 128. The alpha 32767.5 is rounded when the 16-bit matrix is filled,
// which the test's tolerance absorbs.
const DepthCase kDepthCases[] = {
    {"u8_to_u16", CV_8U, 255, CV_16U, 65535, 128, 128 * 257},
    {"u8_one_to_u16", CV_8U, 1, CV_16U, 257, 255, 65535},
    {"u16_to_u8", CV_16U, 65535, CV_8U, 255, 65535, 255},
    {"u16_small_to_u8", CV_16U, 128, CV_8U, 0, 0, 0},
    {"u16_to_f32", CV_16U, 65535, CV_32F, 1.0, 32767.5, 0.5},
    {"f32_to_u8", CV_32F, 0.5, CV_8U, 128, 1.0, 255},
    {"s8_to_f32", CV_8S, 127, CV_32F, 1.0, 127, 1.0},
};

class ImageDataDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ImageDataDepth, ColourAndAlphaScaleTogether)
{
    const DepthCase &c = GetParam();
    ImageData d(cv::Mat(4, 5, CV_MAKETYPE(c.from, 3), cv::Scalar::all(c.in)),
                cv::Mat(4, 5, CV_MAKETYPE(c.from, 1), cv::Scalar(c.alphaIn)));
    d.convert(c.to);
    ASSERT_EQ(d.mat().type(), CV_MAKETYPE(c.to, 3));
    ASSERT_EQ(d.alphaMat().type(), CV_MAKETYPE(c.to, 1));
    EXPECT_NEAR(cv::mean(d.mat())[0], c.out, 1e-3);
    EXPECT_NEAR(cv::mean(d.alphaMat())[0], c.alphaOut, 1e-3);
    // Merged matrix and writer keep working after the conversion.
    EXPECT_EQ(d.fullMat(false).type(), CV_MAKETYPE(c.to, 4));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageDataDepth, ::testing::ValuesIn(kDepthCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ImageDataDepth, SameTypeIsLeftAlone)
{
    const cv::Mat m = numbered(3, 3, CV_16UC3);
    ImageData d(m.clone());
    MessageCapture log;
    d.convert(CV_16U);
    EXPECT_TRUE(log.contains("Ignoring attempt to convert mat to same type"));
    EXPECT_EQ(maxDiff(d.mat(), m), 0.0);
}

// The factor is the depth's largest positive value, and 1 for floating point, where full intensity
// is 1.0. These depths must log nothing.
TEST(ImageDataDepth, ConversionFactors)
{
    const ImageData d;
    MessageCapture log;
    EXPECT_EQ(d.getConversionFactor(CV_8U), 255.0f);
    EXPECT_EQ(d.getConversionFactor(CV_8S), 127.0f);
    EXPECT_EQ(d.getConversionFactor(CV_16U), 65535.0f);
    EXPECT_EQ(d.getConversionFactor(CV_16S), 32767.0f);
    for (int depth : {CV_32F, CV_64F, CV_16F})
        EXPECT_EQ(d.getConversionFactor(depth), 1.0f);
    EXPECT_TRUE(log.messages().isEmpty());
    // A fresh capture per depth, so a message from an earlier round can't satisfy this one. CV_32S
    // is a real OpenCV depth but counts as invalid here, with 1 as the fallback factor.
    for (int depth : {CV_32S, 8, -1}) {
        MessageCapture invalid;
        EXPECT_EQ(d.getConversionFactor(depth), 1.0f);
        EXPECT_TRUE(invalid.contains("Invalid conversion depth given:")) << depth;
    }
}

// Orientation: every record region must still show the same pixels after the turn.
class ImageDataOrientation : public ::testing::TestWithParam<int> {};

// Turns the visible crop alone with the static rotate, then turns the whole record and compares
// the two. They agree only if the record moved its boundary and crop rectangles along with the
// pixels. The 14 x 9 matrix and the off-centre crops make swapped axes or mirrored offsets show
// up.
TEST_P(ImageDataOrientation, RegionsMoveWithThePixels)
{
    const int orientation = GetParam();
    const cv::Mat colour = numbered(9, 14, CV_8UC3);
    const cv::Mat alpha = numbered(9, 14, CV_8UC1);
    ImageData d(colour.clone(), alpha.clone());
    d.boundaryCrop(QRect(2, 1, 11, 7));
    d.crop(QRectF(0.2, 0.3, 0.5, 0.4));
    cv::Mat expected = d.mat().clone();
    cv::Mat expectedAlpha = d.alphaMat().clone();
    ImageData::rotate(orientation, expected);
    ImageData::rotate(orientation, expectedAlpha);

    // Created after the two reference turns, so the count of 2 covers just d.rotate, which has a
    // colour and an alpha matrix to turn.
    MessageCapture log;
    d.rotate(orientation);
    EXPECT_EQ(maxDiff(d.mat(), expected), 0.0);
    EXPECT_EQ(maxDiff(d.alphaMat(), expectedAlpha), 0.0);
    EXPECT_EQ(log.count("Orientation:"), 2);
    // Orientations 5 to 8 swap width and height, so the 11 x 7 boundary crop becomes 7 x 11.
    const bool turned = orientation >= 5 && orientation <= 8;
    EXPECT_EQ(d.fullSize(), turned ? QSize(7, 11) : QSize(11, 7));
    EXPECT_FALSE(log.contains("ROI out of bounds"));
}

// The range excludes its end and gives 1 to 9. The 9 lies outside the EXIF values 1 to 8 and must
// leave the pixels as they are.
INSTANTIATE_TEST_SUITE_P(Values, ImageDataOrientation, ::testing::Range(1, 10),
                         [](const auto &info) { return "orientation_" + std::to_string(info.param); });

// A clockwise quarter turn reads the left column from bottom to top as the first new row, so 1 2 3
// over 4 5 6 starts with 4 1.
TEST(ImageDataOrientationValues, SixTurnsClockwise)
{
    cv::Mat m = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    ImageData::rotate(6, m);
    const cv::Mat expected = (cv::Mat_<uchar>(3, 2) << 4, 1, 5, 2, 6, 3);
    EXPECT_EQ(maxDiff(m, expected), 0.0);

    MessageCapture log;
    cv::Mat same = expected.clone();
    ImageData::rotate(9, same);
    ImageData::rotate(1, same);
    EXPECT_EQ(log.count("Orientation: Invalid value"), 2);
    EXPECT_EQ(maxDiff(same, expected), 0.0);
}

// The camera files store one scene in all eight orientations; each must come out upright.
class CameraOrientation : public ::testing::TestWithParam<int> {};

// Tries all eight values on the stored file and requires its own value to give less than half the
// mean difference of the best other one. JPEG compression is lossy, so exact equality with the
// upright file can't be asked for.
TEST_P(CameraOrientation, StoredImageComesOutUpright)
{
    const QString folder = QStringLiteral(VARNEL_TESTDATA_DIR "/camera-jpeg/orientation/");
    const auto load = [&](int value) {
        // OpenCV would otherwise apply the file's orientation tag while loading and hand over an
        // already turned image.
        return cv::imread(QDir(folder).filePath(QStringLiteral("landscape_%1.jpg").arg(value)).toStdString(),
                          cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    };
    const cv::Mat upright = load(1);
    const cv::Mat stored = load(GetParam());
    ASSERT_FALSE(upright.empty());
    ASSERT_FALSE(stored.empty());
    // The file's own orientation must match the upright scene far better than any other one.
    double own = 0.0;
    double bestOther = 1e9;
    for (int value = 1; value <= 8; ++value) {
        ImageData d(stored.clone());
        d.rotate(value);
        if (d.mat().size() != upright.size())
            continue;
        cv::Mat diff;
        cv::absdiff(d.mat(), upright, diff);
        const double mean = cv::mean(diff)[0];
        if (value == GetParam()) {
            own = mean;
            EXPECT_EQ(d.fullSize(), QSize(upright.cols, upright.rows));
        } else {
            bestOther = std::min(bestOther, mean);
        }
    }
    EXPECT_LT(own * 2.0, bestOther);
}

INSTANTIATE_TEST_SUITE_P(Files, CameraOrientation, ::testing::Range(1, 9),
                         [](const auto &info) { return "landscape_" + std::to_string(info.param); });

// An empty record must pass through and stay empty. A code that does not fit the channel count
// must be logged and leave the three channels in place.
TEST(ImageDataColour, CvtColorLeavesEmptyRecordAndRefusesBadCodes)
{
    ImageData empty;
    empty.cvtColor(cv::COLOR_RGB2BGR);
    EXPECT_TRUE(empty.empty());

    const cv::Mat m = numbered(4, 4, CV_8UC3);
    ImageData d(m.clone());
    d.cvtColor(cv::COLOR_RGB2BGR);
    EXPECT_EQ(d.mat().at<cv::Vec3b>(1, 1)[0], m.at<cv::Vec3b>(1, 1)[2]);
    MessageCapture log;
    d.cvtColor(cv::COLOR_GRAY2RGB); // wants one channel
    EXPECT_EQ(d.mat().channels(), 3);
    EXPECT_FALSE(log.messages().isEmpty());
}

// The largest channel difference, in 16-bit steps, of a converted 16-bit RGB matrix to the
// per-pixel transform of its source.
int worstDifference(const cv::Mat &source, const cv::Mat &converted, const QColorTransform &t)
{
    int worst = 0;
    for (int y = 0; y < source.rows; ++y) {
        for (int x = 0; x < source.cols; ++x) {
            const cv::Vec3w in = source.at<cv::Vec3w>(y, x);
            const QRgba64 ref = t.map(QRgba64::fromRgba64(in[0], in[1], in[2], 65535));
            const cv::Vec3w out = converted.at<cv::Vec3w>(y, x);
            worst = std::max({worst, std::abs(out[0] - ref.red()), std::abs(out[1] - ref.green()),
                              std::abs(out[2] - ref.blue())});
        }
    }
    return worst;
}

struct SpaceCase {
    const char *name;
    QColorSpace::NamedColorSpace from;
    QColorSpace::NamedColorSpace to;
};

const SpaceCase kSpaceCases[] = {
    {"srgb_to_p3", QColorSpace::SRgb, QColorSpace::DisplayP3},
    {"srgb_to_adobe", QColorSpace::SRgb, QColorSpace::AdobeRgb},
    {"prophoto_to_srgb", QColorSpace::ProPhotoRgb, QColorSpace::SRgb},
    {"linear_to_srgb", QColorSpace::SRgbLinear, QColorSpace::SRgb},
};

class ImageDataColorSpace : public ::testing::TestWithParam<SpaceCase> {};

// Compares the record's conversion with Qt's transform run pixel by pixel. Black, white and pure
// red are set by hand, because random values are unlikely to hit the ends of the range. A
// difference of 2 in 65535 steps is allowed, so the two need not round alike.
TEST_P(ImageDataColorSpace, MatchesPerPixelTransform)
{
    const SpaceCase &c = GetParam();
    cv::Mat m(37, 53, CV_16UC3);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(65536));
    m.at<cv::Vec3w>(0, 0) = cv::Vec3w(0, 0, 0);
    m.at<cv::Vec3w>(0, 1) = cv::Vec3w(65535, 65535, 65535);
    m.at<cv::Vec3w>(0, 2) = cv::Vec3w(65535, 0, 0);
    ImageData d(m.clone());
    d.setColorSpace(VColorSpace::NamedColorSpace(c.from));
    d.convertToColorSpace(VColorSpace::NamedColorSpace(c.to));
    EXPECT_EQ(d.colorSpace(), VColorSpace::NamedColorSpace(c.to));

    const QColorTransform t = QColorSpace(c.from).transformationToColorSpace(QColorSpace(c.to));
    const int worst = worstDifference(m, d.mat(), t);
    EXPECT_LE(worst, 2) << "largest difference to the per-pixel transform, in 16-bit steps";
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageDataColorSpace, ::testing::ValuesIn(kSpaceCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ImageDataColorSpaceGamma, ParametricCurveMatchesPerPixelTransform)
{
    const QColorSpace from(QColorSpace::Primaries::SRgb, 1.8f);
    const QColorSpace to(QColorSpace::Primaries::AdobeRgb, QColorSpace::TransferFunction::SRgb);
    cv::Mat m(16, 64, CV_16UC3);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(65536));
    ImageData d(m.clone());
    // Spaces that are not named reach the record as profiles.
    d.setColorSpace(VColorSpace::fromIccProfile(from.iccProfile()));
    d.convertToColorSpace(VColorSpace::fromIccProfile(to.iccProfile()));
    const QColorTransform t = from.transformationToColorSpace(to);
    const int worst = worstDifference(m, d.mat(), t);
    EXPECT_LE(worst, 2);
}

// When the pixels are not converted, the colour space must stay sRGB too, because a new tag on old
// values would describe the wrong colours. The loop checks this for 8-bit, float and
// single-channel matrices.
TEST(ImageDataColorSpaceErrors, InvalidTargetAndOtherLayoutsChangeNothing)
{
    const cv::Mat m = numbered(5, 5, CV_16UC3);
    ImageData d(m.clone());
    MessageCapture log;
    d.convertToColorSpace(VColorSpace());
    EXPECT_TRUE(log.contains("Invalid colorspace passed to convert"));
    EXPECT_EQ(d.colorSpace(), VColorSpace(VColorSpace::SRgb));
    EXPECT_EQ(maxDiff(d.mat(), m), 0.0);

    for (int type : {CV_8UC3, CV_32FC3, CV_16UC1}) {
        const cv::Mat other = numbered(5, 5, type);
        ImageData o(other.clone());
        o.convertToColorSpace(VColorSpace::DisplayP3);
        EXPECT_EQ(maxDiff(o.mat(), other), 0.0) << type;
        EXPECT_EQ(o.colorSpace(), VColorSpace(VColorSpace::SRgb)) << type;
    }
}

// Returns an empty matrix if the file can't be opened or is not stored in 8 bits. read_image would
// convert another depth without notice, so the format check is what proves that an 8-bit file was
// written.
cv::Mat readBack(const QString &path)
{
    auto in = OIIO::ImageInput::open(path.toStdString());
    if (!in)
        return {};
    const OIIO::ImageSpec &spec = in->spec();
    if (spec.format != OIIO::TypeDesc::UINT8)
        return {};
    cv::Mat m(spec.height, spec.width, CV_8UC(spec.nchannels));
    in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT8, m.data);
    return m;
}

// The fractions of 30 x 20 give column 3, row 5 and a size of 15 x 10, and the file must hold just
// that part. Dividing by 257 takes 16 bits to 8, so 65535 ends at 255.
TEST(ImageDataWrite, SixteenBitRoiAsEightBitFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    cv::Mat colour(20, 30, CV_16UC3);
    cv::randu(colour, cv::Scalar::all(0), cv::Scalar::all(65536));
    ImageData d(colour);
    d.crop(QRectF(0.1, 0.25, 0.5, 0.5));
    const QString path = dir.filePath("out.png");
    ASSERT_TRUE(d.imwrite(path));
    const cv::Mat back = readBack(path);
    ASSERT_EQ(back.type(), CV_8UC3);
    ASSERT_EQ(back.size(), cv::Size(15, 10));
    cv::Mat expected;
    colour(cv::Rect(3, 5, 15, 10)).convertTo(expected, CV_8UC3, 1.0 / 257);
    EXPECT_EQ(maxDiff(back, expected), 0.0);

    ImageData withAlpha(colour, cv::Mat(20, 30, CV_16UC1, cv::Scalar(65535)));
    ASSERT_TRUE(withAlpha.imwrite(dir.filePath("alpha.png")));
    EXPECT_EQ(readBack(dir.filePath("alpha.png")).channels(), 4);
}

// Colour beside a translucent alpha is stored as it is, not divided by the alpha, and the file
// says that its alpha is not multiplied into the colour.
TEST(ImageDataWrite, TranslucentColourIsStoredUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The colour is chosen to land on exact 8-bit values: 100, 60 and 30. The alpha 32768 / 257 is
    // 127.502 and rounds to 128.
    const ImageData d(cv::Mat(8, 8, CV_16UC3, cv::Scalar(100 * 257, 60 * 257, 30 * 257)),
                      cv::Mat(8, 8, CV_16UC1, cv::Scalar(32768)));
    for (const char *name : {"alpha.png", "alpha.tif"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        ASSERT_TRUE(d.imwrite(path));
        OIIO::ImageSpec asStored;
        // Asks the reader for the colour as stored; by default OpenImageIO multiplies it by the
        // alpha on reading.
        asStored.attribute("oiio:UnassociatedAlpha", 1);
        auto in = OIIO::ImageInput::open(path.toStdString(), &asStored);
        ASSERT_TRUE(in);
        ASSERT_EQ(in->spec().nchannels, 4);
        EXPECT_EQ(in->spec().get_int_attribute("oiio:UnassociatedAlpha", 0), 1);
        cv::Mat stored(8, 8, CV_8UC4);
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, stored.data));
        EXPECT_EQ(stored.at<cv::Vec4b>(3, 3), cv::Vec4b(100, 60, 30, 128));
    }
}

// The type of the matrix passed in shows what imwrite did to it: an unknown format or a missing
// folder leaves it at 16 bits, while a successful write leaves it converted to 8 bits.
TEST(ImageDataWrite, FailuresAreReportedAndMatrixStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ImageData d;
    MessageCapture log;
    EXPECT_FALSE(d.imwrite(dir.filePath("empty.png")));
    EXPECT_TRUE(log.contains("Ignoring attempt to write an empty mat"));

    cv::Mat m(4, 4, CV_16UC3, cv::Scalar::all(1000));
    EXPECT_FALSE(d.imwrite(dir.filePath("x.unknownformat"), m));
    EXPECT_TRUE(log.contains("Can't open image to write"));
    EXPECT_EQ(m.type(), CV_16UC3);

    // An output exists for .png, but the folder does not.
    EXPECT_FALSE(d.imwrite(dir.filePath("missing/folder/x.png"), m));
    EXPECT_EQ(m.type(), CV_16UC3);

    EXPECT_TRUE(d.imwrite(dir.filePath("ok.png"), m));
    EXPECT_EQ(m.type(), CV_8UC3);
    // 1000 / 257 is 3.89, which rounds to 4.
    EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(4, 4, 4));
}

} // namespace
