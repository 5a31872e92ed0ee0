// Runs varnel-lumvex --cli on files in a private folder and checks files, exit codes and pixels.
#include "batchrun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace batchtest;

struct FormatCase {
    const char *name;
    QStringList options;
    const char *input;      // file name in the work folder
    const char *expected;   // output file name in the output folder
    bool tiffContainer;
};

class BatchFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BatchFormats, WritesEnhancedFileOfFormat)
{
    const FormatCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bool raw = QString::fromLatin1(c.input).endsWith(QLatin1String(".KDC"));
    const QString input = copyIn(raw ? kTestdata + "/raw/RAW_KODAK_DC50.KDC" : sample("Canon_PowerShot_S40.jpg"),
                                 dir.filePath(QLatin1String(c.input)));
    const QString outFolder = dir.filePath("out");
    const CliRun run = runCli(c.options + QStringList{"-o", outFolder, input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString output = outFolder + "/" + QLatin1String(c.expected);
    ASSERT_TRUE(QFileInfo(output).size() > 0) << QDir(outFolder).entryList().join(' ').toStdString();
    EXPECT_EQ(QDir(outFolder).entryList(QDir::Files).size(), 1);
    if (c.tiffContainer) {
        EXPECT_TRUE(hasTiffMagic(output));
    } else {
        // Without an upscaling preference the pixel size stays.
        // (OpenCV reads a RAW file's small preview, so its full size is given.)
        const cv::Mat out = readRgb(output);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.size(), raw ? cv::Size(768, 512) : readRgb(input).size());
    }
    EXPECT_TRUE(run.out.contains("Output Folder: " + outFolder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFormats,
    ::testing::Values(FormatCase{"preserveJpeg", {}, "a.JPG", "a.JPG", false},
                      FormatCase{"jpeg", {"--format", "jpg", "-q", "80"}, "a.jpg", "a.jpg", false},
                      FormatCase{"png", {"-f", "png"}, "a.jpg", "a.png", false},
                      FormatCase{"tiff8", {"--tiff", "-d", "8", "-tc", "lzw"}, "a.jpeg", "a.tiff", true},
                      FormatCase{"tiff16", {"-f", "tif"}, "a.jpg", "a.tiff", true},
                      FormatCase{"dng", {"-f", "dng"}, "a.jpg", "a.dng", true},
                      FormatCase{"rawPreserve", {}, "k.KDC", "k.dng", true},
                      FormatCase{"rawToJpeg", {"-f", "jpeg"}, "k.KDC", "k.jpeg", false}),
    [](const auto &info) { return std::string(info.param.name); });


// The camera profile is asked of the reader exactly when a RAW file is converted to another format.
TEST(BatchRaw, CameraProfileReachesTheReaderOnlyForConvertedRawFiles)
{
    struct Case
    {
        const char *name;
        QStringList options;
        const char *expected;
    };
    const Case cases[] = {
        {"to_jpeg", {"-f", "jpeg"}, "camera profile true"},
        {"preserved_as_dng", {}, "camera profile false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString input = copyIn(kTestdata + "/raw/RAW_KODAK_DC50.KDC", dir.filePath("k.KDC"));
        const CliRun run = runCli(c.options + QStringList{"--log", "--skipProcessing", input});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString read = run.err.section(QStringLiteral("Read \"") + input, 1, 1).section('\n', 0, 0);
        EXPECT_TRUE(read.contains(QLatin1String(c.expected))) << run.err.toStdString();
    }
}
