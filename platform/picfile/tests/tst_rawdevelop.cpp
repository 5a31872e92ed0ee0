// RAW files developed by the reader's pipeline, compared with the scene they were made from and
// with LibRaw's own development.
#include "imagecodec.h"
#include "imageread.h"
#include "testimages.h"

#include <casenames.h>
#include <messagecapture.h>
#include <cfadng.h>
#include <picfile/headersize.h>
#include <picfile/vimagereaderworker.h>
#include <pixbuffer/imagemap.h>
#include <sensortone/cameraprofile.h>
#include <vexiftool/vexiftool.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <libraw/libraw.h>

#include <future>

using namespace picfiletest;

namespace {

struct Loaded
{
    cv::Mat image;
    QVariantMap map;
    QString error;
};

Loaded load(const QString &path, const QVariantMap &metadata, const QVariantMap &options = {})
{
    VImageReaderWorker worker;
    Loaded out;
    QObject::connect(&worker, &VImageReaderWorker::imageLoaded, [&out](const QVariantMap &map) {
        out.map = map;
        if (auto image = map.value("image").value<std::shared_ptr<ImageData>>())
            out.image = image->mat();
    });
    QObject::connect(&worker, &VImageReaderWorker::error, [&out](const QString &e) { out.error = e; });
    worker.loadImage(path, metadata, options);
    return out;
}

// Linear values (0..1) of 16-bit sRGB codes.
cv::Mat linearised(const cv::Mat &srgb)
{
    cv::Mat table(1, 65536, CV_32F);
    for (int i = 0; i < 65536; ++i) {
        const double v = i / 65535.0;
        table.at<float>(i) = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    cv::Mat out(srgb.size(), CV_32FC3);
    for (int y = 0; y < srgb.rows; ++y)
        for (int x = 0; x < srgb.cols; ++x)
            for (int c = 0; c < 3; ++c)
                out.at<cv::Vec3f>(y, x)[c] = table.at<float>(srgb.at<cv::Vec3w>(y, x)[c]);
    return out;
}

// LibRaw's own development at half size: camera white balance, sRGB primaries, linear, 0..1.
cv::Mat librawHalfLinear(const QString &path)
{
    auto raw = std::make_unique<LibRaw>();
    auto &p = raw->imgdata.params;
    p.half_size = 1;
    p.output_bps = 16;
    p.output_color = 1;
    p.gamm[0] = 1.0;
    p.gamm[1] = 1.0;
    p.no_auto_bright = 1;
    p.use_camera_wb = 1;
    p.adjust_maximum_thr = 0;
    EXPECT_EQ(raw->open_file(path.toLocal8Bit().constData()), LIBRAW_SUCCESS);
    EXPECT_EQ(raw->unpack(), LIBRAW_SUCCESS);
    EXPECT_EQ(raw->dcraw_process(), LIBRAW_SUCCESS);
    int err = 0;
    libraw_processed_image_t *image = raw->dcraw_make_mem_image(&err);
    if (!image)
        return {};
    cv::Mat out;
    cv::Mat(image->height, image->width, CV_16UC3, image->data).convertTo(out, CV_32FC3, 1.0 / 65535);
    LibRaw::dcraw_clear_mem(image);
    return out;
}

cv::Mat halved(const cv::Mat &linear)
{
    cv::Mat out;
    cv::resize(linear, out, cv::Size(linear.cols / 2, linear.rows / 2), 0, 0, cv::INTER_AREA);
    return out;
}

// Means of 8 x 8 blocks.
cv::Mat blocks(const cv::Mat &image)
{
    cv::Mat out;
    cv::resize(image, out, image.size() / 8, 0, 0, cv::INTER_AREA);
    return out;
}

double meanAbsolute(const cv::Mat &a, const cv::Mat &b)
{
    const cv::Scalar m = cv::mean(cv::abs(a - b));
    return (m[0] + m[1] + m[2]) / 3;
}

// The synthetic camera file and the scene it recorded.
struct SyntheticRaw
{
    QTemporaryDir dir;
    QString path;
    cv::Mat scene;
};

std::unique_ptr<SyntheticRaw> syntheticRaw(const cfadng::Camera &camera = {})
{
    auto raw = std::make_unique<SyntheticRaw>();
    raw->scene = cfadng::scene({240, 160});
    raw->path = raw->dir.filePath("synthetic.dng");
    QString error;
    EXPECT_TRUE(cfadng::write(raw->path, cfadng::mosaic(raw->scene, camera), camera, &error))
        << error.toStdString();
    return raw;
}

QVariantMap dngMetadata(int orientation = 1)
{
    return {{"File:FileType", "DNG"}, {"EXIF:PhotometricInterpretation", 32803},
            {"EXIF:Orientation", orientation}};
}

struct CameraCase
{
    const char *name;
    cfadng::Camera camera;
};

cfadng::Camera blackPerPosition()
{
    cfadng::Camera camera;
    camera.blackPattern = {0, 40, 80, 120};
    return camera;
}

// A file that names no as-shot white balance leaves it to the colour matrix's daylight white.
cfadng::Camera withoutAsShotNeutral(std::array<float, 3> analogBalance = {1.0f, 1.0f, 1.0f})
{
    cfadng::Camera camera;
    camera.writesAsShotNeutral = false;
    camera.analogBalance = analogBalance;
    return camera;
}

const CameraCase kCameras[] = {{"one_black_level", {}},
                               {"black_level_per_position", blackPerPosition()},
                               {"no_as_shot_neutral", withoutAsShotNeutral()},
                               {"only_analog_balance", withoutAsShotNeutral({0.8f, 1.0f, 0.9f})}};

class SyntheticCamera : public ::testing::TestWithParam<CameraCase> {};

TEST_P(SyntheticCamera, MosaicDevelopsToTheRecordedScene)
{
    const auto raw = syntheticRaw(GetParam().camera);
    const Loaded loaded = load(raw->path, dngMetadata());
    ASSERT_FALSE(loaded.image.empty()) << loaded.error.toStdString();
    ASSERT_EQ(loaded.image.type(), CV_16UC3);
    ASSERT_EQ(loaded.image.size(), raw->scene.size());
    const cv::Mat linear = linearised(loaded.image);
    // Patch centres and points of the grey ramp, away from edges.
    const cv::Point samples[] = {{20, 120}, {60, 120}, {100, 120}, {140, 120}, {180, 120}, {220, 120},
                                 {6, 40}, {30, 40}, {120, 40}, {200, 40}};
    for (const cv::Point &p : samples) {
        const cv::Vec3f got = linear.at<cv::Vec3f>(p);
        const cv::Vec3f want = raw->scene.at<cv::Vec3f>(p);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], 0.01) << "at " << p.x << "," << p.y << " channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, SyntheticCamera, ::testing::ValuesIn(kCameras),
                         [](const auto &info) { return std::string(info.param.name); });

// A white balance that lowers a channel (red recorded above green) still turns what the sensor
// clipped into white.
TEST(RawDevelopment, ClippedHighlightsStayWhite)
{
    cfadng::Camera camera;
    camera.asShotNeutral = {1.25f, 1.0f, 0.6f};
    const auto raw = syntheticRaw(camera);
    const Loaded loaded = load(raw->path, dngMetadata());
    ASSERT_FALSE(loaded.image.empty()) << loaded.error.toStdString();
    // The bright end of the grey ramp, where the red sensor clipped.
    const cv::Mat bright = loaded.image(cv::Rect(loaded.image.cols - 14, 10, 10, 60));
    double darkest = 0;
    cv::minMaxLoc(bright.reshape(1), &darkest);
    EXPECT_EQ(darkest, 65535.0);
}

// A linear DNG, which LibRaw develops, keeps the scene's levels as a mosaic does: not brightened
// by its histogram nor by its brightest pixel.
TEST(RawDevelopment, LinearDngDevelopsToTheRecordedScene)
{
    for (const float exposure : {0.25f, 0.9f}) {
        SCOPED_TRACE(exposure);
        QTemporaryDir dir;
        const QString path = dir.filePath("linear.dng");
        const cv::Mat scene = cfadng::scene({240, 160}) * exposure;
        ASSERT_TRUE(cfadng::write(path, cfadng::demosaiced(scene)));
        const Loaded loaded = load(path, {{"File:FileType", "DNG"}, {"EXIF:PhotometricInterpretation", 34892}});
        ASSERT_FALSE(loaded.image.empty()) << loaded.error.toStdString();
        ASSERT_EQ(loaded.image.size(), scene.size());
        const cv::Mat linear = linearised(loaded.image);
        const cv::Point samples[] = {{20, 120}, {100, 120}, {220, 120}, {6, 40}, {120, 40}, {230, 40}};
        for (const cv::Point &p : samples) {
            const cv::Vec3f got = linear.at<cv::Vec3f>(p);
            const cv::Vec3f want = scene.at<cv::Vec3f>(p);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c], 0.005 + 0.02 * want[c]) << "at " << p.x << "," << p.y << " channel " << c;
        }
        double brightest = 0;
        cv::minMaxLoc(loaded.image.reshape(1), nullptr, &brightest);
        EXPECT_LT(brightest, 65535.0);
    }
}

TEST(RawDevelopment, AgreesWithLibRawsOwnDevelopment)
{
    const auto raw = syntheticRaw();
    const struct
    {
        const char *name;
        QString path;
        QVariantMap metadata;
    } files[] = {{"synthetic", raw->path, dngMetadata()},
                 {"kodak", testFile("raw/RAW_KODAK_DC50.KDC"), {{"File:FileType", "KDC"}}}};
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const Loaded loaded = load(file.path, file.metadata);
        ASSERT_FALSE(loaded.image.empty()) << loaded.error.toStdString();
        const cv::Mat ours = halved(linearised(loaded.image));
        const cv::Mat theirs = librawHalfLinear(file.path);
        ASSERT_EQ(ours.size(), theirs.size());
        // Demosaicing and binning differ in fine detail; levels and colours agree.
        EXPECT_LT(meanAbsolute(ours, theirs), 0.025);
        EXPECT_LT(meanAbsolute(blocks(ours), blocks(theirs)), 0.01);
        const cv::Scalar a = cv::mean(ours), b = cv::mean(theirs);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[c], b[c], 0.002 + 0.01 * b[c]) << "channel " << c;
    }
}

// A camera file under a picture's name (some cameras name their RAW files ".tif") is developed
// whole, not read as the preview it keeps first nor as a DNG's undeveloped data, and its header
// gives the frame's size.
TEST(RawDevelopment, CameraFileUnderAPictureNameIsDeveloped)
{
    const auto raw = syntheticRaw();
    const QVariantMap kodakMetadata{{"File:FileType", "KDC"}};
    const struct
    {
        const char *name;
        QString path;
        QVariantMap metadata;
    } files[] = {{"kodak.tif", testFile("raw/RAW_KODAK_DC50.KDC"), kodakMetadata},
                 {"kodak.jpg", testFile("raw/RAW_KODAK_DC50.KDC"), kodakMetadata},
                 {"synthetic.tif", raw->path, dngMetadata()}};
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const Loaded expected = load(file.path, file.metadata);
        ASSERT_FALSE(expected.image.empty()) << expected.error.toStdString();
        const QString renamed = raw->dir.filePath(file.name);
        ASSERT_TRUE(QFile::copy(file.path, renamed));
        const Loaded loaded = load(renamed, file.metadata);
        ASSERT_EQ(loaded.image.size(), expected.image.size()) << loaded.error.toStdString();
        EXPECT_EQ(cv::norm(loaded.image, expected.image, cv::NORM_INF), 0.0);
        EXPECT_EQ(picfile::commonFormatUprightSize(renamed), QSize(expected.image.cols, expected.image.rows));
    }
}

// A DNG cut off part way, as an interrupted copy leaves it, says so, also where the cut took the
// directory that the writer put after the pixels.
TEST(RawDevelopment, CutOffDngEndsBeforeItsImageData)
{
    const auto raw = syntheticRaw();
    QFile file(raw->path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    for (const double kept : {0.2, 0.6, 0.99}) {
        SCOPED_TRACE(kept);
        const QString cut = raw->dir.filePath("cut.dng");
        ASSERT_TRUE(writeBytes(cut, whole.left(qsizetype(whole.size() * kept))));
        const Loaded loaded = load(cut, dngMetadata());
        EXPECT_TRUE(loaded.image.empty());
        EXPECT_TRUE(loaded.error.endsWith("the file ends before its image data")) << loaded.error.toStdString();
    }
}

// A SuperCCD frame is laid out diagonally, narrower than the image it holds: LibRaw develops it,
// turned upright, at the size the header predicts. The repository's RAF holds the header only; its
// sensor data is made up here.
TEST(RawDevelopment, SuperCcdFrameIsDevelopedByLibRaw)
{
    QFile header(testFile("exiftool/FujiFilm.raf"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    QByteArray bytes = header.readAll();
    for (int i = 0; i < 14 * 1024 * 1024; ++i)
        bytes += char(i * 7 % 13);
    QTemporaryDir dir;
    const QString path = dir.filePath("superccd.raf");
    ASSERT_TRUE(writeBytes(path, bytes));
    const Loaded loaded = load(path, {{"File:FileType", "RAF"}});
    ASSERT_FALSE(loaded.image.empty()) << loaded.error.toStdString();
    EXPECT_EQ(loaded.image.size(), cv::Size(3030, 2036));
    EXPECT_EQ(picfile::rawUprightSize(path), QSize(3030, 2036));
}

// Non-square pixels (a DNG's DefaultScale) are made square by enlarging one side.
TEST(RawDevelopment, NonSquarePixelsAreStretched)
{
    const struct
    {
        const char *name;
        std::array<float, 2> defaultScale;
        cv::Size size;
    } cases[] = {{"tall pixels", {0.5f, 1.0f}, {240, 320}}, {"wide pixels", {2.0f, 1.0f}, {480, 160}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cfadng::Camera camera;
        camera.defaultScale = c.defaultScale;
        const auto raw = syntheticRaw(camera);
        const Loaded loaded = load(raw->path, dngMetadata());
        ASSERT_FALSE(loaded.image.empty()) << loaded.error.toStdString();
        EXPECT_EQ(loaded.image.size(), c.size);
        EXPECT_EQ(picfile::rawUprightSize(raw->path), QSize(c.size.width, c.size.height));
    }
}

TEST(RawDevelopment, MetadataOrientationTurnsTheImage)
{
    const auto raw = syntheticRaw();
    const Loaded upright = load(raw->path, dngMetadata(1));
    const Loaded turned = load(raw->path, dngMetadata(6));
    ASSERT_FALSE(upright.image.empty());
    ASSERT_FALSE(turned.image.empty());
    cv::Mat expected;
    cv::rotate(upright.image, expected, cv::ROTATE_90_CLOCKWISE);
    EXPECT_EQ(cv::norm(turned.image, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(turned.map.value("fullSize").toSize(), QSize(upright.image.rows, upright.image.cols));
}

// The collection holds a profile for the camera the metadata names; its tone curve changes the image.
TEST(RawDevelopment, CameraProfileIsAppliedWhenAskedForAndKnown)
{
    const auto raw = syntheticRaw();
    QVariantMap known = dngMetadata();
    known.insert("EXIF:Make", "Canon");
    known.insert("EXIF:Model", "Canon EOS 5D Mark II");
    const Loaded plain = load(raw->path, known);
    const Loaded profiled = load(raw->path, known, {{"applyCameraProfile", true}});
    ASSERT_FALSE(plain.image.empty());
    ASSERT_FALSE(profiled.image.empty());
    EXPECT_TRUE(profiled.map.value("applyCameraProfile").toBool());
    EXPECT_GT(cv::norm(plain.image, profiled.image, cv::NORM_INF), 0.0);

    const Loaded unknown = load(raw->path, dngMetadata(), {{"applyCameraProfile", true}});
    EXPECT_EQ(cv::norm(plain.image, unknown.image, cv::NORM_INF), 0.0);
}

// Checksums of the developed pixels, row by row, recorded when the development last changed on
// purpose. Each file is developed twice: the second development runs in the buffers the first gave
// back, so leftovers of an earlier photo would show.
struct ChecksumCase
{
    const char *name;
    QVariantMap metadata;
    bool applyCameraProfile;
    const char *checksum;
};

QByteArray checksumOf(const cv::Mat &image)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.rows; ++y)
        hash.addData(QByteArrayView(image.ptr<char>(y), qsizetype(image.cols * image.elemSize())));
    return hash.result().toHex().left(16);
}

const ChecksumCase kChecksums[] = {
    {"upright", {{"File:FileType", "KDC"}}, false, "ddb7ee2dd8ea95cd"},
    {"turned_with_profile",
     {{"File:FileType", "KDC"}, {"EXIF:Orientation", 6}, {"EXIF:Make", "Canon"}, {"EXIF:Model", "Canon EOS 5D Mark II"}},
     true, "43252136b738bc8c"},
};

class DevelopedChecksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(DevelopedChecksum, IsUnchanged)
{
    const ChecksumCase &c = GetParam();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Loaded loaded = load(testFile("raw/RAW_KODAK_DC50.KDC"), c.metadata,
                                   {{"applyCameraProfile", c.applyCameraProfile}});
        ASSERT_FALSE(loaded.image.empty()) << loaded.error.toStdString();
        EXPECT_EQ(checksumOf(loaded.image).toStdString(), c.checksum);
    }
}

INSTANTIATE_TEST_SUITE_P(Kodak, DevelopedChecksum, ::testing::ValuesIn(kChecksums),
                         [](const auto &info) { return std::string(info.param.name); });

struct RegionCase
{
    const char *name;
    int orientation;
    QRect region;
};

const RegionCase kRegions[] = {
    {"even_corner", 1, QRect(0, 0, 40, 30)},
    {"odd_inside", 1, QRect(37, 21, 51, 33)},
    {"odd_turned", 6, QRect(13, 77, 29, 41)},
    {"transverse_at_edge", 7, QRect(141, 201, 19, 39)},
    {"reaching_outside", 3, QRect(200, 140, 100, 100)},
};

class RawRegion : public ::testing::TestWithParam<RegionCase> {};

// A region develops to exactly the pixels it has in the whole image.
TEST_P(RawRegion, EqualsThatPartOfTheWholeImage)
{
    const RegionCase &c = GetParam();
    const auto raw = syntheticRaw();
    const Loaded whole = load(raw->path, dngMetadata(c.orientation));
    const Loaded part = load(raw->path, dngMetadata(c.orientation), {{"region", c.region}});
    ASSERT_FALSE(whole.image.empty());
    ASSERT_FALSE(part.image.empty()) << part.error.toStdString();
    const QRect inside = c.region & QRect(0, 0, whole.image.cols, whole.image.rows);
    ASSERT_EQ(part.image.size(), cv::Size(inside.width(), inside.height()));
    const cv::Mat expected = whole.image(cv::Rect(inside.x(), inside.y(), inside.width(), inside.height()));
    EXPECT_EQ(cv::norm(part.image, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(part.map.value("fullSize").toSize(), QSize(whole.image.cols, whole.image.rows));
}

INSTANTIATE_TEST_SUITE_P(Regions, RawRegion, ::testing::ValuesIn(kRegions),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RawRegionFailure, RegionOutsideTheImageIsAnError)
{
    const auto raw = syntheticRaw();
    const Loaded part = load(raw->path, dngMetadata(), {{"region", QRect(500, 500, 10, 10)}});
    EXPECT_TRUE(part.image.empty());
    EXPECT_TRUE(part.error.contains("outside the image")) << part.error.toStdString();
}

// Every camera file of the repository and a few synthetic ones, developed while their metadata is
// still being read (from LibRaw's values) and with the metadata at hand (from exiftool's tags):
// the pixels must not differ, whether the tags agree with LibRaw's parse or not.
struct BothWaysCase
{
    const char *name;
    cfadng::Camera camera;
    QVariantMap changedTags; // tag names over exiftool's tags of the synthetic file, in every group
    bool applyCameraProfile;
    bool alike; // the tags develop what LibRaw's values develop
};

cfadng::Camera turnedCamera()
{
    cfadng::Camera camera;
    camera.orientation = 6;
    return camera;
}

const BothWaysCase kBothWays[] = {
    {"synthetic", {}, {}, false, true},
    {"black_level_per_position", blackPerPosition(), {}, false, true},
    {"turned_in_the_file", turnedCamera(), {}, false, true},
    {"tags_turn_otherwise", turnedCamera(), {{"Orientation", 3}}, false, false},
    {"camera_profile", {}, {{"Make", "Canon"}, {"Model", "Canon EOS 5D Mark II"}}, true, false},
    {"other_camera_without_profile", {}, {{"Make", "Canon"}, {"Model", "Canon EOS 5D Mark II"}}, false, true},
    // The mosaic directory's black level above LibRaw's: the tags change the levels.
    {"tags_raise_the_black_level", {}, {{"BlackLevel", "900"}}, false, false},
};

QVariantMap exifToolTags(const QString &path)
{
    VExifTool tool;
    return tool.cachedMetadata(path);
}

// The tags with the named ones changed in every group that has them.
QVariantMap changed(QVariantMap tags, const QVariantMap &names)
{
    for (auto name = names.cbegin(); name != names.cend(); ++name) {
        for (auto tag = tags.begin(); tag != tags.end(); ++tag) {
            if (tag.key().section(':', 1) == name.key())
                tag.value() = name.value();
        }
    }
    return tags;
}

// Metadata not yet read: the development cannot find it ready, and gets it when it waits.
picfile::PendingMetadata stillBeingRead(const QVariantMap &tags)
{
    return std::async(std::launch::deferred, [tags] { return tags; }).share();
}

// Developed from LibRaw's values while the metadata is still being read, then settled with it.
picfile::DecodedImage developedAheadAndSettled(const QString &path, const QVariantMap &tags, bool applyCameraProfile)
{
    picfile::DecodedImage ahead = picfile::developRaw(path, stillBeingRead(tags), applyCameraProfile);
    picfile::settleDevelopment(ahead, path, tags, applyCameraProfile);
    return ahead;
}

void expectSameDevelopment(const QString &path, const QVariantMap &tags, bool applyCameraProfile)
{
    const picfile::DecodedImage atHand = picfile::developRaw(path, picfile::readyMetadata(tags), applyCameraProfile);
    const picfile::DecodedImage ahead = developedAheadAndSettled(path, tags, applyCameraProfile);
    EXPECT_EQ(ahead.error.toStdString(), atHand.error.toStdString());
    ASSERT_EQ(ahead.ok(), atHand.ok());
    if (!atHand.ok())
        return;
    ASSERT_EQ(ahead.colour.type(), atHand.colour.type());
    ASSERT_EQ(ahead.colour.size(), atHand.colour.size());
    EXPECT_EQ(cv::norm(ahead.colour, atHand.colour, cv::NORM_INF), 0.0);
}

// A linear DNG, which LibRaw develops, gets the camera's profile as a mosaic does: its tone curve
// with the file's baseline exposure, also when developed before the metadata came.
TEST(RawDevelopment, LinearDngTakesTheCameraProfileAndItsBaselineExposure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("linear.dng");
    ASSERT_TRUE(cfadng::write(path, cfadng::demosaiced(cfadng::scene({64, 48}) * 0.25f)));
    const QVariantMap unknown{{"File:FileType", "DNG"}, {"EXIF:PhotometricInterpretation", 34892},
                              {"EXIF:BaselineExposure", 1.0}};
    QVariantMap known = unknown;
    known.insert("EXIF:Make", "Canon");
    known.insert("EXIF:Model", "Canon EOS 5D Mark II");

    const picfile::DecodedImage plain = picfile::developRaw(path, picfile::readyMetadata(known), false);
    ASSERT_TRUE(plain.ok()) << plain.error.toStdString();
    CameraProfile profile;
    ASSERT_TRUE(profile.load(":/profiles/Canon EOS 5D Mark II.gz"));
    profile.setBaseLineExposure(1.0f);
    cv::Mat profiled = plain.colour.clone();
    ASSERT_TRUE(profile.apply(profiled));
    ASSERT_GT(cv::norm(profiled, plain.colour, cv::NORM_INF), 0.0);

    const struct
    {
        const char *name;
        picfile::DecodedImage developed;
        const cv::Mat &expected;
    } cases[] = {
        {"at hand", picfile::developRaw(path, picfile::readyMetadata(known), true), profiled},
        {"ahead", developedAheadAndSettled(path, known, true), profiled},
        {"unknown camera", picfile::developRaw(path, picfile::readyMetadata(unknown), true), plain.colour},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.developed.ok()) << c.developed.error.toStdString();
        EXPECT_EQ(cv::norm(c.developed.colour, c.expected, cv::NORM_INF), 0.0);
    }
}

class DevelopedBothWays : public ::testing::TestWithParam<BothWaysCase> {};

TEST_P(DevelopedBothWays, GiveTheSamePixels)
{
    const BothWaysCase &c = GetParam();
    const auto raw = syntheticRaw(c.camera);
    const QVariantMap tags = exifToolTags(raw->path);
    ASSERT_EQ(tags.value("File:FileType").toString(), "DNG");
    for (auto it = c.changedTags.cbegin(); it != c.changedTags.cend(); ++it)
        ASSERT_TRUE(tags.contains("EXIF:" + it.key())) << it.key().toStdString();
    expectSameDevelopment(raw->path, changed(tags, c.changedTags), c.applyCameraProfile);
}

TEST_P(DevelopedBothWays, TellWhetherTheTagsDevelopAlike)
{
    const BothWaysCase &c = GetParam();
    const auto raw = syntheticRaw(c.camera);
    const QVariantMap tags = changed(exifToolTags(raw->path), c.changedTags);
    picfile::DecodedImage ahead = picfile::developRaw(raw->path, stillBeingRead(tags), c.applyCameraProfile);
    ASSERT_TRUE(ahead.ok());
    ASSERT_TRUE(ahead.developsAlike);
    EXPECT_EQ(picfile::settleDevelopment(ahead, raw->path, tags, c.applyCameraProfile), c.alike);
    EXPECT_FALSE(ahead.developsAlike); // settled once
}

INSTANTIATE_TEST_SUITE_P(Synthetic, DevelopedBothWays, ::testing::ValuesIn(kBothWays),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DevelopedBothWays, RaisedBlackLevelChangesThePixels)
{
    const auto raw = syntheticRaw();
    const QVariantMap tags = exifToolTags(raw->path);
    const QVariantMap raised = changed(tags, {{"BlackLevel", "900"}});
    const picfile::DecodedImage plain = developedAheadAndSettled(raw->path, tags, false);
    const picfile::DecodedImage darker = developedAheadAndSettled(raw->path, raised, false);
    ASSERT_TRUE(plain.ok() && darker.ok());
    EXPECT_LT(cv::sum(darker.colour)[1], cv::sum(plain.colour)[1]);
}

TEST(DevelopedBothWays, DevelopmentAheadLogsItsValuesOnce)
{
    const auto raw = syntheticRaw();
    const QVariantMap tags = exifToolTags(raw->path);
    MessageCapture log;
    ASSERT_TRUE(developedAheadAndSettled(raw->path, tags, false).ok());
    EXPECT_EQ(log.messages().count("Parsed RAW Metadata:"), 1);
}

TEST(DevelopedBothWays, OtherOrientationIsTurnedNotDevelopedAgain)
{
    const auto raw = syntheticRaw(turnedCamera());
    const QVariantMap tags = changed(exifToolTags(raw->path), {{"Orientation", 3}});
    MessageCapture log;
    ASSERT_TRUE(developedAheadAndSettled(raw->path, tags, false).ok());
    EXPECT_EQ(log.messages().count("Parsed RAW Metadata:"), 1);
}

// A camera file whose tags name no orientation (a CRW keeps its turn in its own record, which
// exiftool gives as a maker note's rotation) is turned as LibRaw reads it, at once or settled.
TEST(DevelopedBothWays, FilesOwnTurnHoldsWhereTheTagsNameNone)
{
    const auto raw = syntheticRaw(turnedCamera());
    const QVariantMap tags = exifToolTags(raw->path);
    ASSERT_EQ(tags.value("EXIF:Orientation").toInt(), 6);
    QVariantMap unnamed = tags;
    for (const QString &key : tags.keys()) {
        if (key.section(':', 1) == "Orientation")
            unnamed.remove(key);
    }
    const picfile::DecodedImage turned = picfile::developRaw(raw->path, picfile::readyMetadata(tags), false);
    ASSERT_TRUE(turned.ok());
    ASSERT_GT(turned.colour.rows, turned.colour.cols);
    const picfile::DecodedImage atHand = picfile::developRaw(raw->path, picfile::readyMetadata(unnamed), false);
    const picfile::DecodedImage ahead = developedAheadAndSettled(raw->path, unnamed, false);
    for (const picfile::DecodedImage *developed : {&atHand, &ahead}) {
        ASSERT_TRUE(developed->ok());
        ASSERT_EQ(developed->colour.size(), turned.colour.size());
        EXPECT_EQ(cv::norm(developed->colour, turned.colour, cv::NORM_INF), 0.0);
    }
}

// The file's orientation tag, as exiftool gives it and as LibRaw reads it, turns the frame, at once
// or settled, whether the pipeline or LibRaw develops it; a value outside 1-8 turns nothing (LibRaw
// makes a turn of it), and LibRaw's turn holds where the tags name none.
struct OrientationCase
{
    const char *name;
    bool linear; // developed by LibRaw
    int fileOrientation;
    bool tagsNameIt;
    int expected;
};

const OrientationCase kOrientations[] = {
    {"tags_name_none", false, 6, false, 6},
    {"zero", false, 0, true, 1},
    {"out_of_range_developed_by_libraw", true, 65535, true, 1},
    {"zero_developed_by_libraw", true, 0, true, 1},
};

class RawOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(RawOrientation, TurnsTheFrameAsTheTagSays)
{
    const OrientationCase &c = GetParam();
    QTemporaryDir dir;
    const cv::Mat scene = cfadng::scene({64, 48});
    const cv::Mat frame = c.linear ? cfadng::demosaiced(scene) : cfadng::mosaic(scene);
    const QString uprightPath = dir.filePath("upright.dng"), path = dir.filePath("turned.dng");
    cfadng::Camera camera;
    ASSERT_TRUE(cfadng::write(uprightPath, frame, camera));
    camera.orientation = c.fileOrientation;
    ASSERT_TRUE(cfadng::write(path, frame, camera));

    QVariantMap tags = exifToolTags(path);
    ASSERT_EQ(tags.value("EXIF:Orientation").toInt(), c.fileOrientation);
    if (!c.tagsNameIt)
        tags.remove("EXIF:Orientation");
    const picfile::DecodedImage upright = picfile::developRaw(uprightPath, picfile::readyMetadata(exifToolTags(uprightPath)), false);
    ASSERT_TRUE(upright.ok()) << upright.error.toStdString();
    cv::Mat expected = upright.colour.clone();
    picfile::orient(expected, c.expected);

    const picfile::DecodedImage atHand = picfile::developRaw(path, picfile::readyMetadata(tags), false);
    ASSERT_TRUE(atHand.ok()) << atHand.error.toStdString();
    picfile::DecodedImage ahead = picfile::developRaw(path, stillBeingRead(tags), false);
    ASSERT_TRUE(ahead.ok()) << ahead.error.toStdString();
    EXPECT_TRUE(picfile::settleDevelopment(ahead, path, tags, false));
    for (const cv::Mat &developed : {atHand.colour, ahead.colour}) {
        ASSERT_EQ(developed.size(), expected.size());
        EXPECT_EQ(cv::norm(developed, expected, cv::NORM_INF), 0.0);
    }
    EXPECT_EQ(picfile::rawUprightSize(path), QSize(expected.cols, expected.rows));
}

INSTANTIATE_TEST_SUITE_P(Tags, RawOrientation, ::testing::ValuesIn(kOrientations),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DevelopedBothWays, RepositorysCameraFilesGiveTheSameResult)
{
    QStringList files = {testFile("raw/RAW_KODAK_DC50.KDC")};
    const QDir samples(testFile("exiftool"));
    for (const QString &name : samples.entryList({"*.cr2", "*.cr3", "*.crw", "*.dng", "*.iiq", "*.mrw", "*.nef",
                                                 "*.raf", "*.raw", "*.rw2", "*.x3f"}, QDir::Files))
        files << samples.filePath(name);
    ASSERT_GE(files.size(), 12);
    VExifTool tool;
    for (const QString &path : files) {
        const QVariantMap tags = tool.cachedMetadata(path);
        for (const bool applyCameraProfile : {false, true}) {
            SCOPED_TRACE(path.toStdString() + (applyCameraProfile ? " with profile" : ""));
            expectSameDevelopment(path, tags, applyCameraProfile);
        }
    }
}

// A file read with its metadata still being read is handed on with LibRaw's values, as the batch
// tool reads; settled with exiftool's tags it must hold what a read with the tags at hand holds. It
// keeps its uid where LibRaw's orientation, ISO speed and development agree with the tags.
struct EarlyCase
{
    const char *name;
    const char *file;       // under testdata
    bool onSyntheticPixels; // the file's metadata copied onto a synthetic mosaic DNG
    bool agrees;
    bool agreesWithProfile; // the camera profile asked for
};

const EarlyCase kEarlyCases[] = {
    {"kodak_kdc", "raw/RAW_KODAK_DC50.KDC", false, true, true},
    {"canon_cr2", "exiftool/CanonRaw.cr2", true, true, true},
    {"canon_cr3", "exiftool/CanonRaw.cr3", true, true, true},
    {"canon_crw", "exiftool/CanonRaw.crw", true, true, true},
    {"dng", "exiftool/DNG.dng", true, true, true},
    // The synthetic DNG's UniqueCameraModel names no profile; LibRaw's make and model name one.
    {"fujifilm_raf", "exiftool/FujiFilm.raf", true, true, false},
    {"kyocera_raw", "exiftool/KyoceraRaw.raw", true, true, true},
    {"minolta_mrw", "exiftool/Minolta.mrw", true, true, false},
    {"nikon_nef", "exiftool/Nikon.nef", true, true, true},
    {"panasonic_rw2", "exiftool/Panasonic.rw2", true, true, true},
    {"phaseone_iiq", "exiftool/PhaseOne.iiq", true, true, true},
    {"sigma_x3f", "exiftool/Sigma.x3f", true, true, true},
};

cv::Mat pixelsOf(const QVariantMap &map)
{
    const auto image = imageOf(map);
    return image ? image->mat() : cv::Mat();
}

class HandedOnEarly : public ::testing::TestWithParam<EarlyCase> {};

TEST_P(HandedOnEarly, SettlesIntoTheReadWithTheTagsAtHand)
{
    const EarlyCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = testFile(c.file);
    if (c.onSyntheticPixels) {
        const QString dng = dir.filePath("with-metadata.dng");
        ASSERT_TRUE(cfadng::write(dng, cfadng::mosaic(cfadng::scene(cv::Size(64, 48)))));
        ASSERT_TRUE(VExifTool().copyMetadata(path, dng));
        path = dng;
    }
    const QVariantMap tags = exifToolTags(path);
    for (const bool applyCameraProfile : {false, true}) {
        SCOPED_TRACE(applyCameraProfile ? "with profile" : "without profile");
        const picfile::ReadResult atHand = picfile::readImage(path, tags, applyCameraProfile);
        const picfile::ReadResult early =
            picfile::readImage(path, stillBeingRead(tags), applyCameraProfile, false, QRect(), true);
        ASSERT_TRUE(atHand.error.isEmpty()) << atHand.error.toStdString();
        ASSERT_TRUE(early.settle);
        EXPECT_NE(early.map.value("metadata").toMap(), tags);
        const picfile::ReadResult settled = early.settle(tags);
        EXPECT_EQ(settled.map.value("metadata").toMap(), tags);
        EXPECT_EQ(settled.map.value("uid") == early.map.value("uid"), applyCameraProfile ? c.agreesWithProfile : c.agrees);
        const cv::Mat expected = pixelsOf(atHand.map), got = pixelsOf(settled.map);
        ASSERT_EQ(got.size(), expected.size());
        ASSERT_EQ(got.type(), expected.type());
        EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
        EXPECT_EQ(settled.map.value("fullSize"), atHand.map.value("fullSize"));
    }
}

INSTANTIATE_TEST_SUITE_P(RepositorysFiles, HandedOnEarly, ::testing::ValuesIn(kEarlyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HandedOnEarly, AnotherIsoSpeedGivesANewMapOverTheSamePixels)
{
    const auto raw = syntheticRaw();
    const QVariantMap tags = exifToolTags(raw->path);
    QVariantMap otherIso = tags;
    otherIso.insert("EXIF:ISO", 3200);
    const picfile::ReadResult early = picfile::readImage(raw->path, stillBeingRead(tags), false, false, QRect(), true);
    ASSERT_TRUE(early.settle);
    EXPECT_EQ(early.settle(tags).map.value("uid"), early.map.value("uid"));
    const picfile::ReadResult other = early.settle(otherIso);
    EXPECT_NE(other.map.value("uid"), early.map.value("uid"));
    EXPECT_EQ(imageOf(other.map), imageOf(early.map));
    EXPECT_EQ(other.map.value("metadata").toMap(), otherIso);
}

TEST(HandedOnEarlyRaster, JpegWaitsForItsMetadata)
{
    const QString path = testFile("camera-jpeg/Canon_40D.jpg");
    const QVariantMap tags = exifToolTags(path);
    const picfile::ReadResult early = picfile::readImage(path, stillBeingRead(tags), false, false, QRect(), true);
    EXPECT_FALSE(early.settle);
    EXPECT_EQ(early.map.value("metadata").toMap(), tags);
}

} // namespace
