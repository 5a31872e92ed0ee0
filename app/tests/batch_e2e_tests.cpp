// Runs varnel-lumvex --cli on files in a private folder and checks files, exit codes and pixels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

const QString kTestdata = QStringLiteral(VARNEL_TESTDATA_DIR);

struct CliRun {
    int exitCode = -100;
    QString out;
    QString err;
};

CliRun runCli(const QStringList &args)
{
    QProcess process;
    process.setProgram(QStringLiteral(VARNEL_BINARY_DIR "/bin/varnel-lumvex"));
    process.setArguments(QStringList{QStringLiteral("--cli")} + args);
    process.start();
    CliRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "batch run did not end: " << args.join(' ').toStdString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -99;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString copyIn(const QString &source, const QString &target)
{
    QDir().mkpath(QFileInfo(target).path());
    EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

QString sample(const char *name)
{
    return kTestdata + QStringLiteral("/camera-jpeg/") + QLatin1String(name);
}

cv::Mat readRgb(const QString &path)
{
    cv::Mat bgr = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
    cv::Mat f;
    if (!bgr.empty())
        bgr.convertTo(f, CV_32FC3, 1.0 / 255.0);
    return f;
}

bool writeRgb(const QString &path, const cv::Mat &rgbFloat)
{
    cv::Mat out;
    rgbFloat.convertTo(out, CV_8UC3, 255.0);
    return cv::imwrite(path.toStdString(), out);
}

cv::Mat cleanScene(int width, int height)
{
    cv::Mat img(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            img.at<cv::Vec3f>(y, x) = cv::Vec3f(0.2f + 0.5f * x / width, 0.3f + 0.4f * y / height, 0.5f);
    }
    cv::rectangle(img, cv::Rect(width / 8, height / 6, width / 3, height / 3), cv::Scalar(0.9, 0.85, 0.8), cv::FILLED);
    cv::circle(img, cv::Point(width * 2 / 3, height * 2 / 3), height / 5, cv::Scalar(0.15, 0.2, 0.35), cv::FILLED);
    return img;
}

double rmse(const cv::Mat &a, const cv::Mat &b)
{
    return cv::norm(a, b, cv::NORM_L2) / std::sqrt(double(a.total() * a.channels()));
}

bool hasTiffMagic(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4);
}

} // namespace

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

TEST(BatchNaming, BesideInputCountsUpAndOverwriteReplaces)
{
    QTemporaryDir dir;
    const QString input = copyIn(sample("Canon_40D.jpg"), dir.filePath("my-photo.jpg"));
    const QByteArray original = [&] { QFile f(input); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    ASSERT_EQ(runCli({input}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("my-photo-1.jpg")));
    ASSERT_EQ(runCli({input}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("my-photo-2.jpg")));

    ASSERT_EQ(runCli({"--overwrite", input}).exitCode, 0);
    QFile replaced(input);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_NE(replaced.readAll(), original);
    EXPECT_FALSE(QFile::exists(dir.filePath("my-photo-3.jpg")));
    EXPECT_FALSE(cv::imread(input.toStdString()).empty()) << "overwritten input must stay a whole image";
}

TEST(BatchNaming, SameOutputNameInOneRunIsNotOverwritten)
{
    QTemporaryDir dir;
    copyIn(sample("Canon_40D.jpg"), dir.filePath("in/x.jpg"));
    copyIn(sample("Nikon_D70.jpg"), dir.filePath("in/x.jpeg"));
    const CliRun run = runCli({"-f", "png", "-o", dir.filePath("out"), dir.filePath("in")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out/x.png")));
    EXPECT_TRUE(QFile::exists(dir.filePath("out/x-1.png")));
}

TEST(BatchNaming, SuffixlessInputInDottedFolderStaysThere)
{
    QTemporaryDir dir;
    const QString input = copyIn(sample("Canon_40D.jpg"), dir.filePath("shots.v2/photo"));
    const CliRun run = runCli({"-f", "jpg", input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("shots.v2/photo.jpeg")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST(BatchDebug, SkipProcessingShowsSettingsAndWritesNothing)
{
    QTemporaryDir dir;
    const QString a = copyIn(sample("Canon_40D.jpg"), dir.filePath("a.jpg"));
    const QString b = copyIn(sample("Pentax_K10D.jpg"), dir.filePath("b.jpg"));
    const CliRun run = runCli({"--skipProcessing", "--showSettings", a, b});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Autopilot Settings for " + a));
    EXPECT_TRUE(run.out.contains("Autopilot Settings for " + b));
    EXPECT_TRUE(run.out.contains("\"Denoise\""));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(BatchEnhance, AddedNoiseIsReduced)
{
    QTemporaryDir dir;
    const cv::Mat clean = cleanScene(320, 240);
    cv::Mat noise(clean.size(), clean.type());
    cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0.0, 14.0 / 255.0);
    const QString input = dir.filePath("noisy.png");
    ASSERT_TRUE(writeRgb(input, clean + noise));
    const CliRun run = runCli({"-o", dir.filePath("out"), input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const cv::Mat noisy = readRgb(input), out = readRgb(dir.filePath("out/noisy.png"));
    ASSERT_EQ(out.size(), clean.size());
    EXPECT_LT(rmse(out, clean), 0.7 * rmse(noisy, clean));
}

TEST(BatchEnhance, OverrideDoublesSizeAndKeepsEdges)
{
    QTemporaryDir dir;
    cv::Mat step(120, 160, CV_32FC3, cv::Scalar::all(0.1));
    step(cv::Rect(80, 0, 80, 120)).setTo(cv::Scalar::all(0.9));
    const QString input = dir.filePath("step.png");
    ASSERT_TRUE(writeRgb(input, step));
    const CliRun run = runCli({"--enhance", "mode=scale", "scale=2", "-o", dir.filePath("out"), input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const cv::Mat out = readRgb(dir.filePath("out/step.png"));
    ASSERT_EQ(out.cols, 320);
    ASSERT_EQ(out.rows, 240);
    const cv::Vec3f *row = out.ptr<cv::Vec3f>(120);
    int transition = 0;
    for (int x = 140; x < 180; ++x)
        transition += (row[x][1] > 0.2f && row[x][1] < 0.8f) ? 1 : 0;
    EXPECT_LE(transition, 4);
    EXPECT_NEAR(row[100][1], 0.1, 0.04);
    EXPECT_NEAR(row[220][1], 0.9, 0.04);
}

TEST(BatchFailures, CorruptFileInFolderFailsAloneAndRunGoesOn)
{
    QTemporaryDir dir;
    copyIn(sample("Canon_40D.jpg"), dir.filePath("in/a.jpg"));
    QFile garbage(dir.filePath("in/b.jpg"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    copyIn(sample("Nikon_D70.jpg"), dir.filePath("in/c.jpg"));
    const CliRun run = runCli({"-o", dir.filePath("out"), dir.filePath("in")});
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_TRUE(run.err.contains("Could not read file '" + dir.filePath("in/b.jpg") + "'")) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out/a.jpg")));
    EXPECT_TRUE(QFile::exists(dir.filePath("out/c.jpg")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out/b.jpg")));
}

TEST(BatchFailures, SaveThatCannotBeWrittenIsReported)
{
    QTemporaryDir dir;
    const QString input = copyIn(sample("Canon_40D.jpg"), dir.filePath("a.jpg"));
    // A folder standing where the output file must go cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out/a.jpg/inner")));
    const CliRun run = runCli({"--overwrite", "-o", dir.filePath("out"), input});
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_TRUE(run.err.contains("Could not save file '" + dir.filePath("out/a.jpg") + "'")) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("out/a.jpg")).isDir());
}

struct ExitCase {
    const char *name;
    QStringList args;   // "@" stands for a readable photograph
    int exitCode;
    const char *stderrText;
};

class BatchExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(BatchExitCodes, MatchHelpText)
{
    QTemporaryDir dir;
    const QString photo = copyIn(sample("Canon_40D.jpg"), dir.filePath("p.jpg"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("empty")));
    QStringList args = GetParam().args;
    args.replaceInStrings(QStringLiteral("@"), photo);
    args.replaceInStrings(QStringLiteral("%"), dir.path());
    const CliRun run = runCli(args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(GetParam().stderrText))) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchExitCodes,
    ::testing::Values(ExitCase{"success", {"-o", "%/o", "@"}, 0, ""},
                      ExitCase{"noFiles", {}, 255, "No valid image files passed"},
                      ExitCase{"missingPath", {"%/nothing.jpg"}, 255, "[CLI] Invalid file or directory path:"},
                      ExitCase{"emptyFolder", {"%/empty"}, 255, "No valid image files passed"},
                      ExitCase{"badQuality", {"-q", "101", "@"}, 253, "Expected number from 0 to 100, but got 101"},
                      ExitCase{"unknownOption", {"--sharpness", "@"}, 253, "Unknown argument: --sharpness"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BatchHelp, ListsFailedFilesExitCode)
{
    QProcess process;
    process.start(QStringLiteral(VARNEL_BINARY_DIR "/bin/varnel-lumvex"), {"--help"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains("    -2 (254) - One or more files failed.\n"));
}
