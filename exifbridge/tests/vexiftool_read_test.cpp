/*
 * Reads sample photos through VExifTool and checks the tag maps that come back: value types, key
 * groups, cache behaviour, file names and the treatment of large binary blocks. Some tests take
 * the map straight from getMetadata; the others go through readThroughCache, which calls
 * readMetadata and picks the map out of the readFinished signal. Where a file has to be renamed,
 * replaced or appear late, the test works on copies in its own temporary directory, so the samples
 * stay unchanged. The last test needs no file and checks variantSize, which the block tests use as
 * their measure.
 */
#include <vexiftool/vexiftool.h>

#include "messagecapture.h"

#include <gtest/gtest.h>

#include <cctype>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

const QString kTestData = QStringLiteral(VARNEL_TESTDATA_DIR);

// The relative path is decoded as Latin-1, so it must stay plain ASCII; names with other
// characters go through QString::fromUtf8 instead.
QString testFile(const char *relative)
{
    return kTestData + QLatin1Char('/') + QLatin1String(relative);
}

// Reads a file through readMetadata and returns the delivered map.
MetadataMap readThroughCache(VExifTool &exifTool, const QString &path)
{
    // The spy has to be connected before the call: the signal is expected while readMetadata runs,
    // and no event loop is spun here to wait for a later one.
    QSignalSpy spy(&exifTool, &VExifTool::readFinished);
    exifTool.readMetadata(path);
    EXPECT_EQ(spy.count(), 1) << "readFinished must come before readMetadata returns";
    // EXPECT_EQ lets the function run on, and ASSERT_EQ cannot be used in a function that returns
    // a value. This return keeps at(0) from indexing an empty spy.
    if (spy.count() != 1)
        return {};
    EXPECT_EQ(spy.at(0).at(0).toString(), path);
    return spy.at(0).at(1).value<QMap<QString, QVariant>>();
}

// QFile::copy does not overwrite, so a target that already exists must be removed first. The path
// is returned even when the copy failed; the failure is only recorded.
QString copyInto(const QTemporaryDir &dir, const QString &source, const QString &name)
{
    const QString target = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(source, target)) << target.toStdString();
    // The copy inherits the source's permissions, so a read-only sample would give a read-only
    // copy.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

TEST(VExifToolRead, MapsValuesWithoutPrintConversionByType)
{
    VExifTool exifTool;
    const MetadataMap map = exifTool.getMetadata(testFile("camera-jpeg/Nikon_D70.jpg"), false);

    EXPECT_EQ(map.value("EXIF:Make").typeId(), QMetaType::QString);
    EXPECT_EQ(map.value("EXIF:Make").toString(), "NIKON CORPORATION");
    // Whole numbers such as the orientation arrive as doubles too; there is no separate integer
    // type to handle.
    EXPECT_EQ(map.value("EXIF:Orientation").typeId(), QMetaType::Double);
    EXPECT_EQ(map.value("EXIF:FNumber").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(map.value("EXIF:FNumber").toDouble(), 9.0);
    // Numbers are doubles all the way: their text form must not pick up float noise.
    EXPECT_EQ(QString::number(map.value("EXIF:ExposureTime").toDouble()), "0.005");

    // The embedded ICC profile arrives as bytes with its own size in its header.
    const QByteArray icc = map.value("ICC_Profile:ICC_Profile").toByteArray();
    ASSERT_EQ(map.value("ICC_Profile:ICC_Profile").typeId(), QMetaType::QByteArray);
    // An ICC header takes 128 bytes. The ASSERT stops the test before the next lines read from a
    // shorter block.
    ASSERT_GT(icc.size(), 128);
    // An ICC profile starts with its total size as a big-endian 32-bit number, so a truncated or
    // padded block fails here.
    EXPECT_EQ(qFromBigEndian<quint32>(icc.constData()), quint32(icc.size()));
    EXPECT_EQ(icc.mid(36, 4), "acsp");

    // A tag that occurs twice (EXIF and XMP) is entered once, under its first instance's group;
    // no family-1 keys outside DNG files.
    EXPECT_FALSE(map.contains("XMP:FNumber"));
    EXPECT_FALSE(map.contains("IFD0:Make"));
    EXPECT_FALSE(map.contains("SourceFile"));
}

TEST(VExifToolRead, ListValuesKeepTheirElements)
{
    VExifTool exifTool;
    const MetadataMap map = exifTool.getMetadata(testFile("exiftool/XMP.jpg"), false);
    ASSERT_EQ(map.value("XMP:Subject").typeId(), QMetaType::QVariantList);
    // The comparison covers the order of the elements as well as their text.
    EXPECT_EQ(map.value("XMP:Subject").toList(),
              QVariantList({QString("ExifTool"), QString("Test"), QString("XMP")}));
}

TEST(VExifToolRead, DngFilesAlsoGetFamilyOneKeysWhateverTheSuffixCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both paths hold the same bytes, so a difference between the two maps can only come from the
    // name or location.
    const QString upper = copyInto(dir, testFile("exiftool/DNG.dng"), "Upper.DNG");
    VExifTool exifTool;
    for (const QString &path : {testFile("exiftool/DNG.dng"), upper}) {
        SCOPED_TRACE(path.toStdString());
        const MetadataMap map = readThroughCache(exifTool, path);
        EXPECT_EQ(map.value("EXIF:UniqueCameraModel").toString(), "Canon EOS 350D");
        EXPECT_EQ(map.value("IFD0:UniqueCameraModel").toString(), "Canon EOS 350D");
        EXPECT_EQ(map.value("IFD0:Make").toString(), "Canon");
        // Every instance enters under its family-1 group, also the ones after the first.
        EXPECT_TRUE(map.contains("SubIFD:ImageWidth"));
        EXPECT_TRUE(map.contains("IFD0:ImageWidth"));
    }
}

TEST(VExifToolRead, CacheServesSameFileAndRereadsRewrittenFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = copyInto(dir, testFile("camera-jpeg/Nikon_D70.jpg"), "photo.jpg");
    VExifTool exifTool;

    const MetadataMap first = readThroughCache(exifTool, path);
    ASSERT_EQ(first.value("EXIF:Make").toString(), "NIKON CORPORATION");
    {
        MessageCapture log;
        // Equal maps alone would not show a cache hit, since a second read of the unchanged file
        // gives the same values. The log message tells the two apart.
        EXPECT_EQ(readThroughCache(exifTool, path), first);
        EXPECT_TRUE(log.contains("Returning cached metadata"));
    }

    // The same path now holds another camera's file.
    ASSERT_TRUE(QFile::remove(path));
    copyInto(dir, testFile("camera-jpeg/Canon_40D.jpg"), "photo.jpg");
    MessageCapture log;
    const MetadataMap second = readThroughCache(exifTool, path);
    EXPECT_FALSE(log.contains("Returning cached metadata"));
    // A stale entry would still say NIKON CORPORATION here.
    EXPECT_EQ(second.value("EXIF:Make").toString(), "Canon");
}

TEST(VExifToolRead, FailedReadIsDeliveredEmptyAndNotCached)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("later.jpg");
    VExifTool exifTool;
    {
        MessageCapture log;
        // The file does not exist yet. The helper also checks that a failed read still emits
        // readFinished exactly once, so a caller waiting for the signal gets an answer.
        EXPECT_TRUE(readThroughCache(exifTool, path).isEmpty());
        EXPECT_TRUE(log.contains("Unable to run ExtractInfo"));
    }
    copyInto(dir, testFile("camera-jpeg/Canon_40D.jpg"), "later.jpg");
    // If the empty map of the failed read were served again, the make would be an empty string.
    EXPECT_EQ(readThroughCache(exifTool, path).value("EXIF:Make").toString(), "Canon");

    const QString notAnImage = dir.filePath("noise.jpg");
    QFile file(notAnImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 50 rounds of 6 bytes give 300 bytes of content that is no image, under a .jpg name.
    for (int i = 0; i < 50; ++i)
        file.write(QByteArray::fromHex("00010203fe80"));
    // Closing flushes the buffered bytes, so the reader finds the whole file on disk.
    file.close();
    EXPECT_TRUE(exifTool.getMetadata(notAnImage, false).isEmpty());
}

TEST(VExifToolRead, PathsDifferingInCaseAreSeparateEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lower = copyInto(dir, testFile("camera-jpeg/Nikon_D70.jpg"), "case.jpg");
    // This needs a case-sensitive file system; elsewhere the second copy meets the first one's
    // file and copyInto reports a failure.
    const QString upper = copyInto(dir, testFile("camera-jpeg/Canon_40D.jpg"), "CASE.jpg");
    VExifTool exifTool;
    EXPECT_EQ(readThroughCache(exifTool, lower).value("EXIF:Make").toString(), "NIKON CORPORATION");
    EXPECT_EQ(readThroughCache(exifTool, upper).value("EXIF:Make").toString(), "Canon");
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. The fileName is UTF-8 and is used on disk exactly as written.
struct OddNameCase {
    const char *name;
    const char *fileName;
};

// Many of these mean something to ExifTool when taken as arguments: a leading dash starts an
// option, and in an argument file a leading # starts a comment and a newline ends the argument.
// The quote, backslash and newline cases need a file system that allows those characters in a
// name.
const OddNameCase kOddNames[] = {
    {"spaces", "my photo  with spaces.jpg"},
    {"leading_space", " leading.jpg"},
    {"quotes", "it's \"quoted\".jpg"},
    {"leading_dash", "-ver.jpg"},
    {"option_like", "-stay_open"},
    {"hash", "#comment.jpg"},
    {"percent", "100%d%f%e.jpg"},
    {"non_ascii", "Fotografía Ærø 写真.jpg"},
    {"backslash", "back\\slash.jpg"},
    {"dollar_at", "price$5 @home.jpg"},
    {"newline", "line\nbreak.jpg"},
};

class VExifToolOddNames : public ::testing::TestWithParam<OddNameCase> {};

TEST_P(VExifToolOddNames, FileIsReadUnderItsOwnName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = QString::fromUtf8(GetParam().fileName);
    const QString path = copyInto(dir, testFile("camera-jpeg/Nikon_D70.jpg"), name);
    // copyInto only records a failed copy, so this stops the test before it reads a file that is
    // not there.
    ASSERT_TRUE(QFileInfo::exists(path));
    VExifTool exifTool;
    const MetadataMap map = readThroughCache(exifTool, path);
    // The name must come back character for character, which shows that nothing on the way split,
    // trimmed or re-encoded it.
    EXPECT_EQ(map.value("File:FileName").toString(), name);
    EXPECT_EQ(map.value("EXIF:Make").toString(), "NIKON CORPORATION");
}

INSTANTIATE_TEST_SUITE_P(Names, VExifToolOddNames, ::testing::ValuesIn(kOddNames),
                         [](const auto &info) { return std::string(info.param.name); });

// The map of each file holds as many entries as when every binary block was read; the blocks that
// sit apart in the file (previews, raw data) are listed by size instead of read.
struct BlockCase {
    const char *file;
    // An exact count, so a tag gained or lost through a changed sample or another ExifTool release
    // also fails the test.
    int entries;
    const char *block; // a key whose block is listed, or nullptr
};

const BlockCase kBlockCases[] = {
    {"exiftool/CanonRaw.crw", 167, nullptr},
    {"exiftool/CanonRaw.cr2", 215, "EXIF:PreviewImage"},
    {"exiftool/CanonRaw.cr3", 317, nullptr},
    {"exiftool/Nikon.nef", 222, "EXIF:JpgFromRaw"},
    {"exiftool/DNG.dng", 264, "EXIF:JpgFromRaw"},
    {"exiftool/FujiFilm.raf", 127, nullptr},
    {"raw/RAW_KODAK_DC50.KDC", 56, nullptr},
    {"camera-jpeg/Canon_40D.jpg", 117, nullptr},
};

class VExifToolBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(VExifToolBlocks, SameTagsWithoutTheImageBlocks)
{
    const BlockCase &param = GetParam();
    VExifTool exifTool;
    const MetadataMap map = exifTool.getMetadata(testFile(param.file), false);
    EXPECT_EQ(map.size(), param.entries);
    if (param.block) {
        // A block that was read would be a QByteArray; a listed one is a text that describes it.
        EXPECT_EQ(map.value(param.block).typeId(), QMetaType::QString);
        EXPECT_TRUE(map.value(param.block).toString().startsWith("Binary data ")) << param.block;
    }
    // What is still read whole is small: maker-note records, JPEG thumbnails, the ICC profile.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        EXPECT_LT(variantSize(it.value()), 65536) << it.key().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, VExifToolBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const auto &info) {
                             // The suffix stays in the name, since three samples are called
                             // CanonRaw: CanonRaw.crw becomes CanonRaw_crw. The folder is dropped,
                             // so two samples with the same file name in different folders would
                             // clash.
                             std::string name = QFileInfo(info.param.file).fileName().toStdString();
                             // The cast matters because std::isalnum is undefined for negative
                             // char values.
                             for (char &c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(VExifToolRead, SizeEstimateFollowsValueKinds)
{
    // Keys and text count two bytes per character, numbers eight, byte arrays their length. The
    // map and the list add nothing themselves, so the total is 31.
    const QVariantMap nested{{"ab", 1.0}, {"list", QVariantList{QString("xyz"), QByteArray(5, 'x')}}};
    EXPECT_EQ(variantSize(QVariant(2.5)), 8);
    EXPECT_EQ(variantSize(QVariant(QString("abcd"))), 8);
    EXPECT_EQ(variantSize(QVariant(QByteArray(7, 'x'))), 7);
    EXPECT_EQ(variantSize(QVariant()), 8);
    // 2*2 + 8, plus 2*4 + (6 + 5)
    EXPECT_EQ(variantSize(QVariant(nested)), 12 + 19);
}

} // namespace
