// The tags an output keeps from its input, as ExifTool lists them, against lists kept beside the
// test: how the metadata reaches the output may change, what it holds may not.
#include "batchrun.h"
#include "casenames.h"
#include "cfadng.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <varnel/version.h>

using namespace batchtest;

namespace {

struct TagCase {
    const char *name;   // also the name of the list in app/tests/tags
    const char *input;  // under testdata
    const char *format; // the --format value
    const char *output; // the output's name
    // The input's metadata on a synthetic mosaic DNG of that name: the repository's DNG holds no
    // pixels, and a file without pixels is not read.
    bool onSyntheticPixels = false;
};

// `exiftool -a -G1 -s` of a file without what differs from one run to the next: the file's own
// entries (name, size, times), ExifTool's version, where the pixels lie, the program's version.
QString tagList(const QString &path)
{
    const CliRun run = runProcess(QStandardPaths::findExecutable(QStringLiteral("exiftool")),
                                  {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), path});
    static const QRegularExpression volatileTag(QStringLiteral(
        "^\\[(System|ExifTool)\\]|^\\[[^]]*\\]\\s+(StripOffsets|StripByteCounts|TileOffsets|TileByteCounts)\\s"));
    QStringList lines;
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!volatileTag.match(line).hasMatch())
            lines << QString(line).replace(QStringLiteral(VARNEL_VERSION), QStringLiteral("<version>"));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A 64 x 64 mosaic DNG at `path` carrying the metadata of `metadataSource`.
bool writeDngWithMetadataOf(const QString &metadataSource, const QString &path)
{
    if (!cfadng::write(path, cfadng::mosaic(cfadng::scene(cv::Size(64, 64)))))
        return false;
    const CliRun run = runProcess(QStandardPaths::findExecutable(QStringLiteral("exiftool")),
                                  {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-tagsFromFile"),
                                   metadataSource, QStringLiteral("-all:all"), path});
    return run.exitCode == 0;
}

} // namespace

class OutputTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(OutputTags, AreThoseKeptBefore)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty());
    const TagCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = kTestdata + QLatin1Char('/') + QLatin1String(c.input);
    const QString input = dir.filePath(QFileInfo(QLatin1String(c.input)).fileName());
    if (c.onSyntheticPixels)
        ASSERT_TRUE(writeDngWithMetadataOf(source, input));
    else
        copyIn(source, input);
    // Every category off: the pixels do not matter here.
    const CliRun run = runCli({"--raw", "enabled=false", "-f", QLatin1String(c.format), "-o", dir.filePath("out"), input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    QFile expected(QStringLiteral(VARNEL_SOURCE_DIR "/app/tests/tags/%1.txt").arg(QLatin1String(c.name)));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << expected.fileName().toStdString();
    EXPECT_EQ(tagList(dir.filePath(QStringLiteral("out/")) + QLatin1String(c.output)).toStdString(),
              QString::fromUtf8(expected.readAll()).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Samples, OutputTags,
    ::testing::Values(TagCase{"raw_to_tiff", "raw/RAW_KODAK_DC50.KDC", "tiff", "RAW_KODAK_DC50.tiff"},
                      TagCase{"raw_to_dng", "raw/RAW_KODAK_DC50.KDC", "dng", "RAW_KODAK_DC50.dng"},
                      TagCase{"raw_to_jpeg", "raw/RAW_KODAK_DC50.KDC", "jpg", "RAW_KODAK_DC50.jpeg"},
                      TagCase{"jpeg_to_jpeg", "camera-jpeg/Canon_40D.jpg", "jpg", "Canon_40D.jpg"},
                      TagCase{"jpeg_to_tiff", "camera-jpeg/Canon_40D.jpg", "tiff", "Canon_40D.tiff"},
                      TagCase{"jpeg_to_dng", "camera-jpeg/Canon_40D.jpg", "dng", "Canon_40D.dng"},
                      TagCase{"jpeg_to_png", "camera-jpeg/Canon_40D.jpg", "png", "Canon_40D.png"},
                      TagCase{"raw_to_png", "raw/RAW_KODAK_DC50.KDC", "png", "RAW_KODAK_DC50.png"},
                      TagCase{"dng_to_tiff", "exiftool/DNG.dng", "tiff", "DNG.tiff", true},
                      TagCase{"dng_to_dng", "exiftool/DNG.dng", "dng", "DNG.dng", true},
                      TagCase{"dng_to_jpeg", "exiftool/DNG.dng", "jpg", "DNG.jpeg", true},
                      TagCase{"png_to_png", "exiftool/PNG.png", "png", "PNG.png"},
                      TagCase{"png_to_jpeg", "exiftool/PNG.png", "jpg", "PNG.jpeg"},
                      TagCase{"tiff_to_tiff", "exiftool/ExifTool.tif", "tiff", "ExifTool.tif"},
                      TagCase{"tiff_to_png", "exiftool/ExifTool.tif", "png", "ExifTool.png"}),
    [](const auto &info) { return std::string(info.param.name); });

// An enlarged output states its own size where its input stated one, and gains none otherwise.
TEST(OutputImageSize, IsTheOutputsOwn)
{
    struct SizeCase {
        const char *input;        // under testdata
        const char *output;       // the output's name
        int width;               // twice the input's
        const char *statedWidth;  // ExifTool's ExifImageWidth of the output; "" for none
    };
    for (const SizeCase &c : {SizeCase{"camera-jpeg/Canon_40D.jpg", "Canon_40D.jpg", 200, "200"},
                              SizeCase{"raw/RAW_KODAK_DC50.KDC", "RAW_KODAK_DC50.jpeg", 1536, ""}}) {
        SCOPED_TRACE(c.input);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString input = copyIn(kTestdata + QLatin1Char('/') + QLatin1String(c.input),
                                     dir.filePath(QFileInfo(QLatin1String(c.input)).fileName()));
        const CliRun run = runCli({"--enhance", "mode=scale", "scale=2", "-f", "jpg", "-o", dir.filePath("out"), input});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString output = dir.filePath(QStringLiteral("out/")) + QLatin1String(c.output);
        const CliRun tags = runProcess(QStandardPaths::findExecutable(QStringLiteral("exiftool")),
                                       {QStringLiteral("-s3"), QStringLiteral("-ExifImageWidth"), output});
        EXPECT_EQ(tags.out.trimmed().toStdString(), c.statedWidth);
        EXPECT_EQ(QImage(output).width(), c.width);
    }
}

// A tag the input holds in one group stays in that group with its own value: not rounded or moved
// by ExifTool's preferred groups, not merged with another group's tag of the same name. A preview
// hidden in a maker note ExifTool cannot decode shows the old pixels and is left out.
struct KeptTag {
    const char *input; // under testdata
    const char *tag;   // group and name, as `exiftool -G1` names them
    const char *value; // as `exiftool -n` prints it; empty: the output has no such tag
};

TEST(OutputTags, KeepTheirGroupsAndValues)
{
    const KeptTag cases[] = {
        {"exiftool/Apple.jpg", "ExifIFD:Flash", "16"},
        {"exiftool/Apple.jpg", "GPS:GPSAltitude", "72.36649215"},
        {"exiftool/MWG.jpg", "IPTC:DateCreated", "1992:01:01"},
        {"exiftool/MWG.jpg", "XMP-photoshop:DateCreated", "1993:01:01 03:11:11.311+01:00"},
        {"exiftool/MWG.jpg", "IPTC:City", "WRONG-IPTC-City"},
        {"exiftool/NikonD70.jpg", "InteropIFD:InteropIndex", "R03"},
        {"camera-jpeg/Samsung_Digimax_i50_MP3.jpg", "PreviewImage", ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList inputs;
    for (const KeptTag &c : cases) {
        const QString input = dir.filePath(QFileInfo(QLatin1String(c.input)).fileName());
        if (!inputs.contains(input))
            copyIn(kTestdata + QLatin1Char('/') + QLatin1String(c.input), input);
        inputs << input;
    }
    inputs.removeDuplicates();
    for (const char *format : {"jpg", "tiff", "png"}) {
        const QString out = dir.filePath(QStringLiteral("out-%1").arg(QLatin1String(format)));
        const CliRun run = runCli(QStringList{"--raw", "enabled=false", "-f", QLatin1String(format), "-o", out} + inputs);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const KeptTag &c : cases) {
            SCOPED_TRACE(std::string(c.input) + " to " + format + ": " + c.tag);
            const QString output = out + QLatin1Char('/') + QFileInfo(QLatin1String(c.input)).completeBaseName()
                                   + QLatin1Char('.') + QLatin1String(format);
            const CliRun tags = runProcess(QStandardPaths::findExecutable(QStringLiteral("exiftool")),
                                           {QStringLiteral("-s3"), QStringLiteral("-n"), QLatin1Char('-') + QLatin1String(c.tag), output});
            EXPECT_EQ(tags.out.trimmed().toStdString(), c.value);
        }
    }
    // A DNG holds the Adobe RGB picture converted to sRGB: its interoperability index says so.
    const QString out = dir.filePath(QStringLiteral("out-dng"));
    const CliRun run = runCli({"--raw", "enabled=false", "-f", "dng", "-o", out, dir.filePath(QStringLiteral("NikonD70.jpg"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const CliRun tags = runProcess(QStandardPaths::findExecutable(QStringLiteral("exiftool")),
                                   {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-InteropIFD:InteropIndex"),
                                    out + QStringLiteral("/NikonD70.dng")});
    EXPECT_EQ(tags.out.trimmed().toStdString(), "R98");
}

// A DNG read without the camera profile (as for a DNG output) holds pixels without the input's
// baseline exposure: the output DNG states it, so it renders as bright as the input.
TEST(OutputTags, DngOutputKeepsTheBaselineExposureItsPixelsLack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("bright.dng"));
    ASSERT_TRUE(cfadng::write(input, cfadng::mosaic(cfadng::scene(cv::Size(64, 64)))));
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    ASSERT_EQ(runProcess(exiftool, {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                    QStringLiteral("-BaselineExposure=1"), input}).exitCode, 0);
    const QString out = dir.filePath(QStringLiteral("out"));
    const CliRun run = runCli({"--raw", "enabled=false", "-f", "dng", "-o", out, input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const CliRun tag = runProcess(exiftool, {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-BaselineExposure"),
                                            out + QStringLiteral("/bright.dng")});
    EXPECT_EQ(tag.out.trimmed().toStdString(), "1");
}


// Every name a format is written under carries the input's tags, as its usual name does.
TEST(OutputTags, EveryNameOfAFormatKeepsThem)
{
    struct NameCase {
        const char *suffix; // of the input and, with the format preserved, of the output
        const char *tag;
        const char *value;
    };
    const NameCase cases[] = {{"jpe", "Model", "Canon EOS 40D"}, {"jif", "Model", "Canon EOS 40D"},
                              {"jfi", "Model", "Canon EOS 40D"}, {"jfif", "Model", "Canon EOS 40D"},
                              {"pnm", "Comment", "kept"}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    QStringList inputs;
    for (const NameCase &c : cases) {
        const QString input = dir.filePath(QStringLiteral("in/%1.%1").arg(QLatin1String(c.suffix)));
        if (QLatin1String(c.suffix) == QLatin1String("pnm")) {
            QDir().mkpath(dir.filePath(QStringLiteral("in")));
            ASSERT_TRUE(cv::imwrite(input.toStdString(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(40, 90, 160))));
            ASSERT_EQ(runProcess(exiftool, {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                            QStringLiteral("-Comment=kept"), input}).exitCode, 0);
        } else {
            copyIn(sample("Canon_40D.jpg"), input);
        }
        inputs << input;
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    const CliRun run = runCli(QStringList{"--raw", "enabled=false", "-o", out} + inputs);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.suffix);
        const CliRun tag = runProcess(exiftool, {QStringLiteral("-s3"), QLatin1Char('-') + QLatin1String(c.tag),
                                                 out + QStringLiteral("/%1.%1").arg(QLatin1String(c.suffix))});
        EXPECT_EQ(tag.out.trimmed().toStdString(), c.value);
    }
}
