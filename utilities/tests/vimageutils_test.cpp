/*
 * Checks the file helpers of VImageUtils: extension lists, export formats, path and URL splitting,
 * name shortening, image sizes and ImageData queries. Tables drive the pure text functions. The
 * size tests write or copy files into a temporary folder, ask for sizes, and use VImageUtilsProbe
 * to tell an answer from the cache from a new header read. Expected warnings are registered with
 * QTest::ignoreMessage just before the calls that emit them. The FIFO and large-file tests also
 * put a time limit on the answer.
 */
#include <pixkit/vimageutils.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Looks into the size cache of an instance.
struct VImageUtilsProbe
{
    // A cache hit leaves this count unchanged, so tests compare it to see whether a file was read
    // again.
    static int headerReads(const VImageUtils &utils) { return utils.m_headerReads; }
    static bool cached(const VImageUtils &utils, const QString &path)
    {
        // The absolute path is formed from the text, so a deleted file can still be looked up. It
        // has to match the key the cache uses.
        return utils.m_sizeCache.contains(QFileInfo(path).absoluteFilePath());
    }
};

namespace {

// The build must define VARNEL_TESTDATA_DIR as a string literal.
const QString kTestData = QStringLiteral(VARNEL_TESTDATA_DIR);

QString writeImage(const QTemporaryDir &dir, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString path = dir.filePath(name);
    // The suffix of the name selects the file format. EXPECT is used because the ASSERT macros
    // need a function that returns void.
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

TEST(FormatLists, HoldTheSupportedExtensionsInOrder)
{
    const QStringList raw = VImageUtils::rawFileFormats();
    const QStringList other = VImageUtils::nonRawFileFormats();
    const QStringList all = VImageUtils::supportedFileFormats();
    EXPECT_EQ(raw.size(), 46);
    EXPECT_EQ(other.size(), 21);
    // This is an ASSERT because the at() calls below would run off a shorter list.
    ASSERT_EQ(all.size(), 67);
    // The non-raw entries come first, so index 21 is the first raw one.
    EXPECT_EQ(all, other + raw);
    EXPECT_EQ(all.first(), "bmp");
    EXPECT_EQ(all.at(1), "heic");
    EXPECT_EQ(all.at(3), "jpg");
    EXPECT_EQ(all.at(21), "3fr");
    EXPECT_EQ(all.at(65), "sti");
    EXPECT_EQ(all.last(), "x3f");
    // A set drops duplicates, so its size equals the list's only if there are none.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 67) << "an entry appears twice";
    for (const QString &extension : all)
        EXPECT_EQ(extension, extension.toLower());
    EXPECT_TRUE(raw.contains("dng"));
    EXPECT_FALSE(raw.contains("tif"));
    EXPECT_FALSE(raw.contains("tiff"));
}

struct RawCase
{
    const char *name;
    const char *path;
    bool raw;
};

// Case does not matter, and only the text after the last dot of the file name counts:
// archive.cr2.tar.gz ends in gz, and the dot in /photos.cr2/readme belongs to the folder.
const RawCase kRawCases[] = {
    {"upper_cr2", "/photos/IMG_0001.CR2", true},
    {"upper_dng", "/photos/scan.DNG", true},
    {"mixed_case_nef", "a/b/c.NeF", true},
    {"x3f", "sigma.x3f", true},
    {"tif", "/photos/scan.tif", false},
    {"jpeg", "/photos/holiday.jpeg", false},
    {"no_dot", "/photos/raw", false},
    {"tar_gz", "/photos/archive.cr2.tar.gz", false},
    {"dot_in_folder", "/photos.cr2/readme", false},
    {"empty", "", false},
};

class IsRawFile : public ::testing::TestWithParam<RawCase> {};

TEST_P(IsRawFile, LooksAtTheLastSuffixOnly)
{
    EXPECT_EQ(VImageUtils::isRawFile(QString::fromUtf8(GetParam().path)), GetParam().raw);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsRawFile, ::testing::ValuesIn(kRawCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ExportCase
{
    const char *name;
    const char *source;
    const char *output; // nullptr: the one-argument form
    const char *expected;
};

// An empty source gives an empty result whatever the output is. Otherwise "preserve" turns raw
// into dng and keeps other extensions with their case, and "dng" stays dng for raw sources but
// becomes tiff for the rest. Other outputs pass through unchanged, and the form without an output
// gives tiff.
const ExportCase kExportCases[] = {
    {"preserve_raw", "CR2", "preserve", "dng"},
    {"preserve_keeps_case", "JPG", "preserve", "JPG"},
    {"preserve_any_case", "nef", "PreServe", "dng"},
    {"dng_from_jpg", "jpg", "dng", "tiff"},
    {"dng_upper_from_nef", "nef", "DNG", "dng"},
    {"other_output_unchanged", "png", "JPEG", "JPEG"},
    {"raw_to_jpeg", "cr3", "jpg", "jpg"},
    {"empty_source_preserve", "", "preserve", ""},
    {"empty_source_dng", "", "dng", ""},
    {"empty_source_jpeg", "", "jpeg", ""},
    {"default_png", "png", nullptr, "tiff"},
    {"default_cr2", "cr2", nullptr, "tiff"},
    {"default_empty", "", nullptr, ""},
};

class ExportExtension : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportExtension, FollowsTheSourceAndFormat)
{
    const ExportCase &c = GetParam();
    const QString source = QString::fromUtf8(c.source);
    const QString result = c.output ? VImageUtils::getExportExtension(source, QString::fromUtf8(c.output))
                                    : VImageUtils::getExportExtension(source);
    EXPECT_EQ(result, QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportExtension, ::testing::ValuesIn(kExportCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct PathCase
{
    const char *name;
    const char *path;
    const char *fileName;
    const char *baseName;
    const char *folder;
    const char *extension;
};

// The base name loses only the last suffix, so photo.final.tif keeps photo.final. A path without a
// folder reports ".", and the extension keeps its case.
const PathCase kPathCases[] = {
    {"plain", "/a/b/photo.JPG", "photo.JPG", "photo", "/a/b", "JPG"},
    {"two_dots", "/a/b/photo.final.tif", "photo.final.tif", "photo.final", "/a/b", "tif"},
    {"no_extension", "/a/b/photo", "photo", "photo", "/a/b", ""},
    {"relative", "photo.png", "photo.png", "photo", ".", "png"},
    {"blank_in_name", "/a b/c d.nef", "c d.nef", "c d", "/a b", "nef"},
};

class PathHelpers : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathHelpers, SplitThePath)
{
    const PathCase &c = GetParam();
    VImageUtils utils;
    // The test creates none of these paths, so the answers have to come from the text alone.
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(utils.getFilename(path), QString::fromUtf8(c.fileName));
    EXPECT_EQ(utils.getBaseName(path), QString::fromUtf8(c.baseName));
    EXPECT_EQ(utils.getPath(path), QString::fromUtf8(c.folder));
    EXPECT_EQ(utils.getExtension(path), QString::fromUtf8(c.extension));
}

INSTANTIATE_TEST_SUITE_P(Cases, PathHelpers, ::testing::ValuesIn(kPathCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct FittingCase
{
    const char *name;
    QString base;
    // What will be appended to the base. It is never shortened itself, but its bytes count towards
    // the limit.
    QString rest;
    // The limit is 255 bytes for base and rest together. "-varnel-sharpen.jpg" takes 19, which
    // leaves 236 or 118 two-byte letters; "-2" costs two bytes more and leaves 117. In the
    // combining case 244 bytes remain: 81 * 3 = 243 plus a bare "e" would fit, but a letter must
    // not lose its mark, so both go.
    QString fitted;
};

// "é" and "日" take 2 and 3 bytes; "e" + U+0301 is one character of 3 bytes.
const FittingCase kFittingCases[] = {
    {"fits_as_is", QStringLiteral("photo"), QStringLiteral("-varnel.jpg"), QStringLiteral("photo")},
    {"two_byte_letters", QString(120, QChar(0xe9)), QStringLiteral("-varnel-sharpen.jpg"), QString(118, QChar(0xe9))},
    {"numbered", QString(120, QChar(0xe9)), QStringLiteral("-varnel-sharpen-2.jpg"), QString(117, QChar(0xe9))},
    {"long_prefix", QString(60, QChar(0xe9)), QString(100, QChar(0xe9)) + QStringLiteral("-varnel-sharpen.jpg"),
     QString(18, QChar(0xe9))},
    {"combining_mark_kept_with_its_letter", QString(81, QChar(0x65e5)) + QStringLiteral("e\u0301"),
     QStringLiteral("-varnel.jpg"), QString(81, QChar(0x65e5))},
    {"one_character_stays", QStringLiteral("ab"), QString(300, QLatin1Char('x')), QStringLiteral("a")},
};

class BaseFitting : public ::testing::TestWithParam<FittingCase> {};

TEST_P(BaseFitting, ShortensTheBaseByWholeCharactersToTheNameLimit)
{
    const FittingCase &c = GetParam();
    const QString fitted = VImageUtils::baseFitting(c.base, c.rest);
    EXPECT_EQ(fitted, c.fitted);
    // A rest of 300 bytes cannot fit with any base. One character is kept even then, so the limit
    // is checked only for longer results.
    if (fitted.size() > 1)
        EXPECT_LE(QFile::encodeName(fitted + c.rest).size(), 255);
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseFitting, ::testing::ValuesIn(kFittingCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UrlConversions, LocalFilesRoundTripWithRealBlanks)
{
    VImageUtils utils;
    const QUrl url(QStringLiteral("file:///tmp/a%20b/c%23d.jpg"));
    EXPECT_EQ(utils.urlToString(url), "/tmp/a b/c#d.jpg");
    EXPECT_EQ(utils.stringToUrl("/tmp/a b/c#d.jpg"), url);
    // In a plain path %20 is three real characters of the name. It must come back unchanged and
    // not turn into a blank.
    EXPECT_EQ(utils.urlToString(utils.stringToUrl("/tmp/x%20y.jpg")), "/tmp/x%20y.jpg");
}

TEST(UrlConversions, NetworkUrlWarnsAndGivesItsText)
{
    VImageUtils utils;
    const QUrl url(QStringLiteral("https://example.com/a.jpg"));
    // The expected warnings must be registered before the call that emits them.
    QTest::ignoreMessage(QtWarningMsg,
                         "urlToString got a non-file URL. Conversion may miss special characters.");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^URL: QUrl\\(.*\\)$"));
    QTest::ignoreMessage(QtWarningMsg, "URL to String: \"https://example.com/a.jpg\"");
    EXPECT_EQ(utils.urlToString(url), "https://example.com/a.jpg");
}

class OrientedSize : public ::testing::TestWithParam<int> {};

// The files of orientations 5 to 8 store the picture as 450 x 600; turned upright all show 600 x 450.
TEST_P(OrientedSize, IsTheDisplayedSize)
{
    VImageUtils utils;
    const QString path = kTestData + QStringLiteral("/camera-jpeg/orientation/landscape_%1.jpg")
                                         .arg(GetParam());
    // Without this check a missing test file would look like a wrong size.
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(utils.imageSize(path), QSize(600, 450));
}

// Range leaves out its end value, so this runs orientations 1 to 8.
INSTANTIATE_TEST_SUITE_P(Orientations, OrientedSize, ::testing::Range(1, 9),
                         [](const auto &info) { return "orientation_" + std::to_string(info.param); });

TEST(RawImageSize, ComesFromTheRawHeader)
{
    VImageUtils utils;
    EXPECT_EQ(utils.imageSize(kTestData + "/raw/RAW_KODAK_DC50.KDC"), QSize(768, 512));
    EXPECT_EQ(utils.imageSize(kTestData + "/exiftool/Nikon.nef"), QSize(3039, 2014));

    // A raw extension OpenImageIO does not list goes to the raw reader as well.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString unlisted = dir.filePath("camera.ari");
    // The bytes are the same as in the first check and only the suffix differs, so the size must
    // be the same too.
    ASSERT_TRUE(QFile::copy(kTestData + "/raw/RAW_KODAK_DC50.KDC", unlisted));
    EXPECT_EQ(utils.imageSize(unlisted), QSize(768, 512));
}

TEST(ImageSizeCache, ReadsAnUnchangedFileOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeImage(dir, "a.png", {40, 30});
    VImageUtils utils;
    EXPECT_EQ(utils.imageSize(path), QSize(40, 30));
    EXPECT_EQ(utils.imageSize(path), QSize(40, 30));
    // Two questions but one read: the second answer came from the cache.
    EXPECT_EQ(VImageUtilsProbe::headerReads(utils), 1);

    // Another instance keeps its own cache.
    VImageUtils other;
    EXPECT_EQ(other.imageSize(path), QSize(40, 30));
    EXPECT_EQ(VImageUtilsProbe::headerReads(other), 1);
}

TEST(ImageSizeCache, RewrittenFileIsReadAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeImage(dir, "a.png", {40, 30});
    VImageUtils utils;
    ASSERT_EQ(utils.imageSize(path), QSize(40, 30));
    QThread::msleep(20); // a newer change time
    // The path stays the same, so the cache must compare the state of the file as well as its
    // name.
    writeImage(dir, "a.png", {10, 70});
    EXPECT_EQ(utils.imageSize(path), QSize(10, 70));
    EXPECT_EQ(VImageUtilsProbe::headerReads(utils), 2);
}

TEST(ImageSizeCache, FileReplacedByRenameIsReadAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeImage(dir, "a.png", {40, 30});
    // This file is written before a.png is first looked up, so its write time is older than the
    // cache entry. The replacement must be noticed all the same.
    const QString other = writeImage(dir, "b.png", {8, 9});
    VImageUtils utils;
    ASSERT_EQ(utils.imageSize(path), QSize(40, 30));
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_EQ(utils.imageSize(path), QSize(8, 9));
}

TEST(ImageSizeCache, DeletedFileIsForgotten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeImage(dir, "gone.png", {40, 30});
    VImageUtils utils;
    ASSERT_EQ(utils.imageSize(path), QSize(40, 30));
    ASSERT_TRUE(QFile::remove(path));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not get image size: \".+\"$"));
    EXPECT_EQ(utils.imageSize(path), QSize(-1, -1));
    // A failed lookup must also drop the old entry, not just report the failure.
    EXPECT_FALSE(VImageUtilsProbe::cached(utils, path));
}

TEST(ImageSizeCache, SpellingsOfOnePathShareAnEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeImage(dir, "a b.png", {12, 34});
    // A different file whose name contains a literal %20. If the cache decoded names, it would
    // take the two for one.
    writeImage(dir, "a%20b.png", {56, 78});
    VImageUtils utils;
    EXPECT_EQ(utils.imageSize(path), QSize(12, 34));
    EXPECT_EQ(utils.imageSize(dir.filePath("a%20b.png")), QSize(56, 78));
    EXPECT_EQ(utils.imageSize(dir.path() + "/./a b.png"), QSize(12, 34));
    // Three questions and two files: the spelling with "/./" found the entry of the first.
    EXPECT_EQ(VImageUtilsProbe::headerReads(utils), 2);
}

TEST(ImageSizeCache, DropsTheLeastRecentlyUsedBeyondOneHundred)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = writeImage(dir, "source.png", {3, 2});
    QStringList paths;
    // One file more than the cache holds.
    for (int i = 0; i < 101; ++i) {
        const QString path = dir.filePath(QStringLiteral("copy%1.png").arg(i));
        ASSERT_TRUE(QFile::copy(source, path));
        paths << path;
    }
    VImageUtils utils;
    for (const QString &path : paths)
        ASSERT_EQ(utils.imageSize(path), QSize(3, 2));
    // The files were asked for in order, so the first is the least recently used and makes room
    // for the last. The second must still be there.
    EXPECT_FALSE(VImageUtilsProbe::cached(utils, paths.first()));
    EXPECT_TRUE(VImageUtilsProbe::cached(utils, paths.at(1)));
    EXPECT_TRUE(VImageUtilsProbe::cached(utils, paths.last()));
    EXPECT_EQ(utils.imageSize(paths.first()), QSize(3, 2));
    // 101 first reads, plus one more for the file that was dropped.
    EXPECT_EQ(VImageUtilsProbe::headerReads(utils), 102);
}

TEST(ImageSizeCache, UnreadableFilesWarnEveryTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile text(dir.filePath("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    VImageUtils utils;
    for (const QString &path : {dir.filePath("missing.jpg"), text.fileName()}) {
        // Each file is asked for twice, because a failure must not be remembered and has to warn
        // again.
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not get image size: \".+\"$"));
            EXPECT_EQ(utils.imageSize(path), QSize(-1, -1)) << path.toStdString();
        }
        EXPECT_FALSE(VImageUtilsProbe::cached(utils, path));
    }
    // Two files times two questions; the missing file counts as a read attempt too.
    EXPECT_EQ(VImageUtilsProbe::headerReads(utils), 4);
}

// A FIFO named like a photo, or linked under such a name, is answered without opening it: a reader
// would wait for a writer, and the window asking would freeze.
TEST(ImageSize, FifoNamedLikeAPhotoIsNotWaitedOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    VImageUtils utils;
    // The FIFO is asked for by its own name and through two links, one of them with a raw suffix,
    // so the check must follow links and come before a reader is chosen.
    for (const char *name : {"pipe.jpg", "link.tif", "link.NEF"}) {
        const QString path = dir.filePath(QLatin1String(name));
        if (path != fifo)
            ASSERT_TRUE(QFile::link(fifo, path));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not get image size: \".+\"$"));
        // The question runs on another thread, so a blocked open() cannot hold up the test itself.
        auto size = std::async(std::launch::async, [&] { return utils.imageSize(path); });
        // Stored before the loop below lets a stuck reader go, so a late answer still counts as a
        // failure.
        const bool answered = size.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // A reader stuck in open() is let go by a writer that comes and leaves, as often as it opens.
        while (size.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            // With O_NONBLOCK this open fails at once when no reader waits, so the test thread
            // cannot block here. The loop must succeed before the future is destroyed, as its
            // destructor waits for the task.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_TRUE(answered) << name;
        EXPECT_EQ(size.get(), QSize(-1, -1)) << name;
    }
    // The FIFO must be refused before the step that counts a header read.
    EXPECT_EQ(VImageUtilsProbe::headerReads(utils), 0);
}

// Only the reader the extension names is tried: a large file that is no image fails at once.
TEST(ImageSize, LargeFileOfZerosFailsPromptly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VImageUtils utils;
    // The two names lead to different readers, one for raw files and one for ordinary images.
    for (const char *name : {"zeros.NEF", "zeros.jpg"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Extends the empty file to 64 * 2^20 = 67108864 bytes that read as zeros.
        ASSERT_TRUE(file.resize(qint64(64) << 20));
        file.close();
        QElapsedTimer timer;
        timer.start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not get image size: \".+\"$"));
        EXPECT_EQ(utils.imageSize(file.fileName()), QSize(-1, -1)) << name;
        // Two seconds leave room for a slow machine but not for a long search through the
        // contents.
        EXPECT_LT(timer.elapsed(), 2000) << name;
    }
}

TEST(ImageRecords, NullRecordHasNoSize)
{
    VImageUtils utils;
    const std::shared_ptr<ImageData> blank = utils.blankImage();
    // The blank image is a null pointer, so each function that takes a record has to accept null.
    EXPECT_EQ(blank, nullptr);
    EXPECT_EQ(utils.imageSize(blank), QSize(-1, -1));
    EXPECT_EQ(utils.fullImageSize(blank), QSize(-1, -1));
    EXPECT_TRUE(utils.isEmpty(blank));
    // A record that exists but holds no pixels is empty as well.
    EXPECT_TRUE(utils.isEmpty(std::make_shared<ImageData>()));
}

TEST(ImageRecords, RecordAnswersItsSizes)
{
    VImageUtils utils;
    // cv::Mat takes rows first, so 50 rows by 100 columns is a QSize of 100 x 50.
    auto image = std::make_shared<ImageData>(cv::Mat(50, 100, CV_8UC3, cv::Scalar::all(7)));
    EXPECT_EQ(utils.imageSize(image), image->size());
    EXPECT_EQ(utils.fullImageSize(image), image->fullSize());
    EXPECT_EQ(utils.fullImageSize(image), QSize(100, 50));
    EXPECT_FALSE(utils.isEmpty(image));
}

TEST(ImageRecords, VariantIsValidWhenItHoldsAnything)
{
    VImageUtils utils;
    EXPECT_FALSE(utils.isValidVariant(QVariant()));
    // Validity asks only whether the variant holds a value; a null pointer or a 0 is still a
    // value.
    EXPECT_TRUE(utils.isValidVariant(QVariant::fromValue(std::shared_ptr<ImageData>())));
    EXPECT_TRUE(utils.isValidVariant(QVariant(0)));
}

TEST(ImageRecords, BlankImageIsARecordWithoutPixels)
{
    VImageUtils utils;
    EXPECT_TRUE(utils.isBlankImage(QVariant::fromValue(utils.blankImage())));
    EXPECT_TRUE(utils.isBlankImage(QVariant::fromValue(std::make_shared<ImageData>())));
    const auto image = std::make_shared<ImageData>(cv::Mat(2, 3, CV_8UC3, cv::Scalar::all(7)));
    EXPECT_FALSE(utils.isBlankImage(QVariant::fromValue(image)));
    // Blank needs a record inside the variant: an empty variant or a string is not a blank image,
    // although neither has pixels.
    EXPECT_FALSE(utils.isBlankImage(QVariant()));
    EXPECT_FALSE(utils.isBlankImage(QVariant(QStringLiteral("pixels"))));
}

struct RectCase
{
    const char *name;
    QRectF rect;
    bool empty;
};

// A rectangle is empty when width or height is zero or less; its position plays no part.
// Comparisons with NaN are false, so a NaN width alone does not make it empty, but a zero height
// next to it does.
const RectCase kRectCases[] = {
    {"zero_width", QRectF(0, 0, 0, 10), true},
    {"negative_height", QRectF(0, 0, 5, -1), true},
    {"unit_at_origin", QRectF(0, 0, 1, 1), false},
    {"unit_far_away", QRectF(-500, 900, 1, 1), false},
    {"nan_width", QRectF(0, 0, std::nan(""), 1), false},
    {"nan_width_zero_height", QRectF(0, 0, std::nan(""), 0), true},
};

class RectEmpty : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectEmpty, NeedsPositiveWidthAndHeight)
{
    VImageUtils utils;
    EXPECT_EQ(utils.isEmpty(GetParam().rect), GetParam().empty);
}

INSTANTIATE_TEST_SUITE_P(Cases, RectEmpty, ::testing::ValuesIn(kRectCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
