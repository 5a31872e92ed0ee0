/*
 * Exercises an image record made of a pixel matrix, an optional alpha plane, a boundary and a
 * crop, plus the variant maps that carry such records. A crop is given in fractions of the
 * boundary and turned into pixels, and the resulting ROI decides what mat(), alphaMat() and
 * fullMat() hand out. Matrices can be views into the caller's buffers, so several tests compare
 * data pointers as well as values. Where a message is expected, the MessageCapture has to exist
 * before the call that logs it.
 */
#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>

#include "casenames.h"
#include "messagecapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QVariant>

#include <opencv2/core.hpp>

#include <algorithm>

namespace {

// Derives the values from the position, so that mixed-up rows, columns or channels can be noticed:
// row 1, column 2, channel 3 holds 7 + 6 + 3 = 16. Sums above 255 wrap in the cast.
cv::Mat numbered(int rows, int cols, int type)
{
    cv::Mat m(rows, cols, type);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            for (int c = 0; c < m.channels(); ++c)
                m.ptr<uchar>(y)[x * m.elemSize() + c * m.elemSize1()] = static_cast<uchar>(y * 7 + x * 3 + c);
    return m;
}

bool sameMat(const cv::Mat &a, const cv::Mat &b)
{
    // Size and type come first because cv::norm throws on matrices that differ in them.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

TEST(ImageData, DefaultRecordIsEmptyAndQuiet)
{
    MessageCapture log;
    const ImageData d;
    EXPECT_TRUE(d.mat().empty());
    EXPECT_EQ(d.width(), 0);
    EXPECT_EQ(d.height(), 0);
    EXPECT_EQ(d.fullSize(), QSize(0, 0));
    EXPECT_FALSE(d.hasAlpha());
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.colorSpace(), VColorSpace(VColorSpace::SRgb));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST(ImageData, ThreeChannelMatrixIsShared)
{
    cv::Mat m(4, 6, CV_8UC3, cv::Scalar(1, 2, 3));
    const ImageData d(m);
    // Written after construction: the record sees the new pixel only because it shares the buffer.
    m.at<cv::Vec3b>(2, 3) = cv::Vec3b(9, 9, 9);
    EXPECT_EQ(d.mat().at<cv::Vec3b>(2, 3), cv::Vec3b(9, 9, 9));
    EXPECT_EQ(d.boundaryRoi(), QRectF(0, 0, 6, 4));
    EXPECT_EQ(d.channels(), 3);
}

TEST(ImageData, FourChannelMatrixIsSplitIntoOwnBuffers)
{
    cv::Mat m = numbered(3, 5, CV_8UC4);
    // A second alpha source that must lose: at row 1, column 2 the fourth channel of m holds 16,
    // this plane 42.
    const cv::Mat unrelated(3, 5, CV_8UC1, cv::Scalar(42));
    const ImageData d(m, unrelated);
    ASSERT_EQ(d.mat().channels(), 3);
    EXPECT_EQ(d.channels(), 4);
    ASSERT_TRUE(d.hasAlpha());
    EXPECT_EQ(d.alphaMat().at<uchar>(1, 2), m.at<cv::Vec4b>(1, 2)[3]);
    EXPECT_EQ(d.mat().at<cv::Vec3b>(1, 2)[2], m.at<cv::Vec4b>(1, 2)[2]);

    // Saved by value before m is cleared; the record must still return it, so its colour and alpha
    // cannot be views of m.
    const cv::Vec4b before = m.at<cv::Vec4b>(1, 2);
    m.setTo(cv::Scalar::all(0));
    EXPECT_EQ(d.alphaMat().at<uchar>(1, 2), before[3]);
    EXPECT_EQ(d.mat().at<cv::Vec3b>(1, 2)[0], before[0]);
}

// The boundary is in matrix pixels and the fractions are relative to it. The expected roi is in
// matrix pixels too, while crop counts from the boundary's corner: with a boundary at x 10, a
// quarter of 1000 gives crop x 250 but roi x 260.
struct CropCase {
    const char *name;
    QRectF boundary;
    QRectF fractions;
    VRect roi;
    int width;
    int height;
    QRect crop;
};

// In sub_pixel, 0.0005 of 1000 is half a pixel and becomes width 0, an invalid QRect. In
// past_the_edge, 0.5 + 0.5015 exceeds 1, so only the remaining 500 pixels are kept.
const CropCase kCropCases[] = {
    {"centre", {0, 0, 1000, 800}, {0.25, 0.5, 0.5, 0.25}, {250, 400, 500, 200}, 500, 200, {250, 400, 500, 200}},
    {"offset_boundary", {10, 20, 1000, 800}, {0.25, 0.5, 0.5, 0.25}, {260, 420, 500, 200}, 500, 200,
     {250, 400, 500, 200}},
    {"whole", {0, 0, 1000, 800}, {0, 0, 1, 1}, {0, 0, 1000, 800}, 1000, 800, {0, 0, 1000, 800}},
    // Below one pixel the crop stays unset and the ROI is the boundary.
    {"sub_pixel", {0, 0, 1000, 800}, {0.1, 0.1, 0.0005, 0.5}, {0, 0, 1000, 800}, 1000, 800, {100, 80, 0, 400}},
    // A selection dragged to the edge may reach past it by a rounding: it ends at the edge.
    {"past_the_edge", {0, 0, 1000, 800}, {0.5, 0.5, 0.5015, 0.5015}, {500, 400, 500, 400}, 500, 400,
     {500, 400, 500, 400}},
};

class ImageDataCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(ImageDataCrop, RoiFollowsCropInsideBoundary)
{
    const CropCase &c = GetParam();
    // Larger than both boundaries in the table (the offset one ends at 1010 x 820), so the ROI
    // stays inside the matrix. The boundary is set before the crop because the fractions are
    // measured against it.
    ImageData d(1100, 900, CV_8UC3);
    d.boundaryCrop(QRect(QPoint(int(c.boundary.x()), int(c.boundary.y())),
                         QSize(int(c.boundary.width()), int(c.boundary.height()))));
    d.crop(c.fractions);
    EXPECT_EQ(d.crop(), c.crop);
    EXPECT_EQ(d.roi(), c.roi);
    EXPECT_EQ(d.width(), c.width);
    EXPECT_EQ(d.height(), c.height);
    EXPECT_EQ(d.mat().cols, c.width);
    EXPECT_EQ(d.mat().rows, c.height);
    if (d.crop().isValid()) {
        const QRectF f = d.cropF();
        EXPECT_NEAR(f.x(), c.fractions.x(), 1e-9);
        EXPECT_NEAR(f.width(), std::min(c.fractions.width(), 1.0 - c.fractions.x()), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageDataCrop, ::testing::ValuesIn(kCropCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A new crop never changes a record handed out: the map gets a new record over the same pixels
// and a new uid; the same crop again keeps the map.
TEST(ImageMap, CroppedMapLeavesTheHeldRecordAlone)
{
    auto held = std::make_shared<ImageData>(numbered(80, 100, CV_8UC3));
    const QVariantMap map{{"image", QVariant::fromValue(held)}, {"uid", "first"}, {"filepath", "/a.png"}};

    // The image is 100 wide and 80 high, so the lower right half starts 40 rows down and 50
    // three-byte pixels in. Finding the view at that address rules out a copy.
    const QVariantMap cropped = croppedMap(map, QRectF(0.5, 0.5, 0.5, 0.5));
    const auto image = imageOf(cropped);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(50, 40));
    EXPECT_EQ(image->mat().data, held->mat().data + 40 * held->mat().step + 50 * 3) << "the same pixels";
    EXPECT_EQ(held->size(), QSize(100, 80));
    EXPECT_NE(cropped["uid"], map["uid"]);
    EXPECT_EQ(cropped["filepath"], map["filepath"]);

    // Fractions refer to the full image, not to the current crop: repeating the same half changes
    // nothing instead of halving again.
    EXPECT_EQ(croppedMap(cropped, QRectF(0.5, 0.5, 0.5, 0.5))["uid"], cropped["uid"]);
    // The empty rectangle and the whole image are one crop.
    EXPECT_EQ(croppedMap(map, QRectF())["uid"], map["uid"]);
    EXPECT_EQ(croppedMap(map, QRectF(0, 0, 1, 1))["uid"], map["uid"]);
    EXPECT_EQ(imageOf(croppedMap(cropped, QRectF()))->size(), QSize(100, 80));
    // Without an image in the map there is nothing to crop, and the uid stays.
    EXPECT_EQ(croppedMap(QVariantMap{{"uid", "none"}}, QRectF(0, 0, 0.5, 0.5))["uid"], "none");
}

TEST(ImageData, CropOutsideMatrixGivesWholeMatrix)
{
    ImageData d(100, 80, CV_8UC3);
    d.boundaryCrop(QRect(50, 40, 100, 80)); // boundary reaches past the matrix
    // Half of 100 x 80 is added to the boundary's corner (50, 40), so the ROI begins at (100, 80),
    // just beyond the last pixel of the matrix.
    d.crop(QRectF(0.5, 0.5, 0.5, 0.5));
    MessageCapture log;
    const cv::Mat m = d.mat();
    EXPECT_EQ(m.size(), cv::Size(100, 80));
    EXPECT_TRUE(log.contains("ROI out of bounds"));
    EXPECT_TRUE(log.contains("ROI out of bounds while getting mat:"));
    // The merged matrix and the alpha of such a record do not throw either.
    EXPECT_EQ(d.fullMat(true).channels(), 4);
}

// An all-zero rect passes even against an empty size, while a zero width at another position
// fails. Touching the far edge is allowed: 0 + 10 fits in 10, 5 + 6 does not.
struct RoiCheckCase {
    const char *name;
    cv::Rect rect;
    cv::Size size;
    bool valid;
};

const RoiCheckCase kRoiCheckCases[] = {
    {"inside", {1, 1, 5, 5}, {10, 10}, true},
    {"whole", {0, 0, 10, 10}, {10, 10}, true},
    {"zero_width", {5, 5, 0, 10}, {20, 20}, false},
    {"null_any_size", {0, 0, 0, 0}, {10, 10}, true},
    {"null_empty_size", {0, 0, 0, 0}, {0, 0}, true},
    {"against_empty", {0, 0, 1, 1}, {0, 0}, false},
    {"past_right", {5, 0, 6, 10}, {10, 10}, false},
    {"negative", {-1, 0, 5, 5}, {10, 10}, false},
};

class ImageDataRoiCheck : public ::testing::TestWithParam<RoiCheckCase> {};

TEST_P(ImageDataRoiCheck, InsideOrLogged)
{
    const RoiCheckCase &c = GetParam();
    MessageCapture log;
    // A default record is enough, as both rectangle and size are arguments. The message must
    // appear exactly when the check fails.
    EXPECT_EQ(ImageData().isRoiValid(c.rect, c.size), c.valid);
    EXPECT_EQ(log.contains("ROI out of bounds"), !c.valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageDataRoiCheck, ::testing::ValuesIn(kRoiCheckCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ImageData, RegionViewsInBoundaryCoordinates)
{
    cv::Mat m = numbered(60, 80, CV_8UC3);
    ImageData d(m);
    d.boundaryCrop(QRect(10, 5, 60, 50));
    const cv::Mat whole = d.roi(QRect(0, 0, 60, 50));
    EXPECT_EQ(whole.size(), cv::Size(60, 50));
    EXPECT_EQ(whole.data, m.ptr(5, 10));

    MessageCapture log;
    // One column too far: 1 + 60 exceeds the boundary's width of 60, although the matrix has room
    // (10 + 61 = 71 of 80). The fallback is the whole matrix, not the boundary.
    const cv::Mat bad = d.roi(QRect(1, 0, 60, 50));
    EXPECT_EQ(bad.size(), m.size());
    EXPECT_TRUE(log.contains("Invalid ROI passed to ImageData. Returning whole image instead."));
    EXPECT_TRUE(log.contains("Expected bounds"));
    EXPECT_TRUE(log.contains("Input ROI:"));
}

TEST(ImageData, AlphaWithoutPlaneIsOpaqueAtFullScale)
{
    struct Case { int type; double opaque; };
    // Opaque means the largest value for these integer depths but 1.0 for float, so the generated
    // plane must follow the colour depth.
    for (const Case c : {Case{CV_8UC3, 255}, Case{CV_16UC3, 65535}, Case{CV_32FC3, 1.0}, Case{CV_8SC3, 127}}) {
        ImageData d(40, 30, c.type);
        d.crop(QRectF(0, 0, 0.5, 0.5));
        // An empty rectangle asks for the whole ROI, half of 40 x 30. Equal minimum and maximum
        // then show that the plane is uniform.
        const cv::Mat a = d.alphaMat(QRect());
        ASSERT_EQ(a.size(), cv::Size(20, 15)) << c.type;
        EXPECT_EQ(a.depth(), CV_MAT_DEPTH(c.type));
        double lo = 0, hi = 0;
        cv::minMaxLoc(a, &lo, &hi);
        EXPECT_EQ(lo, c.opaque) << c.type;
        EXPECT_EQ(hi, c.opaque) << c.type;

        const cv::Mat four = d.fullMat(true);
        ASSERT_EQ(four.channels(), 4);
        std::vector<cv::Mat> planes;
        cv::split(four, planes);
        cv::minMaxLoc(planes[3], &lo, &hi);
        EXPECT_EQ(lo, c.opaque) << c.type;
    }
}

TEST(ImageData, AlphaRegionsRelativeToRoi)
{
    cv::Mat colour(800, 800, CV_8UC3, cv::Scalar::all(0));
    cv::Mat alpha = numbered(800, 800, CV_8UC1);
    ImageData d(colour, alpha);
    d.crop(QRectF(100.0 / 800, 100.0 / 800, 500.0 / 800, 500.0 / 800));
    ASSERT_EQ(d.roi(), VRect(100, 100, 500, 500));

    EXPECT_EQ(d.alphaMat(QRect()).data, alpha.ptr(100, 100));
    const cv::Mat inner = d.alphaMat(QRect(10, 10, 50, 50));
    EXPECT_EQ(inner.size(), cv::Size(50, 50));
    EXPECT_EQ(inner.data, alpha.ptr(110, 110));

    // Reaching out of the ROI: cut back to the ROI.
    MessageCapture log;
    // Coordinates count from the ROI's corner. From 450 only 50 of its 500 pixels remain, and 100
    // + 450 puts the first one at 550 in the plane.
    const cv::Mat cut = d.alphaMat(QRect(450, 450, 500, 500));
    EXPECT_TRUE(log.contains("Alpha adjusted:"));
    EXPECT_EQ(cut.size(), cv::Size(50, 50));
    EXPECT_EQ(cut.data, alpha.ptr(550, 550));
}

TEST(ImageData, AlphaPlaneSmallerThanRoiNeverReadsOutside)
{
    // The requested area ends at 60, which fits the 100 x 100 ROI but not the 20 x 20 plane, so
    // the plane has to limit it as well.
    ImageData d(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(0)), cv::Mat(20, 20, CV_8UC1, cv::Scalar(9)));
    const cv::Mat a = d.alphaMat(QRect(10, 10, 50, 50));
    EXPECT_LE(a.cols, 20);
    EXPECT_LE(a.rows, 20);
    // The size mismatch falls back to an opaque alpha channel.
    MessageCapture log;
    const cv::Mat merged = d.fullMat(false);
    EXPECT_EQ(merged.channels(), 4);
    EXPECT_TRUE(log.contains("Size of mat vs alpha does not match:"));
    EXPECT_TRUE(log.contains("Replacing original alpha to continue"));
}

TEST(ImageData, FullMatCopiesAndMerges)
{
    cv::Mat colour = numbered(10, 12, CV_16UC3);
    ImageData plain(colour);
    cv::Mat copy = plain.fullMat(false);
    copy.setTo(cv::Scalar::all(0));
    EXPECT_NE(plain.mat().at<cv::Vec3w>(3, 3), cv::Vec3w(0, 0, 0));

    // An existing alpha plane is merged even when the argument is false.
    ImageData withAlpha(colour, cv::Mat(10, 12, CV_16UC1, cv::Scalar(1234)));
    const cv::Mat merged = withAlpha.fullMat(false);
    ASSERT_EQ(merged.type(), CV_16UC4);
    EXPECT_EQ(merged.at<cv::Vec4w>(3, 4), cv::Vec4w(colour.at<cv::Vec3w>(3, 4)[0], colour.at<cv::Vec3w>(3, 4)[1],
                                                     colour.at<cv::Vec3w>(3, 4)[2], 1234));
}

TEST(ImageData, ReaderFillingKeepsAlphaAndCrop)
{
    ImageData d(cv::Mat(10, 10, CV_8UC3), cv::Mat(10, 10, CV_8UC1, cv::Scalar(5)));
    d.crop(QRectF(0.2, 0.2, 0.5, 0.5));
    // New storage resets the boundary, but the crop is kept in pixels: 0.2 of the old width gave
    // 2, and it does not become 4 for the new width of 20.
    d.reserve(20, 30, CV_16UC3);
    EXPECT_EQ(d.boundaryRoi(), QRectF(0, 0, 20, 30));
    EXPECT_TRUE(d.hasAlpha());
    EXPECT_EQ(d.crop(), QRect(2, 2, 5, 5));
    EXPECT_EQ(d.mat().type(), CV_16UC3);
    EXPECT_NE(d.ptr(), nullptr);

    d.cloneFrom(cv::Mat(7, 9, CV_8UC3, cv::Scalar(1, 2, 3)));
    EXPECT_EQ(d.boundaryRoi(), QRectF(0, 0, 9, 7));
    EXPECT_EQ(d.crop(), QRect(2, 2, 5, 5));
}

TEST(ImageData, ReadFinishedSplitsGreyAlphaAndRgba)
{
    cv::Mat greyAlpha(5, 4, CV_8UC2, cv::Scalar(80, 200));
    ImageData grey(4, 5, CV_8UC2);
    // The temporary is only a header over the record's buffer. Its size and type match the source,
    // so copyTo writes in place instead of allocating. ImageData takes the width first, cv::Mat
    // the rows.
    greyAlpha.copyTo(cv::Mat(5, 4, CV_8UC2, grey.ptr()));
    // Called once the pixels are in place, because it splits the interleaved buffer: grey is
    // repeated over three colour channels and the second channel becomes the alpha plane.
    grey.readFinished();
    ASSERT_EQ(grey.mat().type(), CV_8UC3);
    EXPECT_EQ(grey.mat().at<cv::Vec3b>(1, 1), cv::Vec3b(80, 80, 80));
    EXPECT_EQ(grey.alphaMat().at<uchar>(1, 1), 200);

    ImageData rgba(3, 3, CV_16UC4);
    cv::Mat(3, 3, CV_16UC4, rgba.ptr()).setTo(cv::Scalar(1, 2, 3, 4));
    rgba.readFinished();
    EXPECT_EQ(rgba.mat().type(), CV_16UC3);
    EXPECT_EQ(rgba.alphaMat().at<ushort>(0, 0), 4);
}

TEST(ImageData, SplitAlphaOfOpaqueSourceGivesOpaqueAlpha)
{
    const cv::Mat source = numbered(6, 6, CV_8UC3);
    cv::Mat colour, alpha;
    ImageData().splitAlpha(source, colour, alpha);
    EXPECT_TRUE(sameMat(colour, source));
    ASSERT_EQ(alpha.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
}

TEST(ImageData, TravelsInVariantsByTypeName)
{
    // The lookup by string succeeds only if the type is registered under exactly this name.
    const QMetaType type = QMetaType::fromName("std::shared_ptr<ImageData>");
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(type, QMetaType::fromType<std::shared_ptr<ImageData>>());

    auto image = std::make_shared<ImageData>(cv::Mat(10, 10, CV_8UC3));
    const QVariant v = QVariant::fromValue(image);
    auto back = v.value<std::shared_ptr<ImageData>>();
    // The variant copies the shared pointer, not the image, so a crop through one holder shows in
    // the other: half of 10 is 5.
    EXPECT_EQ(back.get(), image.get());
    back->crop(QRectF(0, 0, 0.5, 0.5));
    EXPECT_EQ(image->width(), 5);

    // A variant of another type, or an empty one, gives a null pointer instead of failing.
    EXPECT_EQ(QVariant(5).value<std::shared_ptr<ImageData>>(), nullptr);
    EXPECT_EQ(QVariant().value<std::shared_ptr<ImageData>>(), nullptr);
}

TEST(ImageData, QmlModuleResourcesAreRegistered)
{
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/ImageData/qmldir")));
}

TEST(VGeometry, ValuesConvertAndPrintLikeQt)
{
    // A QRect built from two corners includes both, so the width is 11 - 2 + 1 = 10 and the height
    // 7 - 3 + 1 = 5.
    const VRect fromRect(QRect(QPoint(2, 3), QPoint(11, 7)));
    EXPECT_EQ(fromRect, VRect(2, 3, 10, 5));
    EXPECT_EQ(VRect(0.6, 0.4, 10.2, 5.7).toRect(), QRectF(0.6, 0.4, 10.2, 5.7).toRect());
    EXPECT_EQ(QRectF(VRect(1.5, 2.5, 3, 4)), QRectF(1.5, 2.5, 3, 4));

    QString ours, qts;
    // Each QDebug is a temporary that flushes into its string when the statement ends, so both are
    // complete when compared.
    QDebug(&ours) << VRect(1.5, 2, 3, 4) << VPoint{1.25, -2} << VSize{3, 4.5};
    QDebug(&qts) << QRectF(1.5, 2, 3, 4) << QPointF(1.25, -2) << QSizeF(3, 4.5);
    EXPECT_EQ(ours, qts);
}

} // namespace
