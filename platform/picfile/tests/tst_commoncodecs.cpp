// The common formats' own readers and writers against OpenImageIO's: the same pixels, orientation
// and profile read; the same bytes written (TIFF: the same tags and pixels).
#include "commoncodecs.h"
#include "testimages.h"

#include <casenames.h>
#include <cfadng.h>
#include <picfile/headersize.h>
#include <pixbuffer/oiioformats.h>

#include <gtest/gtest.h>
#include <OpenImageIO/imageio.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QtEndian>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

using namespace picfiletest;

namespace {

const oiioformats::Api &oiio()
{
    QString error;
    const oiioformats::Api *api = oiioformats::api(&error);
    if (!api)
        ADD_FAILURE() << error.toStdString();
    return *api;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// OpenImageIO's channels as the readers answer them: RGB colour, alpha on its own.
picfile::DecodedImage split(const oiioformats::Image &image)
{
    picfile::DecodedImage out;
    std::vector<cv::Mat> planes;
    cv::split(image.pixels, planes);
    if (image.alphaChannel >= 0 || planes.size() == 2 || planes.size() == 4) {
        out.alpha = planes.back();
        planes.pop_back();
    }
    if (planes.size() == 1)
        planes = {planes[0], planes[0], planes[0]};
    cv::merge(planes, out.colour);
    out.fileOrientation = image.orientation;
    out.iccProfile = image.iccProfile;
    return out;
}

bool same(const cv::Mat &a, const cv::Mat &b)
{
    return a.empty() == b.empty() && (a.empty() || (a.type() == b.type() && a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0));
}

struct ReadCase
{
    const char *name;
    QString (*file)(const QString &folder);
};

QString inTestData(const char *relative) { return testFile(relative); }

// Made with OpenImageIO's writer: 16-bit colour with alpha.
QString deepPngWithAlpha(const QString &folder)
{
    const QString path = folder + "/deep.png";
    QString error;
    EXPECT_TRUE(oiio().write(path, pattern(CV_16U), alphaPattern(CV_16U), CV_16U, {}, {}, {}, &error))
        << error.toStdString();
    return path;
}

// Made with OpenImageIO's writer: 16-bit colour with alpha, LZW-compressed.
QString deepTiffWithAlpha(const QString &folder)
{
    const QString path = folder + "/deep.tif";
    QString error;
    const QVariantMap options{{"compression", "lzw"}, {"tiff:RowsPerStrip", 8}};
    EXPECT_TRUE(oiio().write(path, pattern(CV_16U), alphaPattern(CV_16U), CV_16U, options, {}, {}, &error))
        << error.toStdString();
    return path;
}

// Made by Qt: a palette with a transparent entry.
QString palettePng(const QString &folder)
{
    QImage image(31, 17, QImage::Format_Indexed8);
    image.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 30, 60), qRgb(10, 220, 90)});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, uint((x + y) % 3));
    const QString path = folder + "/palette.png";
    EXPECT_TRUE(image.save(path));
    return path;
}

// A TIFF in strips, written by libtiff, of the given interleaved 8- or 16-bit samples, with the
// channels beyond the colour described by `extras` (ExtraSamples kinds).
QString writeStrips(const QString &path, uint16_t photometric, const cv::Mat &pixels,
                    const std::vector<uint16_t> &extras = {}, const std::function<void(TIFF *)> &moreTags = {})
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_TRUE(tif);
    if (!tif)
        return path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(pixels.cols));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(pixels.rows));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(pixels.channels()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(pixels.depth() == CV_8U ? 8 : 16));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(8));
    if (!extras.empty())
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(extras.size()), extras.data());
    if (moreTags)
        moreTags(tif);
    for (int y = 0; y < pixels.rows; ++y)
        EXPECT_EQ(TIFFWriteScanline(tif, const_cast<uchar *>(pixels.ptr(y)), uint32_t(y), 0), 1);
    TIFFClose(tif);
    return path;
}

// 64 x 32 pixels of `bits` whose left and right halves hold the given samples (0..1 of full scale).
cv::Mat halves(int bits, const std::vector<double> &left, const std::vector<double> &right)
{
    const int channels = int(left.size());
    const double full = bits == 8 ? 255.0 : 65535.0;
    cv::Mat samples(32, 64 * channels, CV_64F);
    for (int x = 0; x < 64; ++x)
        for (int c = 0; c < channels; ++c)
            samples.col(x * channels + c).setTo(std::round((x < 32 ? left : right)[c] * full));
    cv::Mat pixels;
    samples.reshape(channels).convertTo(pixels, bits == 8 ? CV_8U : CV_16U);
    return pixels;
}

// Made with libtiff: CMYK, a different mix of inks at every pixel.
QString cmykTiff(const QString &folder)
{
    cv::Mat inks;
    cv::merge(std::vector<cv::Mat>{pattern(CV_8U), 255 - alphaPattern(CV_8U)}, inks);
    return writeStrips(folder + "/cmyk.tif", PHOTOMETRIC_SEPARATED, inks);
}

const ReadCase kReads[] = {
    {"camera_jpeg", [](const QString &) { return inTestData("camera-jpeg/Canon_40D.jpg"); }},
    {"jpeg_turned_by_exif", [](const QString &) { return inTestData("camera-jpeg/orientation/landscape_6.jpg"); }},
    {"jpeg_with_profile", [](const QString &) { return inTestData("exiftool/ExifTool.jpg"); }},
    {"grey_png", [](const QString &) { return inTestData("photos/coins.png"); }},
    {"colour_png", [](const QString &) { return inTestData("photos/chelsea.png"); }},
    {"deep_png_with_alpha", &deepPngWithAlpha},
    {"palette_png", &palettePng},
    {"tiff", [](const QString &) { return inTestData("exiftool/ExifTool.tif"); }},
    {"deep_tiff_with_alpha", &deepTiffWithAlpha},
    {"cmyk_tiff", &cmykTiff},
};

class CommonReader : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(CommonReader, ReadsWhatOpenImageIOReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = GetParam().file(dir.path());
    const std::optional<picfile::DecodedImage> direct = path.endsWith(".png")   ? picfile::readPng(path)
                                                        : path.endsWith(".tif") ? picfile::readTiff(path)
                                                                                : picfile::readJpeg(path);
    ASSERT_TRUE(direct.has_value());
    ASSERT_TRUE(direct->ok()) << direct->error.toStdString();
    const oiioformats::Image theirs = oiio().read(path);
    ASSERT_TRUE(theirs.error.isEmpty()) << theirs.error.toStdString();
    const picfile::DecodedImage expected = split(theirs);
    EXPECT_TRUE(same(direct->colour, expected.colour));
    EXPECT_TRUE(same(direct->alpha, expected.alpha));
    EXPECT_EQ(direct->fileOrientation, expected.fileOrientation);
    EXPECT_EQ(direct->iccProfile, expected.iccProfile);
}

// The header read alone gives the upright size that OpenImageIO's header read gives.
TEST_P(CommonReader, HeaderSizeIsOpenImageIOs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = GetParam().file(dir.path());
    QString error;
    const QSize theirs = oiio().uprightSize(path, false, &error);
    ASSERT_TRUE(theirs.isValid()) << error.toStdString();
    EXPECT_EQ(picfile::commonFormatUprightSize(path), theirs);
}

// A file cut off part way, as an interrupted copy leaves it, says so rather than naming a read
// error or a damaged file; the cut falls in the pixels or, for a TIFF written directory last,
// before the directory.
TEST_P(CommonReader, SaysAFileCutShortEndsEarly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = GetParam().file(dir.path());
    const QByteArray whole = bytesOf(path);
    ASSERT_FALSE(whole.isEmpty());
    const QString cut = dir.filePath("cut." + QFileInfo(path).suffix());
    ASSERT_TRUE(writeBytes(cut, whole.left(whole.size() * 3 / 5)));
    const picfile::DecodedImage read = picfile::decodeRaster(cut);
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.error.endsWith("the file ends before its image data")) << read.error.toStdString();
}

// A whole file whose damaged lengths lead the decoder on to its end is damaged, not cut off: a
// PNG whose last data chunk claims more than the file holds, a JPEG whose first segment does.
TEST(CommonCodecs, SayAWholeFileThatEndsTooSoonForItsDataIsDamaged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray png = bytesOf(inTestData("photos/chelsea.png"));
    const int lastData = png.lastIndexOf("IDAT") - 4;
    ASSERT_GT(lastData, 0);
    qToBigEndian<quint32>(quint32(png.size()) * 4, png.data() + lastData);
    QByteArray jpeg = bytesOf(inTestData("camera-jpeg/Canon_40D.jpg"));
    ASSERT_LT(jpeg.size(), 0xffff);
    qToBigEndian<quint16>(0xffff, jpeg.data() + 4); // the length of the segment after the start marker
    for (const auto &[name, bytes] : {std::pair{"long.png", png}, std::pair{"long.jpg", jpeg}}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        ASSERT_TRUE(writeBytes(path, bytes));
        const picfile::DecodedImage read = picfile::decodeRaster(path);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.error.endsWith("the image data is damaged")) << read.error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CommonReader, ::testing::ValuesIn(kReads), [](const auto &info) { return std::string(info.param.name); });

struct WriteCase
{
    const char *name;
    const char *suffix;
    int sourceDepth;
    int fileDepth;
    bool alpha;
    bool profile;
    QVariantMap options;
};

QVariantMap tiffOptions(const char *compression, int bits)
{
    return {{"compression", compression}, {"oiio:BitsPerSample", bits}, {"tiff:RowsPerStrip", 1}, {"tiff:zipquality", 4}};
}

const WriteCase kWrites[] = {
    {"jpeg_quality", "jpg", CV_8U, CV_8U, false, false, {{"Compression", "jpeg:95"}}},
    {"jpeg_default_from_16_bit", "jpg", CV_16U, CV_8U, false, false, {}},
    {"jpeg_with_profile", "jpg", CV_32F, CV_8U, false, true, {{"Compression", "jpeg:80"}}},
    {"png_8_bit", "png", CV_8U, CV_8U, false, false, {{"png:compressionLevel", 2}}},
    {"png_16_bit_alpha_profile", "png", CV_16U, CV_16U, true, true, {{"png:compressionLevel", 6}}},
    {"tiff_16_bit_zip", "tif", CV_16U, CV_16U, false, false, tiffOptions("zip", 16)},
    {"tiff_8_bit_lzw_alpha_profile", "tif", CV_16U, CV_8U, true, true, tiffOptions("lzw", 8)},
    {"tiff_16_bit_plain_from_float", "tif", CV_32F, CV_16U, false, false, tiffOptions("none", 16)},
};

class CommonWriter : public ::testing::TestWithParam<WriteCase>
{
};

// Writes a case's pixels to `path` with its own codec.
std::optional<bool> writeCase(const WriteCase &c, const QString &path, const cv::Mat &rgb, const cv::Mat &alpha,
                              const QByteArray &profile, QString *error)
{
    if (QByteArray(c.suffix) == "jpg")
        return picfile::writeJpeg(path, rgb, c.options, profile, {}, error);
    if (QByteArray(c.suffix) == "png")
        return picfile::writePng(path, rgb, alpha, c.fileDepth, c.options, profile, {}, error);
    return picfile::writeTiff(path, rgb, alpha, c.fileDepth, c.options, profile, {}, error);
}

// A little-endian TIFF's first directory: each tag with its type, count and value, leaving out
// where the strips lie, how long they are and the time of writing.
QStringList tiffTags(const QByteArray &tiff)
{
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(tiff.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(tiff.constData() + at); };
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    QStringList tags;
    const quint32 directory = u32(4);
    for (int i = 0; i < u16(directory); ++i) {
        const qsizetype entry = directory + 2 + i * 12;
        const quint16 tag = u16(entry), type = u16(entry + 2);
        const quint32 count = u32(entry + 4);
        const qsizetype bytes = qsizetype(count) * (type < 13 ? sizes[type] : 1);
        QByteArray value = bytes <= 4 ? tiff.mid(entry + 8, 4) : tiff.mid(u32(entry + 8), bytes);
        if (tag == 273 || tag == 279 || tag == 306)
            value.clear();
        tags << QStringLiteral("%1 %2 %3 %4").arg(tag).arg(type).arg(count).arg(QString::fromLatin1(value.toHex()));
    }
    return tags;
}

TEST_P(CommonWriter, WritesWhatOpenImageIOWrites)
{
    const WriteCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const cv::Mat rgb = pattern(c.sourceDepth);
    const cv::Mat alpha = c.alpha ? alphaPattern(c.sourceDepth) : cv::Mat();
    const QByteArray profile = c.profile ? picfile::readJpeg(testFile("exiftool/ExifTool.jpg"))->iccProfile : QByteArray();
    ASSERT_EQ(profile.isEmpty(), !c.profile);
    const QString ours = dir.filePath(QStringLiteral("ours.") + c.suffix);
    const QString theirs = dir.filePath(QStringLiteral("theirs.") + c.suffix);

    QString error;
    const auto write = [&](const QString &path) { return writeCase(c, path, rgb, alpha, profile, &error); };
    // A longer file already at the path is replaced whole, none of its bytes left at the end.
    QFile old(ours);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_EQ(old.write(QByteArray(1 << 20, '\xab')), 1 << 20);
    old.close();
    const std::optional<bool> written = write(ours);
    ASSERT_TRUE(written.has_value());
    ASSERT_TRUE(*written) << error.toStdString();
    const QString fresh = dir.filePath(QStringLiteral("fresh.") + c.suffix);
    ASSERT_TRUE(write(fresh).value_or(false)) << error.toStdString();
    EXPECT_EQ(QFileInfo(ours).size(), QFileInfo(fresh).size());
    ASSERT_TRUE(same(rgb, pattern(c.sourceDepth))) << "the writer changed the pixels it was given";
    ASSERT_TRUE(oiio().write(theirs, rgb, alpha, c.fileDepth, c.options, profile, {}, &error)) << error.toStdString();
    if (QByteArray(c.suffix) != "tif") {
        const QByteArray expected = bytesOf(theirs);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(bytesOf(ours) == expected);
        return;
    }
    // TIFF: the same tags and pixels; the deflate and LZW streams may differ a little.
    EXPECT_EQ(tiffTags(bytesOf(ours)), tiffTags(bytesOf(theirs)));
    const oiioformats::Image ourPixels = oiio().read(ours);
    const oiioformats::Image theirPixels = oiio().read(theirs);
    ASSERT_TRUE(ourPixels.error.isEmpty()) << ourPixels.error.toStdString();
    EXPECT_TRUE(same(ourPixels.pixels, theirPixels.pixels));
}

// A write that fails says why, as the system gave it: here a full disk.
TEST_P(CommonWriter, SaysTheDiskIsFull)
{
    const WriteCase &c = GetParam();
    const cv::Mat rgb = pattern(c.sourceDepth);
    const cv::Mat alpha = c.alpha ? alphaPattern(c.sourceDepth) : cv::Mat();
    QString error;
    const std::optional<bool> written = writeCase(c, QStringLiteral("/dev/full"), rgb, alpha, {}, &error);
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(*written);
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))) || error.contains("out of disk space"))
        << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, CommonWriter, ::testing::ValuesIn(kWrites), [](const auto &info) { return std::string(info.param.name); });

// Options and files the own codecs do not know are left to OpenImageIO, never half handled.
TEST(CommonCodecs, LeaveWhatTheyDoNotKnowToOpenImageIO)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const cv::Mat rgb = pattern(CV_8U);
    QString error;
    EXPECT_FALSE(picfile::writePng(dir.filePath("a.png"), rgb, {}, CV_8U, {{"compression", "huffman"}}, {}, {}, &error));
    EXPECT_FALSE(picfile::writeTiff(dir.filePath("a.tif"), rgb, {}, CV_8U, tiffOptions("jpeg", 8), {}, {}, &error));
    EXPECT_FALSE(picfile::writeJpeg(dir.filePath("a.jpg"), rgb, {{"Compression", "jpeg:95"}, {"jpeg:subsampling", "4:4:4"}}, {}, {}, &error));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.png")) || QFile::exists(dir.filePath("a.tif")) || QFile::exists(dir.filePath("a.jpg")));

    // Written through the plug-in instead, and read back the same.
    const QString path = dir.filePath("b.png");
    ASSERT_TRUE(picfile::writeRaster(path, rgb, {}, {{"compression", "huffman"}}, {}, {}, &error)) << error.toStdString();
    const picfile::DecodedImage back = picfile::decodeRaster(path);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    EXPECT_TRUE(same(back.colour, rgb));
}

// A TIFF whose colour is stored multiplied by its alpha (as OpenImageIO writes one by default) is
// read as the plain colour kept beside alpha, not as colour darkened where it is translucent: in
// strips (the own reader) and in tiles (OpenImageIO's).
// A channel beyond the colour is alpha only when the TIFF says so: a spare mask or ink (an
// "unspecified" extra sample) is left out rather than made into an empty alpha.
TEST(CommonCodecs, TiffChannelBeyondTheColourIsAlphaOnlyWhenMarked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        int alphaChannel; // as OpenImageIO is told
        bool unassociated;
        bool alpha;       // read back as alpha
    };
    const Case cases[] = {{"spare", -1, false, false}, {"associated", 3, false, true}, {"unassociated", 3, true, true}};
    const cv::Mat colour(12, 16, CV_8UC3, cv::Scalar(200, 100, 50));
    cv::Mat stored;
    cv::merge(std::vector<cv::Mat>{colour, cv::Mat(colour.size(), CV_8U, cv::Scalar(255))}, stored);
    for (const Case &c : cases) {
        for (const bool tiled : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (tiled ? " tiles" : " strips"));
            const std::string path = dir.filePath(QStringLiteral("%1-%2.tif").arg(c.name).arg(tiled)).toStdString();
            auto out = OIIO::ImageOutput::create(path);
            ASSERT_TRUE(out);
            OIIO::ImageSpec spec(colour.cols, colour.rows, 4, OIIO::TypeDesc::UINT8);
            spec.alpha_channel = c.alphaChannel;
            if (c.unassociated)
                spec.attribute("oiio:UnassociatedAlpha", 1);
            if (tiled)
                spec.tile_width = spec.tile_height = 16;
            ASSERT_TRUE(out->open(path, spec) && out->write_image(OIIO::TypeDesc::UINT8, stored.data) && out->close());

            const picfile::DecodedImage read = picfile::decodeRaster(QString::fromStdString(path));
            ASSERT_TRUE(read.ok()) << read.error.toStdString();
            EXPECT_EQ(!read.alpha.empty(), c.alpha);
            EXPECT_LT(meanDifference(read.colour, colour), 0.001);
        }
    }
}

// The channels of a pixel as fractions of full scale.
cv::Scalar fractionAt(const cv::Mat &image, cv::Point at)
{
    return cv::mean(image(cv::Rect(at, cv::Size(1, 1)))) * (1.0 / ImageData::getConversionFactor(image.depth()));
}

// A camera's DNG of a scene whose left half the sensor clipped and whose right half is mid grey
// (0.5 linear): a mosaic or, as LibRaw develops it itself, a linear frame.
QString clippedDng(const QString &path, bool linear)
{
    cv::Mat scene(32, 64, CV_32FC3, cv::Scalar::all(0.5));
    scene(cv::Rect(0, 0, 32, 32)).setTo(cv::Scalar::all(3));
    cfadng::Camera camera;
    camera.fromSrgb = {0.55f, 0.35f, 0.10f, 0.20f, 0.60f, 0.20f, 0.05f, 0.35f, 0.60f};
    camera.asShotNeutral = {0.45f, 1.0f, 0.65f};
    QString error;
    EXPECT_TRUE(cfadng::write(path, linear ? cfadng::demosaiced(scene, camera) : cfadng::mosaic(scene, camera), camera, &error))
        << error.toStdString();
    return path;
}

struct HalvesCase
{
    const char *name;
    QString (*file)(const QString &folder);
    cv::Vec3d left, right; // the colour read, 0..1
    double alpha;          // the alpha read, 0..1; -1 for none
};

const HalvesCase kHalves[] = {
    {"cmyk8", [](const QString &folder) {
         return writeStrips(folder + "/cmyk8.tif", PHOTOMETRIC_SEPARATED, halves(8, {0, 1, 1, 0}, {1, 0, 1, 0}));
     }, {1, 0, 0}, {0, 1, 0}, -1},
    {"cmyk8_with_alpha", [](const QString &folder) {
         return writeStrips(folder + "/cmyka8.tif", PHOTOMETRIC_SEPARATED,
                            halves(8, {0, 1, 1, 0, 0.6}, {1, 0, 1, 0, 0.6}), {EXTRASAMPLE_UNASSALPHA});
     }, {1, 0, 0}, {0, 1, 0}, 0.6},
    {"cmyk16_black_with_alpha", [](const QString &folder) {
         return writeStrips(folder + "/cmyka16.tif", PHOTOMETRIC_SEPARATED,
                            halves(16, {0, 1, 1, 0.5, 1}, {0.25, 0, 0.75, 0, 1}), {EXTRASAMPLE_UNASSALPHA});
     }, {0.5, 0, 0}, {0.75, 1, 0.25}, 1},
    {"cmyk8_with_spare", [](const QString &folder) {
         return writeStrips(folder + "/cmyks8.tif", PHOTOMETRIC_SEPARATED, halves(8, {0, 1, 1, 0, 0}, {1, 0, 1, 0, 0}),
                            {EXTRASAMPLE_UNSPECIFIED});
     }, {1, 0, 0}, {0, 1, 0}, -1},
    {"white_is_zero16", [](const QString &folder) {
         return writeStrips(folder + "/white16.tif", PHOTOMETRIC_MINISWHITE, halves(16, {0.25}, {1}));
     }, {0.75, 0.75, 0.75}, {0, 0, 0}, -1},
    {"white_is_zero8_with_alpha", [](const QString &folder) {
         return writeStrips(folder + "/whitea8.tif", PHOTOMETRIC_MINISWHITE, halves(8, {0, 0.6}, {0.8, 0.6}),
                            {EXTRASAMPLE_UNASSALPHA});
     }, {1, 1, 1}, {0.2, 0.2, 0.2}, 0.6},
    {"grey8_with_two_spares", [](const QString &folder) {
         return writeStrips(folder + "/greyss8.tif", PHOTOMETRIC_MINISBLACK, halves(8, {0.2, 0.8, 0}, {0.8, 0.8, 0}),
                            {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED});
     }, {0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, -1},
    {"grey16_with_spare_then_alpha", [](const QString &folder) {
         return writeStrips(folder + "/greysa16.tif", PHOTOMETRIC_MINISBLACK, halves(16, {0.2, 1, 0.6}, {0.8, 1, 0.6}),
                            {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNASSALPHA});
     }, {0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, 0.6},
    {"clipped_mosaic_dng", [](const QString &folder) { return clippedDng(folder + "/mosaic.dng", false); },
     {1, 1, 1}, {0.7354, 0.7354, 0.7354}, -1},
    {"clipped_linear_dng", [](const QString &folder) { return clippedDng(folder + "/linear.dng", true); },
     {1, 1, 1}, {0.7354, 0.7354, 0.7354}, -1},
};

class PictureHalves : public ::testing::TestWithParam<HalvesCase>
{
};

// Each half of a picture reads as its colour and alpha: inks turned into RGB, spare channels left
// out, what a camera clipped white whether LibRaw or the mosaic's development develops it.
TEST_P(PictureHalves, ReadAsTheirColour)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const HalvesCase &c = GetParam();
    const QString path = c.file(dir.path());
    const picfile::DecodedImage read = path.endsWith(".dng") ? picfile::developRaw(path, picfile::readyMetadata({}), false)
                                                             : picfile::decodeRaster(path);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    ASSERT_EQ(read.colour.type(), CV_MAKETYPE(read.colour.depth(), 3));
    const int y = read.colour.rows / 2;
    for (const auto &[x, want] : {std::pair{read.colour.cols / 4, c.left}, std::pair{read.colour.cols * 3 / 4, c.right}}) {
        const cv::Scalar got = fractionAt(read.colour, {x, y});
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(got[channel], want[channel], 0.003) << "at x " << x << ", channel " << channel;
    }
    EXPECT_EQ(!read.alpha.empty(), c.alpha >= 0);
    if (!read.alpha.empty() && c.alpha >= 0)
        EXPECT_NEAR(fractionAt(read.alpha, {0, y})[0], c.alpha, 0.003);
}

INSTANTIATE_TEST_SUITE_P(Files, PictureHalves, ::testing::ValuesIn(kHalves), [](const auto &info) { return std::string(info.param.name); });

// Printing inks that cannot be turned into RGB (here a multi-ink TIFF, left to OpenImageIO) are
// refused rather than read as colour.
TEST(CommonCodecs, InksWithoutRgbAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeStrips(dir.filePath("inks.tif"), PHOTOMETRIC_SEPARATED, halves(8, {0, 1, 1}, {1, 0, 1}),
                                     {}, [](TIFF *tif) { TIFFSetField(tif, TIFFTAG_INKSET, INKSET_MULTIINK); });
    const picfile::DecodedImage read = picfile::decodeRaster(path);
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.error.contains("printing inks")) << read.error.toStdString();
}

TEST(CommonCodecs, ReadColourMultipliedByAlphaAsPlainColour)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const cv::Mat colour = pattern(CV_16U);
    const cv::Mat alpha = alphaPattern(CV_16U);
    cv::Mat colourF, alphaF, alpha3;
    colour.convertTo(colourF, CV_32F);
    alpha.convertTo(alphaF, CV_32F, 1.0 / 65535);
    cv::merge(std::vector<cv::Mat>(3, alphaF), alpha3);
    cv::Mat stored, stored16;
    cv::merge(std::vector<cv::Mat>{colourF.mul(alpha3), alphaF * 65535}, stored);
    stored.convertTo(stored16, CV_16U);
    // A TIFF that says its colour is associated (OpenImageIO's default), in strips and in tiles;
    // an OpenEXR, whose colour always is.
    for (const char *name : {"strips.tif", "tiles.tif", "scene.exr"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.filePath(name).toStdString();
        auto out = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(out);
        OIIO::ImageSpec spec(colour.cols, colour.rows, 4, OIIO::TypeDesc::UINT16);
        spec.alpha_channel = 3;
        if (QByteArray(name).startsWith("tiles"))
            spec.tile_width = spec.tile_height = 16;
        ASSERT_TRUE(out->open(path, spec) && out->write_image(OIIO::TypeDesc::UINT16, stored16.data) && out->close());

        const picfile::DecodedImage read = picfile::decodeRaster(QString::fromStdString(path));
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        EXPECT_LT(meanDifference(read.alpha, alpha), 0.001);
        // Compared where alpha leaves the colour enough levels to be told apart.
        const cv::Rect visible(0, colour.rows / 4, colour.cols, colour.rows - colour.rows / 4);
        EXPECT_LT(meanDifference(read.colour(visible), colour(visible)), 0.001);
        EXPECT_EQ(cv::countNonZero(read.colour.row(0).reshape(1)), 0); // no colour under no alpha
    }
}

// A WebP's header size is turned by the orientation of its EXIF chunk, as the reader turns its
// pixels.
TEST(CommonCodecs, WebpHeaderSizeFollowsItsExifOrientation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const cv::Mat colour(30, 40, CV_8UC3, cv::Scalar(200, 120, 40));
    uint8_t *encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGB(colour.data, colour.cols, colour.rows, int(colour.step[0]), &encoded);
    ASSERT_GT(size, 0u);
    const WebPData picture{encoded, size};
    for (const int orientation : {1, 6, 8}) {
        SCOPED_TRACE(orientation);
        // A little-endian TIFF structure whose one entry is the orientation.
        const char exif[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                             char(orientation), 0, 0, 0, 0, 0, 0, 0};
        const WebPData exifData{reinterpret_cast<const uint8_t *>(exif), sizeof exif};
        WebPMux *mux = WebPMuxCreate(&picture, 0);
        ASSERT_TRUE(mux);
        WebPData assembled;
        ASSERT_EQ(WebPMuxSetChunk(mux, "EXIF", &exifData, 1), WEBP_MUX_OK);
        ASSERT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
        WebPMuxDelete(mux);
        const QString path = dir.filePath(QStringLiteral("turned%1.webp").arg(orientation));
        ASSERT_TRUE(writeBytes(path, QByteArray(reinterpret_cast<const char *>(assembled.bytes), qsizetype(assembled.size))));
        WebPDataClear(&assembled);

        EXPECT_EQ(picfile::commonFormatUprightSize(path), orientation >= 5 ? QSize(30, 40) : QSize(40, 30));
        const std::optional<picfile::DecodedImage> read = picfile::readWebp(path);
        ASSERT_TRUE(read && read->ok());
        EXPECT_EQ(read->fileOrientation, orientation);
    }
    WebPFree(encoded);
}

// WebP keeps colour beside alpha, not multiplied by it: a translucent picture is read as its plain
// colour and written so, with its colour profile.
TEST(CommonCodecs, WebpKeepsColourBesideAlpha)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const cv::Mat colour = pattern(CV_8U);
    const cv::Mat alpha = alphaPattern(CV_8U);
    cv::Mat rgba;
    cv::merge(std::vector<cv::Mat>{colour, alpha}, rgba);
    // Compared where alpha leaves the colour visible: a lossy encoder may change colour under none.
    const cv::Rect visible(0, 1, colour.cols, colour.rows - 1);

    // Read: a file from libwebp's own lossless encoder.
    uint8_t *encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data, rgba.cols, rgba.rows, int(rgba.step[0]), &encoded);
    ASSERT_GT(size, 0u);
    const QString made = dir.filePath("made.webp");
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char *>(encoded), qint64(size)) == qint64(size));
    file.close();
    WebPFree(encoded);
    const picfile::DecodedImage read = picfile::decodeRaster(made);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_TRUE(same(read.colour(visible), colour(visible)));
    EXPECT_TRUE(same(read.alpha, alpha));

    // Written: decoded by libwebp, the colour is the plain colour and the profile is kept.
    const QString written = dir.filePath("written.webp");
    const QByteArray profile(128, 'p'); // embedded as given
    QString error;
    ASSERT_TRUE(picfile::writeRaster(written, pattern(CV_16U), alphaPattern(CV_16U), {}, profile, {}, &error))
        << error.toStdString();
    const QByteArray bytes = bytesOf(written);
    int width = 0, height = 0;
    uint8_t *decoded = WebPDecodeRGBA(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), &width, &height);
    ASSERT_TRUE(decoded);
    cv::Mat back(height, width, CV_8UC4);
    std::memcpy(back.data, decoded, back.total() * 4);
    WebPFree(decoded);
    std::vector<cv::Mat> planes;
    cv::split(back, planes);
    cv::Mat backColour;
    cv::merge(std::vector<cv::Mat>(planes.begin(), planes.begin() + 3), backColour);
    EXPECT_LT(meanDifference(backColour(visible), colour(visible)), 0.02);
    EXPECT_LT(meanDifference(planes[3], alpha), 0.002);
    const WebPData data{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    WebPDemuxer *demuxer = WebPDemux(&data);
    ASSERT_TRUE(demuxer);
    WebPChunkIterator chunk;
    ASSERT_TRUE(WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(chunk.chunk.bytes), qsizetype(chunk.chunk.size)), profile);
    WebPDemuxReleaseChunkIterator(&chunk);
    WebPDemuxDelete(demuxer);
}

cv::Mat colourPattern(int depth) { return pattern(depth); }

// The pattern's luma in all three channels, as a grey picture is held.
cv::Mat greyPattern(int depth)
{
    cv::Mat grey;
    cv::cvtColor(pattern(depth), grey, cv::COLOR_RGB2GRAY);
    cv::Mat rgb;
    cv::merge(std::vector<cv::Mat>(3, grey), rgb);
    return rgb;
}

// The grey pattern in black and white alone.
cv::Mat blackAndWhitePattern(int depth)
{
    const cv::Mat grey = greyPattern(depth);
    cv::Mat out(grey.size(), grey.type(), cv::Scalar::all(0));
    out.setTo(cv::Scalar::all(ImageData::getConversionFactor(depth)), grey > ImageData::getConversionFactor(depth) / 2);
    return out;
}

struct NetpbmCase
{
    const char *name;
    const char *suffix;
    cv::Mat (*picture)(int depth);
    int depth;
    const char *header;
    int channels; // 0: a bitmap
};

const NetpbmCase kNetpbm[] = {
    {"ppm_16_bit", "ppm", &colourPattern, CV_16U, "P6\n97 61\n65535\n", 3},
    {"ppm_8_bit", "ppm", &colourPattern, CV_8U, "P6\n97 61\n255\n", 3},
    {"pnm_16_bit", "pnm", &colourPattern, CV_16U, "P6\n97 61\n65535\n", 3},
    {"pgm_16_bit", "pgm", &greyPattern, CV_16U, "P5\n97 61\n65535\n", 1},
    {"pgm_8_bit", "pgm", &greyPattern, CV_8U, "P5\n97 61\n255\n", 1},
    {"pbm", "pbm", &blackAndWhitePattern, CV_8U, "P4\n97 61\n", 0},
};

class NetpbmWriter : public ::testing::TestWithParam<NetpbmCase>
{
};

// A Netpbm file holds the picture at its own depth, in the kind of file its suffix names, and
// reads back as it was.
TEST_P(NetpbmWriter, KeepsTheDepthAndKindOfItsSuffix)
{
    const NetpbmCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.") + c.suffix);
    const cv::Mat picture = c.picture(c.depth);
    QString error;
    ASSERT_TRUE(picfile::writeRaster(path, picture, {}, {}, {}, {}, &error)) << error.toStdString();

    const QByteArray bytes = bytesOf(path);
    const QByteArray header(c.header);
    ASSERT_EQ(bytes.left(header.size()), header);
    const QByteArray data = bytes.mid(header.size());
    if (c.channels == 0) {
        EXPECT_EQ(data.size(), 61 * 13); // eight pixels a byte, each row starting on a byte
    } else {
        // The samples stored, big-endian when 16-bit, are the picture's own.
        cv::Mat stored(picture.size(), CV_MAKETYPE(c.depth, c.channels));
        ASSERT_EQ(data.size(), qsizetype(stored.total() * stored.elemSize()));
        if (c.depth == CV_16U)
            qFromBigEndian<quint16>(data.constData(), qsizetype(stored.total()) * c.channels, stored.data);
        else
            std::memcpy(stored.data, data.constData(), size_t(data.size()));
        cv::Mat expected = picture;
        if (c.channels == 1)
            cv::extractChannel(picture, expected, 0);
        EXPECT_TRUE(same(stored, expected));
    }
    // OpenImageIO's reader puts some 16-bit samples one code off.
    const picfile::DecodedImage read = picfile::decodeRaster(path);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    ASSERT_EQ(read.colour.type(), picture.type());
    EXPECT_LE(cv::norm(read.colour, picture, cv::NORM_INF), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NetpbmWriter, ::testing::ValuesIn(kNetpbm), [](const auto &info) { return std::string(info.param.name); });

// A HEIF or JPEG 2000 picture written by OpenImageIO, 97 x 61, named `name`.
QString writtenByOpenImageIO(const QString &folder, const char *name)
{
    const QString path = folder + "/" + name;
    QString error;
    EXPECT_TRUE(oiio().write(path, pattern(CV_8U), {}, CV_8U, {}, {}, {}, &error)) << error.toStdString();
    return path;
}

const ReadCase kBoxed[] = {
    {"heic_turned_by_its_container", [](const QString &) { return inTestData("heic/landscape_irot_exif6.heic"); }},
    {"heic", [](const QString &folder) { return writtenByOpenImageIO(folder, "a.heic"); }},
    {"avif", [](const QString &folder) { return writtenByOpenImageIO(folder, "a.avif"); }},
    {"jp2", [](const QString &folder) { return writtenByOpenImageIO(folder, "a.jp2"); }},
    {"j2k_codestream", [](const QString &folder) { return writtenByOpenImageIO(folder, "a.j2k"); }},
};

class BoxedHeader : public ::testing::TestWithParam<ReadCase>
{
};

// A HEIF or JPEG 2000 file gives the size of its decoded pixels from its header alone: also when
// its picture data is cut off, as an interrupted copy leaves it.
TEST_P(BoxedHeader, SizeIsTheDecodedPicturesWithoutItsData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = GetParam().file(dir.path());
    const oiioformats::Image decoded = oiio().read(path);
    ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
    const QSize expected(decoded.pixels.cols, decoded.pixels.rows);
    EXPECT_EQ(picfile::commonFormatUprightSize(path), expected);

    const QByteArray whole = bytesOf(path);
    const QString cut = dir.filePath("cut." + QFileInfo(path).suffix());
    ASSERT_TRUE(writeBytes(cut, whole.left(whole.size() * 3 / 5)));
    EXPECT_EQ(picfile::commonFormatUprightSize(cut), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, BoxedHeader, ::testing::ValuesIn(kBoxed), [](const auto &info) { return std::string(info.param.name); });

// One file's header with `bytes` written `offset` bytes after the first `mark` in it.
struct HeaderEdit
{
    const char *name;
    const char *file;
    QByteArray mark;
    int offset;
    QByteArray bytes;
    QSize expected; // invalid: no size, the decoder is left to answer
};

// The container's rotation turns the size by odd quarter turns only; a header that names a crop,
// no size for its primary picture, or boxes beyond their bounds gives no size, rather than one
// read past a box or a wait on a box that never ends.
TEST(BoxedHeaders, EditedHeadersTurnOrGiveNoSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QHash<QString, QString> files = {
        {"heic", testFile("heic/landscape_irot_exif6.heic")}, // 150 x 200 stored, turned by 3 quarters
        {"jp2", writtenByOpenImageIO(dir.path(), "a.jp2")},
        {"j2k", writtenByOpenImageIO(dir.path(), "a.j2k")},
    };
    const QByteArray zero4(4, '\0');
    const HeaderEdit edits[] = {
        {"no turn", "heic", "irot", 4, QByteArray(1, 0), QSize(150, 200)},
        {"one quarter turn", "heic", "irot", 4, QByteArray(1, 1), QSize(200, 150)},
        {"half turn", "heic", "irot", 4, QByteArray(1, 2), QSize(150, 200)},
        {"unknown primary item", "heic", "pitm", 8, QByteArray("\0\x07", 2), QSize()},
        {"cropped", "heic", "pixi", 0, "clap", QSize()},
        {"property running to its list's end", "heic", "hvcC", -4, zero4, QSize()},
        {"property shorter than its header", "heic", "hvcC", -4, QByteArray("\0\0\0\x04", 4), QSize()},
        {"picture size cut short", "heic", "ispe", -4, QByteArray("\0\0\0\x10", 4), QSize()},
        {"header box beyond the file", "heic", "meta", -4, QByteArray("\0\x01\0\0", 4), QSize()},
        {"header box of a 64-bit length beyond the file", "heic", "meta", -4, QByteArray("\0\0\0\x01", 4), QSize()},
        {"no image header", "jp2", "ihdr", 0, "ihdx", QSize()},
        {"codestream picture offset in its grid", "j2k", "\xff\x51", 14, QByteArray("\0\0\0\x07\0\0\0\x03", 8), QSize(90, 58)},
        {"codestream picture offset off its grid", "j2k", "\xff\x51", 14, QByteArray("\0\0\0\x61", 4), QSize()},
    };
    for (const HeaderEdit &edit : edits) {
        SCOPED_TRACE(edit.name);
        QByteArray bytes = bytesOf(files.value(edit.file));
        const int at = bytes.indexOf(edit.mark);
        ASSERT_GE(at, 0);
        bytes.replace(at + edit.offset, edit.bytes.size(), edit.bytes);
        const QString path = dir.filePath(QStringLiteral("edited.") + edit.file);
        ASSERT_TRUE(writeBytes(path, bytes));
        EXPECT_EQ(picfile::commonFormatUprightSize(path), edit.expected);
    }
}

} // namespace
