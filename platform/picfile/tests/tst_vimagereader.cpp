#include "testimages.h"

#include <casenames.h>
#include <cfadng.h>
#include <oversizedimages.h>
#include <picfile/vimagereader.h>
#include <picfile/vimagereaderworker.h>
#include <pixbuffer/imagelimits.h>
#include <pixbuffer/imagemap.h>

#include <gtest/gtest.h>
#include <vexiftool/vexiftool.h>

#include <QDateTime>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QSize>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <OpenImageIO/imageio.h>

#include <chrono>
#include <future>

using namespace picfiletest;

namespace {

// Reads a file and returns the map of the completed read.
QVariantMap readWith(VImageReader &reader, const QString &path)
{
    QSignalSpy done(&reader, &VImageReader::imagedataChanged);
    reader.setFilepath(path);
    EXPECT_TRUE(waitForSignal(done)) << path.toStdString();
    return reader.imagedata();
}

// --- Orientation: every EXIF orientation comes out like the upright original. ---

struct OrientationCase
{
    const char *name;
    int orientation;
};

const OrientationCase kOrientations[] = {
    {"mirrored", 2}, {"turned_180", 3}, {"flipped", 4}, {"transposed", 5},
    {"turned_90_cw", 6}, {"transverse", 7}, {"turned_90_ccw", 8},
};

// One reader and one upright reference for all cases: each reader starts its own exiftool.
class ReaderOrientation : public ::testing::TestWithParam<OrientationCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_reader = new VImageReader;
        s_upright = imageOf(readWith(*s_reader, testFile("camera-jpeg/orientation/landscape_1.jpg")));
    }
    static void TearDownTestSuite()
    {
        delete s_reader;
        s_reader = nullptr;
        s_upright.reset();
    }
    static VImageReader *s_reader;
    static std::shared_ptr<ImageData> s_upright;
};

VImageReader *ReaderOrientation::s_reader = nullptr;
std::shared_ptr<ImageData> ReaderOrientation::s_upright;

TEST_P(ReaderOrientation, ComesOutUpright)
{
    VImageReader &reader = *s_reader;
    const auto upright = s_upright;
    ASSERT_TRUE(upright);
    const QString path = testFile("camera-jpeg/orientation/landscape_%1.jpg")
                             .arg(GetParam().orientation);
    const QVariantMap map = readWith(reader, path);
    const auto image = imageOf(map);
    ASSERT_TRUE(image) << reader.error().toStdString();
    EXPECT_EQ(image->size(), upright->size());
    EXPECT_EQ(map.value("fullSize").toSize(), upright->fullSize());
    // The files are one photograph re-encoded per orientation: about 0.06 of JPEG noise remains,
    // while a wrongly turned or mirrored copy is about 0.2 away.
    EXPECT_LT(meanDifference(image->mat(), upright->mat()), 0.1);
}

INSTANTIATE_TEST_SUITE_P(AllExifOrientations, ReaderOrientation, ::testing::ValuesIn(kOrientations),
                         [](const auto &info) { return std::string(info.param.name); });

// --- The image map ---

TEST(Reader, MapHasEveryKeyAndEachReadItsOwnUid)
{
    VImageReader reader;
    reader.setApplyCameraProfile(true);
    const QString path = testFile("camera-jpeg/Canon_40D.jpg");
    const QVariantMap first = readWith(reader, path);
    const auto image = imageOf(first);
    ASSERT_TRUE(image);
    EXPECT_EQ(first.value("filepath").toString(), path);
    EXPECT_EQ(first.value("metadata").toMap().value("EXIF:Make").toString(), "Canon");
    EXPECT_FALSE(first.value("uid").toString().isEmpty());
    ASSERT_TRUE(first.contains("applyCameraProfile"));
    EXPECT_TRUE(first.value("applyCameraProfile").toBool()); // the state it was read with, JPEG too
    EXPECT_EQ(first.value("fullSize").toSize(), image->fullSize());
    EXPECT_EQ(image->mat().type(), CV_8UC3);
    EXPECT_FALSE(reader.loading());
    EXPECT_TRUE(reader.error().isEmpty());

    QSignalSpy done(&reader, &VImageReader::imagedataChanged);
    reader.reload();
    ASSERT_TRUE(waitForSignal(done));
    EXPECT_NE(reader.imagedata().value("uid"), first.value("uid"));

    // Setting "" and then the same path reads again.
    reader.setFilepath(QString());
    const QVariantMap third = readWith(reader, path);
    EXPECT_NE(third.value("uid"), first.value("uid"));
    EXPECT_FALSE(third.value("applyCameraProfile").isNull());
}

TEST(Reader, RawFileIsDevelopedTo16BitWithItsMetadata)
{
    VImageReader reader;
    const QVariantMap map = readWith(reader, testFile("raw/RAW_KODAK_DC50.KDC"));
    const auto image = imageOf(map);
    ASSERT_TRUE(image) << reader.error().toStdString();
    EXPECT_EQ(image->mat().type(), CV_16UC3);
    EXPECT_GE(image->width(), 700);
    EXPECT_GE(image->height(), 450);
    EXPECT_TRUE(map.value("metadata").toMap().value("EXIF:Make").toString().contains("Kodak"));
    EXPECT_FALSE(map.value("applyCameraProfile").toBool());
    // A developed photograph, not an empty frame.
    const cv::Scalar mean = cv::mean(image->mat());
    EXPECT_GT(mean[0], 1000.0);
}

// Whether or not the metadata was still being read when the pixels were, the settled map holds what
// a plain read holds, and the reader holds the settled map.
TEST(Reader, HandingOnEarlySettlesEveryReadIntoAPlainRead)
{
    for (const char *file : {"raw/RAW_KODAK_DC50.KDC", "camera-jpeg/Canon_40D.jpg"}) {
        SCOPED_TRACE(file);
        VImageReader plain;
        const QVariantMap expected = readWith(plain, testFile(file));
        VImageReader early;
        early.setHandsOnEarly(true);
        QSignalSpy settled(&early, &VImageReader::metadataSettled);
        const QVariantMap first = readWith(early, testFile(file));
        ASSERT_TRUE(waitForSignal(settled));
        EXPECT_EQ(settled.at(0).at(0).toString(), first.value("uid").toString());
        const QVariantMap map = settled.at(0).at(1).toMap();
        EXPECT_EQ(map.value("metadata").toMap(), expected.value("metadata").toMap());
        EXPECT_EQ(early.imagedata().value("uid"), map.value("uid"));
        ASSERT_TRUE(imageOf(map) && imageOf(expected));
        EXPECT_EQ(cv::norm(imageOf(map)->mat(), imageOf(expected)->mat(), cv::NORM_INF), 0.0);
        QTest::qWait(50);
        EXPECT_EQ(settled.count(), 1);
    }
}

// A file's metadata is read beside the next file's decode: with the first file's tags held back,
// the second RAW frame still arrives, and once the tags are let go each file settles with its own.
TEST(Reader, NextReadDoesNotWaitForTheTagsOfTheOneBefore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList paths{dir.filePath("first.kdc"), dir.filePath("second.kdc")};
    QMap<QString, QVariantMap> tags;
    for (const QString &path : paths) {
        ASSERT_TRUE(QFile::copy(testFile("raw/RAW_KODAK_DC50.KDC"), path));
        tags.insert(path, VExifTool().cachedMetadata(path));
    }
    ASSERT_NE(tags.value(paths[0]), tags.value(paths[1])); // their file names differ

    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    VImageReader reader([released, tags](const QString &path) {
        released.wait();
        return tags.value(path);
    });
    // Let go before the reader goes, whatever the test's outcome.
    const auto letGo = qScopeGuard([&release, released] {
        if (released.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            release.set_value();
    });
    reader.setHandsOnEarly(true);
    QSignalSpy settled(&reader, &VImageReader::metadataSettled);
    QStringList uids;
    for (const QString &path : paths) {
        QSignalSpy done(&reader, &VImageReader::imagedataChanged);
        reader.setFilepath(path);
        ASSERT_TRUE(waitForSignal(done)) << "the read of " << path.toStdString() << " waited";
        ASSERT_TRUE(imageOf(reader.imagedata()));
        uids << reader.imagedata().value("uid").toString();
    }
    EXPECT_EQ(settled.count(), 0);

    release.set_value();
    ASSERT_TRUE(waitForSignal(settled, 2));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(settled.at(i).at(0).toString(), uids[i]);
        const QVariantMap map = settled.at(i).at(1).toMap();
        EXPECT_EQ(map.value("metadata").toMap(), tags.value(paths[i]));
        EXPECT_EQ(map.value("filepath").toString(), paths[i]);
    }
    EXPECT_EQ(reader.imagedata().value("metadata").toMap(), tags.value(paths[1]));
}

TEST(Reader, AlphaIsKeptAsItsOwnPlane)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("alpha.png");
    cv::Mat rgba;
    cv::merge(std::vector<cv::Mat>{pattern(CV_8U), alphaPattern(CV_8U)}, rgba);
    {
        auto out = OIIO::ImageOutput::create(path.toStdString());
        ASSERT_TRUE(out);
        OIIO::ImageSpec spec(rgba.cols, rgba.rows, 4, OIIO::TypeDesc::UINT8);
        spec.alpha_channel = 3;
        spec.attribute("oiio:UnassociatedAlpha", 1);
        ASSERT_TRUE(out->open(path.toStdString(), spec));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, rgba.data));
        ASSERT_TRUE(out->close());
    }
    VImageReader reader;
    const auto image = imageOf(readWith(reader, path));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->hasAlpha());
    EXPECT_EQ(image->mat().channels(), 3);
    EXPECT_EQ(meanDifference(image->mat(), pattern(CV_8U)), 0.0);
    EXPECT_EQ(meanDifference(image->alphaMat(), alphaPattern(CV_8U)), 0.0);
}

// Only a RAW is corrected: a camera's own JPEG is mostly corrected in the camera already.
TEST(Reader, LensCorrectionChangesRawImagesOfKnownLensesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Lens
    {
        const char *file;
        const char *model;
        bool corrected;
    };
    const Lens lenses[] = {{"known.dng", "EF24-70mm f/2.8L USM", true},
                           {"unknown.dng", "Imaginary 13mm f/0.7", false},
                           {"known.jpg", "EF24-70mm f/2.8L USM", false}};
    VImageReader plain;
    VImageReader corrected;
    corrected.setApplyLensCorrection(true);
    for (const Lens &lens : lenses) {
        SCOPED_TRACE(lens.file);
        const QString path = dir.filePath(lens.file);
        if (path.endsWith(".dng")) {
            ASSERT_TRUE(cfadng::write(path, cfadng::mosaic(cfadng::scene({480, 320}))));
        } else {
            ASSERT_TRUE(QFile::copy(testFile("camera-jpeg/orientation/landscape_1.jpg"), path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        }
        QProcess exiftool;
        exiftool.start("exiftool", {"-q", "-overwrite_original", "-Make=Canon",
                                    "-Model=Canon EOS 5D Mark II",
                                    QStringLiteral("-LensModel=%1").arg(lens.model),
                                    "-FocalLength=24", path});
        ASSERT_TRUE(exiftool.waitForFinished(60000));
        ASSERT_EQ(exiftool.exitCode(), 0);

        const auto before = imageOf(readWith(plain, path));
        const auto after = imageOf(readWith(corrected, path));
        ASSERT_TRUE(before && after);
        const bool changed = before->size() != after->size()
                             || meanDifference(before->mat(), after->mat()) > 0.005;
        EXPECT_EQ(changed, lens.corrected);
    }
}

// --- Failed reads: a map without image, an error, and the run goes on. ---

struct FailureCase
{
    const char *name;
    const char *file;     // in the test data, or made by the test when content is set
    const char *content;
};

const FailureCase kFailures[] = {
    {"damaged_jpeg", "camera-jpeg/corrupted.jpg", nullptr},
    {"missing_file", "camera-jpeg/no-such-file.jpg", nullptr},
    {"text_named_jpeg", "notes.jpg", "not an image"},
    {"text_named_raw", "notes.NEF", "not a raw file either"},
    // OpenImageIO fails on it without saying why.
    {"cut_off_ppm", "cut.ppm", "P6\n64 64\n255\nonly a few bytes of pixels"},
};

class ReaderFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(ReaderFailure, AnswersOnceWithoutImageAndWithError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = testFile(GetParam().file);
    if (GetParam().content) {
        path = dir.filePath(GetParam().file);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().content);
    }
    VImageReader reader;
    QSignalSpy done(&reader, &VImageReader::imagedataChanged);
    QSignalSpy errors(&reader, &VImageReader::errorChanged);
    reader.setFilepath(path);
    ASSERT_TRUE(waitForSignal(done));
    QTest::qWait(50);
    EXPECT_EQ(done.count(), 1);

    const QVariantMap map = reader.imagedata();
    EXPECT_FALSE(map.contains("image"));
    EXPECT_EQ(map.value("filepath").toString(), path);
    EXPECT_FALSE(map.value("uid").toString().isEmpty());
    EXPECT_TRUE(map.contains("applyCameraProfile"));
    EXPECT_TRUE(map.contains("fullSize"));
    EXPECT_TRUE(reader.error().contains(path)) << reader.error().toStdString();
    EXPECT_FALSE(reader.loading());

    // The same failure again is reported again: the error is cleared when a read starts.
    errors.clear();
    reader.reload();
    ASSERT_TRUE(waitForSignal(done, 2));
    EXPECT_EQ(errors.count(), 2); // "" at the start, the text at the end
    EXPECT_FALSE(reader.error().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderFailure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Images too large to take in: refused before pixels are allocated, with a clear reason. ---

struct OversizeCase
{
    const char *name;
    const char *file;     // in the test data; empty: made by the test
    double limitMegapixels; // 0: the default limit
    const char *reason;     // part of the error; empty when the read must succeed
};

const OversizeCase kOversized[] = {
    {"png_header_claims_400_megapixels", "", 0, "20000 x 20000 pixels, more than the limit of 250 megapixels"},
    {"tiff_with_600_channels", "", 0, "600 channels; at most 512"},
    {"jpeg_over_lowered_limit", "camera-jpeg/canon_hdr_NO.jpg", 1, "2048 x 1536 pixels, more than the limit of 1"},
    {"raw_over_lowered_limit", "raw/RAW_KODAK_DC50.KDC", 0.2, "more than the limit of 0.2 megapixels"},
    {"raw_under_raised_limit", "raw/RAW_KODAK_DC50.KDC", 0.5, ""},
};

class ReaderOversize : public ::testing::TestWithParam<OversizeCase>
{
protected:
    void TearDown() override { settings.remove(ImageLimits::kMaxMegapixelsKey); }
    QSettings settings{QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex")};
};

TEST_P(ReaderOversize, IsRefusedAloneWithItsSize)
{
    const OversizeCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (c.limitMegapixels > 0)
        settings.setValue(ImageLimits::kMaxMegapixelsKey, c.limitMegapixels);
    settings.sync();
    QString path = testFile(c.file);
    if (QByteArray(c.name).startsWith("png")) {
        path = dir.filePath("huge.png");
        writePngClaiming(path, 20000, 20000);
    } else if (QByteArray(c.name).startsWith("tiff")) {
        path = dir.filePath("wide.tif");
        writeTiffWithChannels(path, 600);
    }

    VImageReader reader;
    const QVariantMap map = readWith(reader, path);
    if (QByteArray(c.reason).isEmpty()) {
        EXPECT_TRUE(imageOf(map)) << reader.error().toStdString();
        return;
    }
    EXPECT_FALSE(map.contains("image"));
    EXPECT_TRUE(reader.error().contains(path)) << reader.error().toStdString();
    EXPECT_TRUE(reader.error().contains(QLatin1String(c.reason))) << reader.error().toStdString();

    // The next file reads as usual.
    EXPECT_TRUE(imageOf(readWith(reader, testFile("camera-jpeg/Canon_40D.jpg")))) << reader.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderOversize, ::testing::ValuesIn(kOversized),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Crop and superseded reads ---

// A crop gives the current file's image a new record and uid without reading again; the record
// handed out before (which the engine may still be reading) keeps its crop.
TEST(Reader, CropRectGivesTheHeldImageANewRecord)
{
    VImageReader reader;
    const QString path = testFile("camera-jpeg/orientation/landscape_1.jpg");
    const QVariantMap map = readWith(reader, path);
    const auto image = imageOf(map);
    ASSERT_TRUE(image);
    const QSize full = image->size();

    QSignalSpy cropped(&reader, &VImageReader::cropRectChanged);
    QSignalSpy changes(&reader, &VImageReader::imagedataChanged);
    reader.setCropRect(QRectF(0.25, 0.5, 0.5, 0.25));
    ASSERT_EQ(cropped.count(), 1);
    EXPECT_EQ(cropped.at(0).at(0).toRectF(), QRectF(0.25, 0.5, 0.5, 0.25));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_FALSE(reader.loading());
    const QVariantMap after = reader.imagedata();
    EXPECT_EQ(imageOf(after)->size(), QSize(full.width() / 2, full.height() / 4));
    EXPECT_EQ(image->size(), full);
    EXPECT_NE(after.value("uid"), map.value("uid"));
    EXPECT_EQ(after.value("filepath").toString(), path);

    reader.setCropRect(QRectF());
    EXPECT_EQ(imageOf(reader.imagedata())->size(), full);
    EXPECT_EQ(changes.count(), 2);
    // The whole image again is no change.
    reader.setCropRect(QRectF(0, 0, 1, 1));
    EXPECT_EQ(changes.count(), 2);

    // A crop set before a read applies to the image it reads, not to the one still held.
    const QVariantMap held = reader.imagedata();
    reader.setFilepath(testFile("camera-jpeg/orientation/landscape_3.jpg"));
    reader.setCropRect(QRectF(0, 0, 0.5, 0.5));
    EXPECT_EQ(reader.imagedata().value("uid"), held.value("uid"));
    EXPECT_EQ(imageOf(held)->size(), full);
    ASSERT_TRUE(waitForSignal(changes, 3));
    const auto next = imageOf(reader.imagedata());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->size(), QSize(full.width() / 2, full.height() / 2));
    EXPECT_EQ(next->fullSize(), full);
}

// --- Reduced preview: shown while the whole photo is read, then replaced by it. ---

// A JPEG of the pattern at the given size, stored turned by an EXIF orientation.
QString writeJpeg(const QTemporaryDir &dir, cv::Size size, int orientation)
{
    const QString path = dir.filePath(QStringLiteral("photo_%1.jpg").arg(orientation));
    const cv::Mat rgb = pattern(CV_8U, size);
    auto out = OIIO::ImageOutput::create(path.toStdString());
    OIIO::ImageSpec spec(rgb.cols, rgb.rows, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("Orientation", orientation);
    spec.attribute("Compression", "jpeg:95");
    if (!out || !out->open(path.toStdString(), spec) || !out->write_image(OIIO::TypeDesc::UINT8, rgb.data)
        || !out->close())
        return {};
    return path;
}

struct PreviewCase
{
    const char *name;
    int orientation;
    QSize preview; // upright
};

const PreviewCase kPreviews[] = {
    {"upright_half", 1, {1024, 768}},
    {"turned_half", 6, {768, 1024}},
};

class ReaderPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(ReaderPreview, ReducedCopyComesFirstAndShowsThePhoto)
{
    QTemporaryDir dir;
    const QString path = writeJpeg(dir, {2048, 1536}, GetParam().orientation);
    ASSERT_FALSE(path.isEmpty());
    VImageReader reader;
    QStringList order;
    QObject::connect(&reader, &VImageReader::previewChanged, [&] { order << "preview"; });
    QObject::connect(&reader, &VImageReader::imagedataChanged, [&] { order << "image"; });
    const auto full = imageOf(readWith(reader, path));
    ASSERT_TRUE(full);
    EXPECT_EQ(order, QStringList({"preview", "image"}));
    const auto preview = reader.preview().value<std::shared_ptr<ImageData>>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), GetParam().preview);
    cv::Mat reduced;
    cv::resize(full->mat(), reduced, preview->mat().size(), 0, 0, cv::INTER_AREA);
    EXPECT_LT(meanDifference(preview->mat(), reduced), 0.02);

    // The next read drops it at once; a photo too small to gain from one, or a RAW file whose
    // embedded preview is a tiny thumbnail, gives none.
    order.clear();
    readWith(reader, testFile("camera-jpeg/Nikon_D70.jpg"));
    EXPECT_EQ(order, QStringList({"preview", "image"}));
    EXPECT_FALSE(reader.preview().isValid());
    order.clear();
    readWith(reader, testFile("raw/RAW_KODAK_DC50.KDC"));
    EXPECT_EQ(order, QStringList({"image"}));
    EXPECT_FALSE(reader.preview().isValid());
}

// A reader nobody shows (the batch tool's) reads no reduced copy.
TEST(ReaderPreview, NoneIsMadeWithoutAReceiver)
{
    QTemporaryDir dir;
    const QString path = writeJpeg(dir, {2048, 1536}, 1);
    ASSERT_FALSE(path.isEmpty());
    VImageReader reader;
    ASSERT_TRUE(imageOf(readWith(reader, path)));
    EXPECT_FALSE(reader.preview().isValid());
}

INSTANTIATE_TEST_SUITE_P(Jpeg, ReaderPreview, ::testing::ValuesIn(kPreviews),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Read-ahead: the window's first photo decoded before it is asked for. ---

enum class Between { Nothing, FileReplaced, OtherFileRead };

struct ReadAheadCase
{
    const char *name;
    int orientation;
    Between between;
    QSize expected; // upright
};

const ReadAheadCase kReadAheads[] = {
    {"taken_upright", 1, Between::Nothing, {640, 480}},
    {"taken_turned", 6, Between::Nothing, {480, 640}},
    {"replaced_file_read_again", 1, Between::FileReplaced, {320, 240}},
    {"other_file_read_first", 1, Between::OtherFileRead, {640, 480}},
};

class ReaderReadAhead : public ::testing::TestWithParam<ReadAheadCase> {};

// The read of a photo read ahead gives what a plain read gives; the read-ahead never stands in for
// another file or for the file as it was before it changed.
TEST_P(ReaderReadAhead, GivesWhatAPlainReadGives)
{
    const ReadAheadCase &c = GetParam();
    QTemporaryDir dir, otherDir;
    const QString path = writeJpeg(dir, {640, 480}, c.orientation);
    const QString other = writeJpeg(otherDir, {320, 240}, 1);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    VImageReader reader;
    VImageReader::readAhead(path);
    if (c.between == Between::FileReplaced) {
        QThreadPool::globalInstance()->waitForDone(); // the read-ahead has decoded the file as it was
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::copy(other, path));
        QFile replaced(path);
        ASSERT_TRUE(replaced.open(QIODevice::ReadWrite));
        ASSERT_TRUE(replaced.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    } else if (c.between == Between::OtherFileRead) {
        const auto image = imageOf(readWith(reader, other));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(320, 240));
    }
    const auto image = imageOf(readWith(reader, path));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), c.expected);
    VImageReader plain;
    const auto expected = imageOf(readWith(plain, path));
    ASSERT_TRUE(expected);
    EXPECT_EQ(meanDifference(image->mat(), expected->mat()), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, ReaderReadAhead, ::testing::ValuesIn(kReadAheads),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Reader, OnlyTheLatestOfOverlappingReadsIsDelivered)
{
    VImageReader reader;
    QSignalSpy done(&reader, &VImageReader::imagedataChanged);
    const QString last = testFile("camera-jpeg/Nikon_D70.jpg");
    reader.setFilepath(testFile("camera-jpeg/canon_hdr_NO.jpg"));
    reader.setFilepath(last);
    ASSERT_TRUE(waitForSignal(done));
    QTest::qWait(300);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(reader.imagedata().value("filepath").toString(), last);
    EXPECT_TRUE(imageOf(reader.imagedata()));
}

// --- The worker of the external-editor road ---

TEST(ReaderWorker, UsesTheCallersMetadataAndAnswersWithTheExactPath)
{
    VImageReaderWorker worker;
    QSignalSpy loaded(&worker, &VImageReaderWorker::imageLoaded);
    QSignalSpy failed(&worker, &VImageReaderWorker::error);

    // The upright file with metadata saying "turned 90 degrees": the caller's metadata decides.
    const QString path = testFile("camera-jpeg/orientation/landscape_1.jpg");
    worker.loadImage(path, {{"EXIF:Orientation", 6.0}}, {{"applyCameraProfile", true}});
    ASSERT_EQ(loaded.count(), 1);
    const QVariantMap map = loaded.at(0).at(0).toMap();
    EXPECT_EQ(map.value("filepath").toString(), path);
    EXPECT_TRUE(map.value("applyCameraProfile").toBool());
    EXPECT_EQ(map.value("metadata").toMap().value("EXIF:Orientation").toDouble(), 6.0);
    const auto image = imageOf(map);
    ASSERT_TRUE(image);
    EXPECT_GT(image->height(), image->width()); // the landscape file turned to portrait

    worker.loadImage(testFile("camera-jpeg/corrupted.jpg"), {}, {});
    EXPECT_EQ(loaded.count(), 1);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("corrupted.jpg"));
}

// A phone's HEIC is turned by its container, which the decoder applies; the EXIF orientation
// repeating that turn must not turn it again.
TEST(ReaderWorker, HeicTurnedByItsContainerComesOutUpright)
{
    VImageReaderWorker worker;
    QSignalSpy loaded(&worker, &VImageReaderWorker::imageLoaded);
    worker.loadImage(testFile("camera-jpeg/orientation/landscape_1.jpg"), {}, {});
    ASSERT_EQ(loaded.count(), 1);
    const auto reference = imageOf(loaded.at(0).at(0).toMap());
    ASSERT_TRUE(reference);
    cv::Mat upright;
    cv::resize(reference->mat(), upright, {200, 150}, 0, 0, cv::INTER_AREA);

    const QString path = testFile("heic/landscape_irot_exif6.heic");
    for (const QVariantMap &metadata : {QVariantMap(), QVariantMap{{"EXIF:Orientation", 6.0}}}) {
        SCOPED_TRACE(metadata.isEmpty() ? "without metadata" : "with the file's EXIF orientation");
        loaded.clear();
        worker.loadImage(path, metadata, {});
        ASSERT_EQ(loaded.count(), 1);
        const auto image = imageOf(loaded.at(0).at(0).toMap());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(200, 150));
        EXPECT_LT(meanDifference(image->mat(), upright), 0.1);
    }
}

TEST(ReaderWorker, PreviewIsAReducedCopyOrNothing)
{
    QTemporaryDir dir;
    const QString path = writeJpeg(dir, {2048, 1536}, 1);
    ASSERT_FALSE(path.isEmpty());
    VImageReaderWorker worker;
    QSignalSpy previews(&worker, &VImageReaderWorker::previewLoaded);
    worker.loadPreview(path);
    ASSERT_EQ(previews.count(), 1);
    EXPECT_EQ(previews.at(0).at(0).toString(), path);
    const auto preview = previews.at(0).at(1).value<std::shared_ptr<ImageData>>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(1024, 768));
    worker.loadPreview(testFile("camera-jpeg/Nikon_D70.jpg"));
    worker.loadPreview(dir.filePath("missing.jpg"));
    EXPECT_EQ(previews.count(), 1);
}

TEST(ImageIOModule, QmlCreatesReaderAndWriter)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(VARNEL_BINARY_DIR "/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport VImageIO 1.0\nQtObject {\n"
                      "  property var reader: VImageReader { applyCameraProfile: true }\n"
                      "  property var writer: VImageWriter {}\n}\n",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *reader = qvariant_cast<VImageReader *>(root->property("reader"));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->applyCameraProfile());
    auto *writer = root->property("writer").value<QObject *>();
    EXPECT_TRUE(writer->property("canWrite").toBool());

    // The interface hands the map's image from JavaScript to the writer.
    const QVariantMap map = readWith(*reader, testFile("camera-jpeg/Canon_40D.jpg"));
    ASSERT_TRUE(imageOf(map));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("from-qml.jpg");
    QSignalSpy saved(writer, SIGNAL(imageSaved(QString,qint64,QString)));
    engine.globalObject().setProperty("map", engine.toScriptValue(map));
    engine.globalObject().setProperty("writer", engine.newQObject(writer));
    const QJSValue result = engine.evaluate(
        QStringLiteral("writer.saveImage(map.image, map.filepath, '%1', map, {})").arg(output));
    ASSERT_FALSE(result.isError()) << result.toString().toStdString();
    ASSERT_TRUE(waitForSignal(saved));
    EXPECT_EQ(saved.at(0).at(0).toString(), output);
}

} // namespace
