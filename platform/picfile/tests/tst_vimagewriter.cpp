#include "testimages.h"

#include <picfile/vimagereader.h>
#include <picfile/vimagewriter.h>
#include <pixbuffer/imagemap.h>
#include <vexiftool/vexiftool.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <OpenImageIO/imageio.h>
#include <libraw/libraw.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace picfiletest;

namespace {

std::shared_ptr<ImageData> makeImage(int depth, bool withAlpha = false)
{
    return std::make_shared<ImageData>(pattern(depth), withAlpha ? alphaPattern(depth) : cv::Mat());
}

struct SaveAnswer
{
    bool saved = false;
    QString path;
    qint64 size = -1;
    QString requestedPath;
    QString error;
    int answers = 0;
};

// Saves and waits for the one answer; checks no second answer follows.
SaveAnswer saveAndWait(VImageWriter &writer, const std::shared_ptr<ImageData> &image,
                       const QString &input, const QString &output, const QVariantMap &imageData,
                       const QVariantMap &options)
{
    QSignalSpy saved(&writer, &VImageWriter::imageSaved);
    QSignalSpy failed(&writer, &VImageWriter::errorSaving);
    writer.saveImage(image, input, output, imageData, options);
    EXPECT_EQ(saved.count() + failed.count(), 0) << "answered inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return saved.count() + failed.count() > 0; }, 60000))
        << "no answer for " << output.toStdString();
    QTest::qWait(20);
    SaveAnswer answer;
    answer.answers = saved.count() + failed.count();
    if (!saved.isEmpty()) {
        answer.saved = true;
        answer.path = saved.at(0).at(0).toString();
        answer.size = saved.at(0).at(1).toLongLong();
        answer.requestedPath = saved.at(0).value(2).toString();
    } else if (!failed.isEmpty()) {
        answer.path = failed.at(0).at(0).toString();
        answer.error = failed.at(0).at(1).toString();
    }
    return answer;
}

struct FileInfo
{
    std::string format;
    int width = 0, height = 0, channels = 0, bits = 0;
    cv::Mat pixels; // read as 16-bit
};

FileInfo inspect(const QString &path)
{
    FileInfo info;
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path.toStdString(), &config);
    if (!in)
        return info;
    const OIIO::ImageSpec &spec = in->spec();
    info.format = in->format_name();
    info.width = spec.width;
    info.height = spec.height;
    info.channels = spec.nchannels;
    info.bits = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size() * 8));
    info.pixels.create(spec.height, spec.width, CV_16UC(spec.nchannels));
    in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT16, info.pixels.data);
    return info;
}

// A copy of a repository file that a test may write over (copies keep the source's mode).
bool writableCopy(const QString &from, const QString &to)
{
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The reader's record of a file, empty when it is not read in time.
QVariantMap readImageData(const QString &path)
{
    VImageReader reader;
    QSignalSpy read(&reader, &VImageReader::imagedataChanged);
    reader.setFilepath(path);
    return waitForSignal(read) ? reader.imagedata() : QVariantMap();
}

// --- Round trips: the file has the asked format, depth and pixels. ---

struct FormatCase
{
    const char *name;
    const char *file;
    int sourceDepth;
    bool alpha;
    QVariantMap options;
    const char *format; // as OpenImageIO names it
    int bits;
    int channels;
    double tolerance; // mean difference, fraction of full scale
};

const FormatCase kFormats[] = {
    {"jpeg_default", "out.jpg", CV_8U, false, {}, "jpeg", 8, 3, 0.02},
    {"jpeg_uppercase_suffix", "OUT.JPG", CV_8U, false, {{"Compression", "jpeg:90"}}, "jpeg", 8, 3, 0.02},
    {"jpeg_q95_drops_alpha", "out.jpeg", CV_16U, true, {{"Compression", "jpeg:95"}}, "jpeg", 8, 3, 0.02},
    {"png_8bit_alpha", "out.png", CV_8U, true, {{"png:compressionLevel", 2}}, "png", 8, 4, 1e-6},
    {"png_16bit_level10", "out.png", CV_16U, false, {{"png:compressionLevel", 10}}, "png", 16, 3, 1e-6},
    {"tiff_16_zip", "out.tiff", CV_16U, true,
     {{"compression", "zip"}, {"oiio:BitsPerSample", 16}, {"tiff:RowsPerStrip", 1}, {"tiff:zipquality", 4}},
     "tiff", 16, 4, 1e-6},
    {"tiff_8_lzw_from_16", "out.tif", CV_16U, false,
     {{"compression", "lzw"}, {"oiio:BitsPerSample", 8}, {"tiff:RowsPerStrip", 1}}, "tiff", 8, 3, 0.003},
    {"tiff_float_source_none", "out.tif", CV_32F, false,
     {{"compression", "none"}, {"oiio:BitsPerSample", 16}}, "tiff", 16, 3, 0.0001},
    {"bmp_preserved_format", "out.bmp", CV_8U, false, {}, "bmp", 8, 3, 1e-6},
};

class WriterFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(WriterFormat, RoundTrip)
{
    const FormatCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath(c.file);
    VImageWriter writer;
    const auto image = makeImage(c.sourceDepth, c.alpha);
    const SaveAnswer answer = saveAndWait(writer, image, QString(), output, {}, c.options);
    ASSERT_TRUE(answer.saved) << answer.error.toStdString();
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.path, output);
    EXPECT_EQ(answer.size, QFileInfo(output).size());
    EXPECT_EQ(entriesOf(dir.path()), QStringList{c.file}); // no temporary file left
    // A new file gets the usual permissions, not the private ones of the temporary file.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(bool(QFile::permissions(output) & QFile::ReadOther), !(mask & 0004));
    EXPECT_EQ(bool(QFile::permissions(output) & QFile::ReadGroup), !(mask & 0040));

    const FileInfo info = inspect(output);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, 97);
    EXPECT_EQ(info.height, 61);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.bits, c.bits);
    std::vector<cv::Mat> planes;
    cv::split(info.pixels, planes);
    cv::Mat rgb;
    cv::merge(std::vector<cv::Mat>(planes.begin(), planes.begin() + 3), rgb);
    EXPECT_LE(meanDifference(rgb, pattern(c.sourceDepth)), c.tolerance);
    if (c.channels == 4) {
        EXPECT_LE(meanDifference(planes[3], alphaPattern(c.sourceDepth)), c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterFormat, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.name); });

// OpenEXR defines colour as multiplied by alpha: a translucent picture is stored that way.
TEST(Writer, OpenExrStoresColourMultipliedByAlpha)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("out.exr");
    VImageWriter writer;
    const SaveAnswer answer = saveAndWait(writer, makeImage(CV_16U, true), QString(), output, {}, {});
    ASSERT_TRUE(answer.saved) << answer.error.toStdString();
    const FileInfo info = inspect(output);
    ASSERT_EQ(info.format, "openexr");
    ASSERT_EQ(info.channels, 4);
    std::vector<cv::Mat> planes;
    cv::split(info.pixels, planes);
    cv::Mat rgb, alpha3, expected;
    cv::merge(std::vector<cv::Mat>(planes.begin(), planes.begin() + 3), rgb);
    cv::merge(std::vector<cv::Mat>(3, alphaPattern(CV_16U)), alpha3);
    expected = pattern(CV_16U).mul(alpha3, 1.0 / 65535);
    EXPECT_LE(meanDifference(rgb, expected), 0.001);
    EXPECT_LE(meanDifference(planes[3], alphaPattern(CV_16U)), 0.001);
}

struct AlphaCase
{
    const char *name;
    bool inputAlpha;
    int channels;
};

class WriterAlpha : public ::testing::TestWithParam<AlphaCase> {};

// A result with alpha (as a processed image may carry) keeps it only when the input had one.
TEST_P(WriterAlpha, TiffHasAlphaOnlyWhenTheInputHadOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("out.tiff");
    const QVariantMap input{{"image", QVariant::fromValue(makeImage(CV_16U, GetParam().inputAlpha))}};
    VImageWriter writer;
    const SaveAnswer answer = saveAndWait(writer, makeImage(CV_16U, true), QString(), output, input,
                                          {{"compression", "zip"}, {"oiio:BitsPerSample", 16}});
    ASSERT_TRUE(answer.saved) << answer.error.toStdString();
    EXPECT_EQ(inspect(output).channels, GetParam().channels);
}

INSTANTIATE_TEST_SUITE_P(Inputs, WriterAlpha,
                         ::testing::Values(AlphaCase{"opaque_input", false, 3}, AlphaCase{"input_with_alpha", true, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Writer, JpegQualityOptionChangesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VImageWriter writer;
    const auto photo = std::make_shared<ImageData>(pattern(CV_8U, {640, 480}));
    const SaveAnswer low = saveAndWait(writer, photo, {}, dir.filePath("low.jpg"), {},
                                       {{"Compression", "jpeg:20"}});
    const SaveAnswer high = saveAndWait(writer, photo, {}, dir.filePath("high.jpg"), {},
                                        {{"Compression", "jpeg:98"}});
    ASSERT_TRUE(low.saved && high.saved);
    EXPECT_LT(low.size * 2, high.size);
}

// --- DNG: a linear DNG that a RAW developer and exiftool read ---

struct DngCase
{
    const char *name;
    int bits;
};

class WriterDng : public ::testing::TestWithParam<DngCase>
{
};

// A DNG developed by LibRaw to 16-bit sRGB without brightening (nor taking its brightest value
// for white); empty when it does not develop.
cv::Mat developedByLibRaw(const QString &path)
{
    LibRaw raw;
    raw.imgdata.params.output_bps = 16;
    raw.imgdata.params.no_auto_bright = 1;
    raw.imgdata.params.adjust_maximum_thr = 0;
    raw.imgdata.params.gamm[0] = 1 / 2.4;
    raw.imgdata.params.gamm[1] = 12.92;
    if (raw.open_file(path.toLocal8Bit().constData()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS
        || raw.dcraw_process() != LIBRAW_SUCCESS)
        return {};
    int err = 0;
    libraw_processed_image_t *developed = raw.dcraw_make_mem_image(&err);
    if (!developed)
        return {};
    const cv::Mat pixels = cv::Mat(developed->height, developed->width, CV_16UC3, developed->data).clone();
    LibRaw::dcraw_clear_mem(developed);
    return pixels;
}

TEST_P(WriterDng, LinearDngOpensInLibRawWithTheSamePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("out.dng");
    VImageWriter writer;
    QSignalSpy missing(&writer, &VImageWriter::missingCameraInfo);
    const QVariantMap imageData{
        {"metadata", QVariantMap{{"EXIF:Make", "Kodak"}, {"EXIF:Model", "DC50"}}}};
    const auto image = makeImage(CV_16U);
    const SaveAnswer answer = saveAndWait(
        writer, image, {}, output, imageData,
        {{"compression", "zip"}, {"oiio:BitsPerSample", GetParam().bits}, {"tiff:RowsPerStrip", 1}});
    ASSERT_TRUE(answer.saved) << answer.error.toStdString();
    EXPECT_EQ(missing.count(), 0);

    VExifTool exif;
    const MetadataMap tags = exif.getMetadata(output, true);
    EXPECT_EQ(tags.value("EXIF:PhotometricInterpretation").toInt(), 34892);
    EXPECT_EQ(tags.value("EXIF:DNGVersion").toString(), "1 4 0 0");
    EXPECT_EQ(tags.value("EXIF:UniqueCameraModel").toString(), "Kodak DC50");
    EXPECT_EQ(tags.value("EXIF:ColorMatrix1").toString().split(' ').size(), 9);
    EXPECT_EQ(tags.value("EXIF:AsShotNeutral").toString(), "1 1 1");

    const cv::Mat pixels = developedByLibRaw(output);
    ASSERT_EQ(pixels.size(), cv::Size(97, 61));
    EXPECT_LT(meanDifference(pixels, pattern(CV_16U)), 0.02);
}

INSTANTIATE_TEST_SUITE_P(BitDepths, WriterDng, ::testing::Values(DngCase{"bits16", 16}, DngCase{"bits8", 8}),
                         [](const auto &info) { return std::string(info.param.name); });

// A picture in a wider space than sRGB (patches that differ much from the same values read as
// sRGB) is read back from its DNG with its own colours, as sRGB, and its metadata says sRGB: the
// space named by a profile, or only by a camera's metadata (Adobe RGB without a profile).
TEST(Writer, DngOfAWideGamutPictureKeepsItsColours)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const cv::Vec3w colours[] = {{52428, 19661, 13107}, {9830, 45875, 13107}, {13107, 16384, 52428}};
    cv::Mat patches(24, 72, CV_16UC3);
    for (int i = 0; i < 3; ++i)
        patches(cv::Rect(24 * i, 0, 24, 24)).setTo(cv::Scalar(colours[i][0], colours[i][1], colours[i][2]));
    auto wide = std::make_shared<ImageData>(patches);
    wide->setColorSpace(VColorSpace::AdobeRgb);
    VImageWriter writer;
    const QString input = dir.filePath("wide.png");
    ASSERT_TRUE(saveAndWait(writer, wide, {}, input, {}, {}).saved);
    const QVariantMap map = readImageData(input);
    ASSERT_TRUE(imageOf(map));
    ASSERT_EQ(imageOf(map)->colorSpace(), VColorSpace(VColorSpace::AdobeRgb));
    const QVariantMap cameraMetadata{{"EXIF:ColorSpace", 65535}, {"EXIF:InteropIndex", "R03"}};
    const auto unnamed = std::make_shared<ImageData>(patches.clone());

    ImageData expected(patches.clone());
    expected.setColorSpace(VColorSpace::AdobeRgb);
    expected.convertToColorSpace(VColorSpace::SRgb);
    for (const bool byProfile : {true, false}) {
        for (int bits : {16, 8}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 bits").arg(byProfile ? "profile" : "camera metadata").arg(bits).toStdString());
            const QString output = dir.filePath(QStringLiteral("wide-%1-%2.dng").arg(byProfile).arg(bits));
            const SaveAnswer answer = byProfile
                ? saveAndWait(writer, imageOf(map), input, output, map, {{"oiio:BitsPerSample", bits}})
                : saveAndWait(writer, unnamed, {}, output, {{"metadata", cameraMetadata}}, {{"oiio:BitsPerSample", bits}});
            ASSERT_TRUE(answer.saved) << answer.error.toStdString();
            const cv::Mat developed = developedByLibRaw(output);
            ASSERT_EQ(developed.size(), patches.size());
            for (int i = 0; i < 3; ++i) {
                const cv::Point centre(24 * i + 12, 12);
                const cv::Vec3w got = developed.at<cv::Vec3w>(centre);
                const cv::Vec3w want = expected.mat().at<cv::Vec3w>(centre);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], want[c], 0.01 * 65535) << "patch " << i << " channel " << c;
            }
            if (!byProfile)
                continue; // no input file: no metadata to copy
            const MetadataMap tags = VExifTool().getMetadata(output, false);
            EXPECT_EQ(tags.value("EXIF:ColorSpace").toInt(), 1);
            EXPECT_FALSE(tags.contains("ICC_Profile:ICC_Profile"));
        }
    }
}

TEST(Writer, DngWithoutCameraNamesReportsMissingCameraInfo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VImageWriter writer;
    QSignalSpy missing(&writer, &VImageWriter::missingCameraInfo);
    const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), {}, dir.filePath("x.dng"),
                                          {{"metadata", QVariantMap{{"EXIF:Make", "Kodak"}}}}, {});
    ASSERT_TRUE(answer.saved) << answer.error.toStdString();
    ASSERT_EQ(missing.count(), 1);
    EXPECT_EQ(missing.at(0).at(0).toString(), "Kodak");
    EXPECT_EQ(missing.at(0).at(1).toString(), "");
}

TEST(Writer, RawInputSavedAsDngKeepsCameraDataAndStaysReadable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = testFile("raw/RAW_KODAK_DC50.KDC");
    const QVariantMap map = readImageData(input);
    const auto image = imageOf(map);
    ASSERT_TRUE(image);

    VImageWriter writer;
    const QString output = dir.filePath("RAW_KODAK_DC50.dng");
    ASSERT_TRUE(saveAndWait(writer, image, input, output, map,
                            {{"compression", "none"}, {"oiio:BitsPerSample", 16}, {"tiff:RowsPerStrip", 1}})
                    .saved);

    VExifTool exif;
    const MetadataMap tags = exif.getMetadata(output, true);
    EXPECT_EQ(tags.value("EXIF:PhotometricInterpretation").toInt(), 34892);
    EXPECT_TRUE(tags.value("EXIF:UniqueCameraModel").toString().contains("DC50"));
    EXPECT_EQ(tags.value("EXIF:ImageDescription").toString(), "DC0003M"); // from the camera file
    EXPECT_TRUE(tags.value("EXIF:Make").toString().contains("Kodak"));
    LibRaw raw;
    ASSERT_EQ(raw.open_file(output.toLocal8Bit().constData()), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.unpack(), LIBRAW_SUCCESS);
    EXPECT_EQ(int(raw.imgdata.sizes.width), image->width());
    EXPECT_EQ(int(raw.imgdata.sizes.height), image->height());
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"RAW_KODAK_DC50.dng"});
}

// A camera RAW file under a picture's name is not written over by a picture, however the output
// names it: its RAW data stays.
TEST(Writer, RawInputUnderAPicturesNameIsNotReplacedByAPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("photos")));
    const QString input = dir.filePath("photos/camera.tif");
    ASSERT_TRUE(writableCopy(testFile("raw/RAW_KODAK_DC50.KDC"), input));
    ASSERT_TRUE(QFile::link("photos", dir.filePath("linked")));
    const QVariantMap map = readImageData(input);
    ASSERT_TRUE(map.value("developedRaw").toBool());
    const auto image = imageOf(map);
    ASSERT_TRUE(image);
    QFile original(testFile("raw/RAW_KODAK_DC50.KDC"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray raw = original.readAll();

    VImageWriter writer;
    for (const QString &output : {input, dir.filePath("photos/./camera.tif"), dir.filePath("linked/camera.tif")}) {
        SCOPED_TRACE(output.toStdString());
        const SaveAnswer answer = saveAndWait(writer, image, input, output, map, {{"overwrite", true}});
        EXPECT_FALSE(answer.saved);
        EXPECT_TRUE(answer.error.contains("RAW")) << answer.error.toStdString();
        QFile kept(input);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), raw);
        EXPECT_EQ(entriesOf(dir.filePath("photos")), QStringList{"camera.tif"});
    }
}

// --- Metadata ---

TEST(Writer, CopiesTheInputsMetadataAndResetsOrientation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = testFile("camera-jpeg/orientation/landscape_6.jpg");
    const QVariantMap map = readImageData(input);
    const auto image = imageOf(map);
    ASSERT_TRUE(image);

    VImageWriter writer;
    const QString output = dir.filePath("upright.png");
    ASSERT_TRUE(saveAndWait(writer, image, input, output, map, {}).saved);

    VExifTool exif;
    const MetadataMap source = exif.getMetadata(input, false);
    const MetadataMap written = exif.getMetadata(output, false);
    EXPECT_EQ(source.value("EXIF:Orientation").toInt(), 6);
    EXPECT_FALSE(source.value("ICC_Profile:DeviceManufacturer").toString().isEmpty());
    EXPECT_EQ(written.value("ICC_Profile:DeviceManufacturer"), source.value("ICC_Profile:DeviceManufacturer"));
    EXPECT_EQ(written.value("EXIF:Orientation").toInt(), 1); // the pixels are upright already
    EXPECT_TRUE(written.value("EXIF:Software").toString().startsWith("Varnel Lumvex"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"upright.png"});
}

// Saves a camera photo as `file` in a folder of its own, over a file of that name when `replacing`:
// the save succeeds, the bytes at `offset` are `magic` and nothing else is left in the folder.
void expectSavedAs(const char *file, int offset, const QByteArray &magic, bool replacing)
{
    SCOPED_TRACE(file);
    const QString input = testFile("camera-jpeg/orientation/landscape_6.jpg");
    const QVariantMap map = readImageData(input);
    const auto image = imageOf(map);
    ASSERT_TRUE(image);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath(file);
    if (replacing) {
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    }
    VImageWriter writer;
    const SaveAnswer answer = saveAndWait(writer, image, input, output, map, {{"overwrite", replacing}});
    ASSERT_TRUE(answer.saved) << answer.error.toStdString();
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().mid(offset, magic.size()).toHex(), magic.toHex());
    EXPECT_EQ(entriesOf(dir.path()), QStringList{file});
}

// Formats ExifTool cannot write metadata into are saved without it rather than failing.
TEST(Writer, FormatsWithoutRoomForMetadataAreSavedWithoutIt)
{
    expectSavedAs("out.bmp", 0, "BM", false);
    expectSavedAs("out.j2k", 0, QByteArray::fromHex("ff4fff51"), false); // a bare JPEG 2000 codestream
}

// An extension in capitals names the same format as in small letters, also when the save replaces
// a file of that name.
TEST(Writer, UpperCaseExtensionsAreWrittenInTheirFormat)
{
    expectSavedAs("OUT.J2K", 0, QByteArray::fromHex("ff4fff51"), true);
    expectSavedAs("OUT.JP2", 0, QByteArray::fromHex("0000000c6a502020"), true);
    expectSavedAs("OUT.AVIF", 4, "ftypavif", true);
    expectSavedAs("OUT.HEIC", 4, "ftypheic", true);
}

// A TIFF output's time stamp is the input's. The writer's own, which the input's replaces, leaves
// no text behind in the file: two saves of one photo give the same bytes.
TEST(Writer, TiffOutputKeepsNoStaleTimeStamp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = testFile("camera-jpeg/Canon_40D.jpg");
    const QVariantMap map = readImageData(input);
    const auto image = imageOf(map);
    ASSERT_TRUE(image);

    const auto today = [] { return QDate::currentDate().toString(QStringLiteral("yyyy:MM:dd")).toLatin1(); };
    const QByteArray dayBefore = today();
    VImageWriter writer;
    const QString output = dir.filePath("stamped.tif");
    ASSERT_TRUE(saveAndWait(writer, image, input, output, map, {}).saved);
    const QByteArray dayAfter = today();

    VExifTool exif;
    EXPECT_EQ(exif.getMetadata(output, false).value("EXIF:ModifyDate").toString(), "2008:07:31 10:38:11");
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains(dayBefore));
    EXPECT_FALSE(bytes.contains(dayAfter));
}

struct ColourCase
{
    const char *name;
    const char *input;
    int colorSpace; // EXIF ColorSpace of the output; 0 for none
    bool profile;   // the output embeds an ICC profile
};

class WriterColourSpace : public ::testing::TestWithParam<ColourCase> {};

// Processing hands back pixels in the input's space without naming it. A photograph without
// colour metadata is read as sRGB and its output says so; one in Adobe RGB keeps its profile, or
// the camera's "Uncalibrated", and is not called sRGB. A grey profile cannot describe the RGB
// pixels written: they go out as sRGB.
TEST_P(WriterColourSpace, SrgbOutputSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = testFile(GetParam().input);
    const QVariantMap map = readImageData(input);
    ASSERT_TRUE(imageOf(map));
    const auto result = std::make_shared<ImageData>(imageOf(map)->mat());

    VImageWriter writer;
    const QString output = dir.filePath("out.jpg");
    ASSERT_TRUE(saveAndWait(writer, result, input, output, map, {}).saved);
    const MetadataMap written = VExifTool().getMetadata(output, false);
    EXPECT_EQ(written.value("EXIF:ColorSpace").toInt(), GetParam().colorSpace);
    EXPECT_EQ(written.contains("ICC_Profile:ICC_Profile"), GetParam().profile);
}

INSTANTIATE_TEST_SUITE_P(Inputs, WriterColourSpace,
                         ::testing::Values(ColourCase{"untagged_png", "photos/coffee.png", 1, false},
                                           ColourCase{"adobe_rgb_jpeg", "photos/rocket.jpg", 0, true},
                                           ColourCase{"uncalibrated_camera_jpeg", "exiftool/NikonD70.jpg", 65535, false},
                                           ColourCase{"grey_profile_jpeg", "colour/grey-gamma22.jpg", 1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Pixels converted to sRGB from a grey profile keep their depth: an 8-bit picture is written as an
// 8-bit PNG.
TEST(Writer, PictureWithAGreyProfileKeepsItsDepth)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = testFile("colour/grey-gamma22.jpg");
    const QVariantMap map = readImageData(input);
    ASSERT_TRUE(imageOf(map));
    const auto result = std::make_shared<ImageData>(imageOf(map)->mat());
    ASSERT_EQ(result->mat().depth(), CV_8U);

    VImageWriter writer;
    const QString output = dir.filePath("out.png");
    ASSERT_TRUE(saveAndWait(writer, result, input, output, map, {}).saved);
    const FileInfo info = inspect(output);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.bits, 8);
}

struct ReadKindCase
{
    const char *name;
    const char *picture; // copied as the input; null for a linear DNG the test writes
    const char *readAs;  // the input's name
    bool srgb;           // the output says its pixels are sRGB
};

class WriterReadKind : public ::testing::TestWithParam<ReadKindCase> {};

// A camera file under a picture's name is developed (to sRGB), a picture under a camera file's
// name is read as a picture: whether an output says sRGB follows what the reader did, not the
// name. The metadata of both claims Adobe RGB, which holds for the picture only.
TEST_P(WriterReadKind, SrgbFollowsTheRead)
{
    const ReadKindCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Made under its own name, which exiftool needs to write the tags, then renamed.
    const QString made = dir.filePath(c.picture ? "picture.jpg" : "camera.dng");
    VImageWriter writer;
    if (c.picture) {
        ASSERT_TRUE(writableCopy(testFile(c.picture), made));
    } else {
        ASSERT_TRUE(saveAndWait(writer, makeImage(CV_16U), {}, made, {}, {}).saved);
    }
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-q", "-overwrite_original", "-ICC_Profile:all=",
                                             "-EXIF:ColorSpace=Uncalibrated",
                                             "-EXIF:PreviewColorSpace=Adobe RGB", made}),
              0);
    const QString input = dir.filePath(c.readAs);
    ASSERT_TRUE(QFile::rename(made, input));
    const QVariantMap map = readImageData(input);
    ASSERT_TRUE(imageOf(map));
    const auto result = std::make_shared<ImageData>(imageOf(map)->mat());

    const QString output = dir.filePath("out.jpg");
    ASSERT_TRUE(saveAndWait(writer, result, input, output, map, {}).saved);
    EXPECT_EQ(VExifTool().getMetadata(output, false).value("EXIF:ColorSpace").toInt() == 1, c.srgb);
}

INSTANTIATE_TEST_SUITE_P(Inputs, WriterReadKind,
                         ::testing::Values(ReadKindCase{"camera_file_named_jpg", nullptr, "camera.jpg", true},
                                           ReadKindCase{"picture_named_nef", "camera-jpeg/Canon_40D.jpg",
                                                        "picture.nef", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Writer, OverwritingTheInputKeepsItsMetadata)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(writableCopy(testFile("camera-jpeg/Nikon_D70.jpg"), path));

    const QVariantMap map = readImageData(path);
    const auto image = imageOf(map);
    ASSERT_TRUE(image);
    cv::Mat inverted = 255 - image->mat();
    const auto result = std::make_shared<ImageData>(inverted);

    VImageWriter writer;
    ASSERT_TRUE(saveAndWait(writer, result, path, path, map, {}).saved);
    VExifTool exif;
    EXPECT_EQ(exif.getMetadata(path, false).value("EXIF:Make").toString(), "NIKON CORPORATION");
    EXPECT_LT(meanDifference(inspect(path).pixels, [&] {
                  cv::Mat m;
                  inverted.convertTo(m, CV_16U, 257);
                  return m;
              }()),
              0.03);
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"photo.jpg"});
}

// An overwrite keeps the replaced file's mode; a file made read-only is left alone, even by root.
TEST(Writer, OverwriteKeepsTheModeAndLeavesReadOnlyFiles)
{
    struct Case
    {
        const char *name;
        mode_t mode;
        bool replaced;
    };
    const Case cases[] = {
        {"owner and group may read", 0640, true},
        {"executable", 0750, true},
        {"read-only", 0444, false},
        {"read-only for its owner", 0464, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("photo.png");
        ASSERT_TRUE(writeBytes(path, "the original"));
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), c.mode), 0);
        VImageWriter writer;
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), {}, path, {}, {{"overwrite", true}});
        EXPECT_EQ(answer.saved, c.replaced) << answer.error.toStdString();
        struct stat info {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll() == "the original", !c.replaced);
        if (!c.replaced) {
            EXPECT_TRUE(answer.error.contains("read-only")) << answer.error.toStdString();
        }
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"photo.png"});
    }
}

// Root may give the file it writes away: a replaced file keeps its owner and group.
TEST(Writer, OverwriteKeepsTheOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("photo.png");
    const QByteArray name = QFile::encodeName(path);
    ASSERT_TRUE(writeBytes(path, "the original"));
    ASSERT_EQ(chown(name.constData(), 65534, 65534), 0);
    VImageWriter writer;
    const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), path, path, {}, {{"overwrite", true}});
    ASSERT_TRUE(answer.saved) << answer.error.toStdString();
    struct stat info {};
    ASSERT_EQ(stat(name.constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// A file written back over itself is not replaced once someone else changed it after it was read
// (their changes would be lost); the writer's own earlier save over it does not count as a change.
TEST(Writer, WritingBackOverAFileChangedSinceItWasReadFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(writableCopy(testFile("camera-jpeg/Nikon_D70.jpg"), path));
    const QVariantMap imageData = readImageData(path);
    ASSERT_FALSE(imageData.isEmpty());

    VImageWriter writer;
    for (int save = 0; save < 2; ++save) {
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), path, path, imageData, {{"overwrite", true}});
        ASSERT_TRUE(answer.saved) << "save " << save << ": " << answer.error.toStdString();
    }
    ASSERT_TRUE(writeBytes(path, "changed by another program"));
    for (const QString &output : {path, dir.filePath("./photo.jpg")}) {
        SCOPED_TRACE(output.toStdString());
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), path, output, imageData, {{"overwrite", true}});
        EXPECT_FALSE(answer.saved);
        EXPECT_TRUE(answer.error.contains("changed on disk after it was opened")) << answer.error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "changed by another program");
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"photo.jpg"});
    }
}

// A replaced file's own attributes (a desktop's tags) move to the file written in its place.
TEST(Writer, OverwriteKeepsExtendedAttributes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("photo.png");
    const QByteArray name = QFile::encodeName(path);
    ASSERT_TRUE(writeBytes(path, "the original"));
    const QByteArray tags = "holiday,family";
    if (setxattr(name.constData(), "user.xdg.tags", tags.constData(), size_t(tags.size()), 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    VImageWriter writer;
    const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), path, path, {}, {{"overwrite", true}});
    ASSERT_TRUE(answer.saved) << answer.error.toStdString();
    ASSERT_EQ(inspect(path).format, "png");
    QByteArray kept(64, '\0');
    const ssize_t size = getxattr(name.constData(), "user.xdg.tags", kept.data(), size_t(kept.size()));
    ASSERT_GE(size, 0) << std::strerror(errno);
    EXPECT_EQ(kept.left(size), tags);
}

// An input written back over itself through a symbolic link replaces the file the link leads to,
// in that file's folder; the link stays, and a link that leads nowhere is not replaced.
TEST(Writer, OverwritingAnInputNamedByALinkReplacesItsTarget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("library")));
    const QString original = dir.filePath("library/photo.png");
    ASSERT_TRUE(writeBytes(original, "the original"));
    ASSERT_EQ(chmod(QFile::encodeName(original).constData(), 0640), 0);
    const QString link = dir.filePath("photo.png");
    ASSERT_TRUE(QFile::link("library/photo.png", link));
    const QString dangling = dir.filePath("gone.png");
    ASSERT_TRUE(QFile::link("library/gone.png", dangling));

    VImageWriter writer;
    // The output may name the link another way.
    for (const QString &output : {link, dir.filePath("./photo.png")}) {
        SCOPED_TRACE(output.toStdString());
        ASSERT_TRUE(writeBytes(original, "the original"));
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), link, output, {}, {{"overwrite", true}});
        ASSERT_TRUE(answer.saved) << answer.error.toStdString();
        EXPECT_EQ(answer.path, output);
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), original);
        EXPECT_EQ(inspect(original).format, "png");
        struct stat info {};
        ASSERT_EQ(stat(QFile::encodeName(original).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_EQ(entriesOf(dir.filePath("library")), QStringList{"photo.png"});
    }

    const SaveAnswer gone = saveAndWait(writer, makeImage(CV_8U), dangling, dangling, {}, {{"overwrite", true}});
    EXPECT_FALSE(gone.saved);
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(entriesOf(dir.filePath("library")), QStringList{"photo.png"});
}

TEST(Writer, MetadataCopyPreparedAheadLeavesNoScratchFileAndTheSaveKeepsTheMetadata)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = testFile("camera-jpeg/Nikon_D70.jpg");
    VImageWriter writer;
    writer.prepareMetadataCopy(input); // runs before the save, on the writer's thread
    const QString output = dir.filePath("result.tiff");
    ASSERT_TRUE(saveAndWait(writer, makeImage(CV_16U), input, output, {}, {}).saved);

    VExifTool exif;
    EXPECT_EQ(exif.getMetadata(output, false).value("EXIF:Make").toString(), "NIKON CORPORATION");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"result.tiff"});
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    EXPECT_TRUE(QDir(runtime).entryList({"varnel-metadata-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Names of our scratch files made in the folder that `watch` watches, since it began.
QStringList scratchFilesMade(int watch)
{
    QStringList names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            if (name.startsWith("varnel-") || name.startsWith("_exiftool"))
                names << name;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}

// Saves with metadata and an estimate, in a process whose run-time folder under TMPDIR is a
// planted link and that names none of its own. The exit code is the number of faults found.
int saveWithoutARuntimeFolder()
{
    QTemporaryDir top;
    if (!top.isValid())
        return 100;
    const passwd *entry = ::getpwuid(::geteuid());
    const QString user = entry ? QFile::decodeName(entry->pw_name) : QString::number(::geteuid());
    QDir().mkpath(top.filePath("elsewhere"));
    QFile::link(top.filePath("elsewhere"), top.filePath("runtime-" + user));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(top.path()));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, "/", IN_CREATE | IN_MOVED_TO);

    int faults = 0;
    const QString input = testFile("camera-jpeg/Nikon_D70.jpg");
    VImageWriter writer;
    for (const char *name : {"out.jpg", "out.png", "out.tif"}) {
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), input, top.filePath(name), {}, {});
        if (!answer.saved) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(answer.error));
            ++faults;
        }
    }
    QSignalSpy estimated(&writer, &VImageWriter::fileSizeEstimated);
    writer.estimateFileSize({{"image", QVariant::fromValue(makeImage(CV_8U))}}, "jpg", {});
    if (!waitForSignal(estimated)) {
        std::fprintf(stderr, "no estimate\n");
        ++faults;
    }
    for (const QString &name : scratchFilesMade(watch)) {
        std::fprintf(stderr, "made in /: %s\n", qPrintable(name));
        ++faults;
    }
    if (!entriesOf(top.filePath("elsewhere")).isEmpty()) {
        std::fprintf(stderr, "wrote through the planted link\n");
        ++faults;
    }
    return faults;
}

// --- Scratch files without a usable run-time folder ---

// Saves and estimates still work, and keep their scratch files in a private folder of this user
// under TMPDIR: never in "/", nor behind a link anyone may have planted in TMPDIR.
TEST(Writer, SavesWithoutAUsableRuntimeFolderKeepTheirScratchFilesPrivate)
{
    // A process of its own: the run-time folder is settled once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(saveWithoutARuntimeFolder()), ::testing::ExitedWithCode(0), "");
}

// --- Failures: one answer, nothing half-written, the old target untouched ---

TEST(Writer, FailedSavesAnswerOnceAndLeaveNothingBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.filePath("keep.xyz");
    ASSERT_TRUE(writeBytes(old, "old content"));
    // A folder nobody may write to; root writes everywhere but in /proc.
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const QString unwritable = geteuid() == 0 ? QStringLiteral("/proc/self/out.jpg") : locked + "/out.jpg";

    struct Failure
    {
        const char *name;
        QString output;
        std::shared_ptr<ImageData> image;
    };
    const Failure failures[] = {
        {"unknown format over an existing file", old, makeImage(CV_8U)},
        {"unwritable folder", unwritable, makeImage(CV_8U)},
        {"missing folder", dir.filePath("missing/out.jpg"), makeImage(CV_8U)},
        {"no extension", dir.filePath("noextension"), makeImage(CV_8U)},
        {"null image", dir.filePath("null.jpg"), nullptr},
    };
    VImageWriter writer;
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        const SaveAnswer answer = saveAndWait(writer, f.image, {}, f.output, {}, {});
        EXPECT_FALSE(answer.saved);
        EXPECT_EQ(answer.answers, 1);
        EXPECT_EQ(answer.path, f.output);
        EXPECT_FALSE(answer.error.isEmpty());
    }
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old content");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"keep.xyz"});
    EXPECT_TRUE(entriesOf(locked).isEmpty());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A save killed midway leaves its hidden temporary behind; the next save into the folder removes
// those of this program over a minute old whose writer's lock it can take, and nothing else.
TEST(Writer, SaveRemovesOnlyAbandonedTemporaries)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/";
    enum Kind { Plain, Locked, Link };
    struct Leftover
    {
        QByteArray name;
        Kind kind;
        bool old;
        bool removed;
    };
    const Leftover leftovers[] = {
        {".photo.vlxtmp-0123456789abcdef.jpg", Plain, true, true},
        {"..vlxtmp-00000000000000ff.tif", Plain, true, true},
        {".photo.vlxtmp-0123456789abcde0.jpg", Plain, false, false}, // under a minute old
        {".photo.vlxtmp-0123456789abcde1.jpg", Locked, true, false}, // its writer holds the lock
        {".photo.vlxtmp-0123456789abcde2.jpg", Link, true, false},   // a link, to a file of ours
        {".x.vlxtmp-1-1-backup.jpg", Plain, true, false},             // the user's own
        {".photo.vlxtmp-0123456789ABCDEF.jpg", Plain, true, false},
        {".photo.vlxtmp-0123456789abcdef", Plain, true, false},
        {"photo.vlxtmp-0123456789abcdef.jpg", Plain, true, false},    // not hidden
    };
    const QByteArray linkTarget = folder + ".target.vlxtmp-fedcba9876543210.jpg";
    const auto backdate = [](const QByteArray &path) {
        const timespec twoMinutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
        return utimensat(AT_FDCWD, path.constData(), twoMinutesAgo, AT_SYMLINK_NOFOLLOW) == 0;
    };
    ASSERT_TRUE(QFile(QFile::decodeName(linkTarget)).open(QIODevice::WriteOnly));
    std::vector<int> lockHolders;
    for (const Leftover &leftover : leftovers) {
        const QByteArray path = folder + leftover.name;
        if (leftover.kind == Link) {
            ASSERT_EQ(symlink(linkTarget.constData(), path.constData()), 0);
        } else {
            QFile file(QFile::decodeName(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (leftover.kind == Locked) {
            // Another open file description holds the lock, as a writer in another process would.
            const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
            lockHolders.push_back(fd);
        }
        if (leftover.old) {
            ASSERT_TRUE(backdate(path));
        }
    }
    ASSERT_TRUE(backdate(linkTarget));
    // Its name is ours, but the cleanup must reach it only as itself, never through the link.
    const int targetLock = open(linkTarget.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(targetLock, LOCK_EX | LOCK_NB), 0);

    VImageWriter writer;
    ASSERT_TRUE(saveAndWait(writer, makeImage(CV_8U), {}, dir.filePath("out.jpg"), {}, {}).saved);
    for (const Leftover &leftover : leftovers) {
        struct stat info {};
        EXPECT_EQ(lstat((folder + leftover.name).constData(), &info) == 0, !leftover.removed)
            << leftover.name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(QFile::decodeName(linkTarget)));
    EXPECT_TRUE(QFile::exists(dir.filePath("out.jpg")));
    for (const int fd : lockHolders)
        close(fd);
    close(targetLock);
}

TEST(Writer, SaveWhoseMetadataCannotBeCopiedFailsAndLeavesNothing)
{
    // Names the metadata tool cannot be handed, on the input side and on the output side (a WebP:
    // a JPEG, PNG or TIFF gets its metadata made aside, under a name of our own).
    struct Case
    {
        const char *name;
        const char *input;
        const char *outputFolder;
        const char *outputName;
    };
    const Case cases[] = {
        {"input name", "in\n$x.jpg", "out", "result.jpg"},
        {"output folder name", "in.jpg", "out\n$x", "result.webp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString input = dir.filePath(QString::fromUtf8(c.input));
        ASSERT_TRUE(QFile::copy(testFile("camera-jpeg/Nikon_D70.jpg"), input));
        const QString folder = dir.filePath(QString::fromUtf8(c.outputFolder));
        ASSERT_TRUE(QDir().mkpath(folder));
        VImageWriter writer;
        const QString output = folder + "/" + QLatin1String(c.outputName);
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), input, output, {}, {});
        EXPECT_FALSE(answer.saved);
        EXPECT_EQ(answer.path, output);
        EXPECT_TRUE(answer.error.contains("metadata")) << answer.error.toStdString();
        EXPECT_TRUE(entriesOf(folder).isEmpty()) << entriesOf(folder).join(' ').toStdString();
    }
}

// An input deleted or emptied after it was read has no metadata left to copy: a save that must
// carry it fails and leaves nothing; any other save goes on without it.
TEST(Writer, InputGoneOrEmptiedFailsOnlySavesThatRequireItsMetadata)
{
    struct Case
    {
        const char *name;
        bool removed; // else emptied
        bool required;
    };
    const Case cases[] = {
        {"removed, required", true, true},
        {"emptied, required", false, true},
        {"removed, not required", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString input = dir.filePath("in.jpg");
        ASSERT_TRUE(c.removed || writeBytes(input, ""));
        const QString folder = dir.filePath("out");
        ASSERT_TRUE(QDir().mkpath(folder));
        VImageWriter writer;
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), input, folder + "/result.jpg", {},
                                              {{"requireMetadata", c.required}});
        EXPECT_EQ(answer.saved, !c.required) << answer.error.toStdString();
        if (c.required) {
            EXPECT_TRUE(answer.error.contains("'" + input + "' is gone or empty")) << answer.error.toStdString();
            EXPECT_TRUE(entriesOf(folder).isEmpty()) << entriesOf(folder).join(' ').toStdString();
        }
    }
}

// An input replaced or rewritten after it was read holds another picture's metadata: a save that
// must carry the input's metadata fails rather than give the picture read the other one's.
TEST(Writer, InputChangedSinceItWasReadFailsSavesThatRequireItsMetadata)
{
    enum class Change { None, ReplacedByRename, RewrittenInPlace };
    struct Case
    {
        const char *name;
        Change change;
    };
    const Case cases[] = {
        {"untouched", Change::None},
        {"replaced by rename", Change::ReplacedByRename},
        {"rewritten in place", Change::RewrittenInPlace},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString input = dir.filePath("in.jpg");
        ASSERT_TRUE(writableCopy(testFile("camera-jpeg/Canon_40D.jpg"), input));
        const QVariantMap imageData = readImageData(input);
        ASSERT_FALSE(imageData.value("fileStamp").toString().isEmpty());
        const QString other = testFile("camera-jpeg/Nikon_D70.jpg");
        if (c.change == Change::ReplacedByRename) {
            const QString staged = dir.filePath("staged.jpg");
            ASSERT_TRUE(QFile::copy(other, staged));
            ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(input).constData()), 0);
        } else if (c.change == Change::RewrittenInPlace) {
            QFile source(other);
            QFile target(input);
            ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_GT(target.write(source.readAll()), 0);
        }
        const QString folder = dir.filePath("out");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString output = folder + "/result.jpg";
        VImageWriter writer;
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), input, output, imageData,
                                              {{"requireMetadata", true}});
        if (c.change == Change::None) {
            ASSERT_TRUE(answer.saved) << answer.error.toStdString();
            VExifTool exif;
            EXPECT_EQ(exif.getMetadata(output, false).value("EXIF:Make").toString(), "Canon");
        } else {
            EXPECT_FALSE(answer.saved);
            EXPECT_TRUE(answer.error.contains("'" + input + "' changed on disk after it was read"))
                << answer.error.toStdString();
            EXPECT_TRUE(entriesOf(folder).isEmpty()) << entriesOf(folder).join(' ').toStdString();
        }
    }
}

// A name that nearly fills a file name's length is saved with the input's metadata: the
// temporary beside it has its base cut short, at a whole character, also where ExifTool writes
// the metadata into it (a PPM).
TEST(Writer, NameNearTheLongestAFileNameMayBeIsSaved)
{
    const QString names[] = {QString(250, QLatin1Char('x')) + ".png",
                             QString::fromUtf8("\xf0\x9f\x93\xb7").repeated(62) + ".png",
                             QString(225, QLatin1Char('y')) + ".ppm"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString input = dir.filePath("in/in.jpg");
        ASSERT_TRUE(QDir().mkpath(dir.filePath("in")));
        ASSERT_TRUE(QFile::copy(testFile("camera-jpeg/Nikon_D70.jpg"), input));
        VImageWriter writer;
        const SaveAnswer answer = saveAndWait(writer, makeImage(CV_8U), input, dir.filePath(name), {},
                                              {{"overwrite", false}});
        EXPECT_TRUE(answer.saved) << answer.error.toStdString();
        EXPECT_EQ(entriesOf(dir.path()), QStringList{name});
    }
}

// A save that runs out of room while its metadata is joined to the pixels says why, and leaves
// nothing behind.
TEST(Writer, JoinWithoutRoomSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("in.jpg");
    ASSERT_TRUE(QFile::copy(testFile("camera-jpeg/Nikon_D70.jpg"), input));
    cv::Mat noise(900, 1200, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
    const auto image = std::make_shared<ImageData>(noise, cv::Mat());
    VImageWriter writer;
    const SaveAnswer bare = saveAndWait(writer, image, {}, dir.filePath("bare.jpg"), {}, {});
    ASSERT_TRUE(bare.saved) << bare.error.toStdString();

    // Room for the pixels alone, not for them with the metadata in front: the file size limit
    // stands for a full disk.
    struct rlimit unlimited {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    const struct rlimit limited {rlim_t(bare.size + 64), unlimited.rlim_max};
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const SaveAnswer answer = saveAndWait(writer, image, input, dir.filePath("out.jpg"), {}, {});
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(answer.saved);
    EXPECT_TRUE(answer.error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << answer.error.toStdString();
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"bare.jpg", "in.jpg"}));
}

TEST(Writer, KeepingExistingFilesSavesUnderTheNextFreeName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("x.png");
    const QString taken = dir.filePath("x-1.png");
    for (const QString &path : {target, taken})
        ASSERT_TRUE(writeBytes(path, "someone else's file"));
    VImageWriter writer;
    const QVariantMap keep{{"overwrite", false}};
    const SaveAnswer first = saveAndWait(writer, makeImage(CV_8U), {}, target, {}, keep);
    ASSERT_TRUE(first.saved) << first.error.toStdString();
    EXPECT_EQ(first.path, dir.filePath("x-2.png"));
    EXPECT_EQ(first.requestedPath, target);
    EXPECT_EQ(inspect(first.path).width, 97);
    const SaveAnswer free = saveAndWait(writer, makeImage(CV_8U), {}, dir.filePath("y.png"), {}, keep);
    EXPECT_EQ(free.path, dir.filePath("y.png"));
    for (const QString &path : {target, taken}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "someone else's file") << path.toStdString();
    }
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"x-1.png", "x-2.png", "x.png", "y.png"}));
}

TEST(Writer, CanceledExportAnswersOnceAndWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VImageWriter writer;
    const auto big = std::make_shared<ImageData>(pattern(CV_8U, {1500, 1000}));
    QSignalSpy saved(&writer, &VImageWriter::imageSaved);
    QSignalSpy failed(&writer, &VImageWriter::errorSaving);
    const QString first = dir.filePath("first.tif");
    const QString second = dir.filePath("second.tif");
    writer.saveImage(big, {}, first, {}, {});
    writer.saveImage(big, {}, second, {}, {});
    writer.cancelExport(second);
    ASSERT_TRUE(waitForSignal(saved));
    ASSERT_TRUE(waitForSignal(failed));
    QTest::qWait(100);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), first);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), second);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"first.tif"});
}

// --- Queue: accepts work while full, answers every request once, in order ---

TEST(Writer, QueueAcceptsWhileFullAndAnswersEachSaveOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VImageWriter writer;
    QSignalSpy canWrite(&writer, &VImageWriter::canWriteChanged);
    QSignalSpy saved(&writer, &VImageWriter::imageSaved);
    QSignalSpy progress(&writer, &VImageWriter::writeProgress);
    const auto image = std::make_shared<ImageData>(pattern(CV_8U, {1200, 900}));
    QStringList outputs;
    for (int i = 0; i < 5; ++i) {
        outputs << dir.filePath(QStringLiteral("n%1.png").arg(i));
        writer.saveImage(image, {}, outputs.last(), {}, {});
        if (i >= VImageWriter::kQueueCapacity - 1) {
            EXPECT_FALSE(writer.canWrite()) << i;
        }
    }
    ASSERT_TRUE(waitForSignal(saved, 5, 60000));
    QTest::qWait(50);
    ASSERT_EQ(saved.count(), 5);
    QStringList answered;
    for (const auto &args : saved)
        answered << args.at(0).toString();
    EXPECT_EQ(answered, outputs);
    EXPECT_TRUE(writer.canWrite());
    ASSERT_EQ(canWrite.count(), 2); // false once, true once
    // Each save reports its completion.
    for (const QString &output : outputs) {
        const auto last = std::find_if(progress.crbegin(), progress.crend(),
                                       [&](const QList<QVariant> &a) { return a.at(0).toString() == output; });
        ASSERT_NE(last, progress.crend());
        EXPECT_FLOAT_EQ(last->at(1).toFloat(), 1.0f);
    }
}

// --- Size estimates ---

TEST(Writer, EstimatesAnswerWithTheRequestEchoedAndLeaveNoFiles)
{
    VImageWriter writer;
    QSignalSpy estimated(&writer, &VImageWriter::fileSizeEstimated);
    QSignalSpy failed(&writer, &VImageWriter::errorSaving);
    const QVariantMap map{{"filepath", "/photos/a.jpg"},
                          {"image", QVariant::fromValue(std::make_shared<ImageData>(pattern(CV_8U, {800, 600})))}};
    const QVariantMap q30{{"Compression", "jpeg:30"}};
    const QVariantMap q95{{"Compression", "jpeg:95"}};
    writer.estimateFileSize(map, "jpg", q30);
    writer.estimateFileSize(map, "jpg", q95);
    writer.estimateFileSize({{"filepath", "/photos/empty.jpg"}}, "png", {});
    ASSERT_TRUE(waitForSignal(estimated, 2));
    ASSERT_TRUE(waitForSignal(failed));
    QTest::qWait(50);
    ASSERT_EQ(estimated.count(), 2);
    EXPECT_EQ(estimated.at(0).at(0).toString(), "/photos/a.jpg");
    EXPECT_EQ(estimated.at(0).at(1).toString(), "jpg");
    EXPECT_EQ(estimated.at(0).at(2).toMap(), q30);
    EXPECT_EQ(estimated.at(1).at(2).toMap(), q95);
    EXPECT_GT(estimated.at(0).at(3).toLongLong(), 1000);
    EXPECT_LT(estimated.at(0).at(3).toLongLong(), estimated.at(1).at(3).toLongLong());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), "/photos/empty.jpg");

    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    EXPECT_TRUE(QDir(runtime).entryList({"varnel-estimate-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
