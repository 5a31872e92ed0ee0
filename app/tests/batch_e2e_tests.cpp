// Runs varnel-lumvex --cli on files in a private folder and checks files, exit codes and pixels.
#include "batchrun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace batchtest;

TEST(BatchEnhance, AddedNoiseIsReduced)
{
    QTemporaryDir dir;
    const cv::Mat clean = cleanScene(320, 240);
    const QString input = dir.filePath("noisy.png");
    ASSERT_TRUE(writeRgb(input, withNoise(clean, 14.0, 3)));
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

// The upscaling stored by the window counts as it does there: an image it enlarges gets Enhance
// although Autopilot leaves Enhance off from 2 MP on, unless an override leaves Enhance out.
TEST(BatchEnhance, StoredUpscalingPreferenceSetsTheSize)
{
    struct Case {
        const char *name;
        QStringList options;
        cv::Size size;
    };
    // 1700 x 1200 (2.04 MP) is enlarged towards 12 MP: by 2.43.
    const Case cases[] = {
        {"autopilot", {}, {4131, 2916}},
        {"override of another category", {"--sharpen", "enabled=false"}, {1700, 1200}},
    };
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(variable, dir.filePath(variable));
    QSettings stored(dir.filePath("XDG_CONFIG_HOME/Varnel Labs LLC/Varnel Lumvex.conf"), QSettings::IniFormat);
    stored.setValue("autopilotUpscalingType", "auto");
    stored.sync();
    const QString input = dir.filePath("wide.png");
    ASSERT_TRUE(writeRgb(input, cleanScene(1700, 1200)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(c.name);
        const CliRun run = runCli(c.options + QStringList{"-o", out, input}, {}, environment);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(readRgb(out + "/wide.png").size(), c.size);
    }
}

// Switching Face Recovery on recovers the faces Autopilot chose, or every face it found when it
// chose none: here one face too small for Autopilot's choice (a portrait in a large dark frame).
TEST(BatchFaceRecovery, SwitchedOnRecoversAFaceAutopilotLeftOut)
{
    QTemporaryDir dir;
    cv::Mat portrait = cv::imread((kTestdata + "/photos/astronaut.jpg").toStdString(), cv::IMREAD_COLOR);
    ASSERT_FALSE(portrait.empty());
    cv::resize(portrait, portrait, cv::Size(300, 300), 0, 0, cv::INTER_AREA);
    cv::Mat photo(1500, 2000, CV_8UC3, cv::Scalar::all(0));
    const cv::Rect portraitArea(800, 600, 300, 300);
    portrait.copyTo(photo(portraitArea));
    const QString input = dir.filePath("small_face.png");
    ASSERT_TRUE(cv::imwrite(input.toStdString(), photo));

    const CliRun chosen = runCli({"--showSettings", "--skipProcessing", input});
    ASSERT_TRUE(chosen.out.contains(QRegularExpression("\"selectedFaces\": \\[\\s*\\]"))) << chosen.out.toStdString();

    const CliRun run = runCli({"--facerecovery", "enabled=true", "-o", dir.filePath("out"), input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("No face found")) << run.err.toStdString();
    cv::Mat out = cv::imread(dir.filePath("out/small_face.png").toStdString(), cv::IMREAD_COLOR);
    ASSERT_EQ(out.size(), photo.size());
    cv::Mat difference;
    cv::absdiff(out(portraitArea), photo(portraitArea), difference);
    EXPECT_GT(cv::countNonZero(difference.reshape(1) > 2), 100);
    // Only the face changes: the frame around the portrait stays as it was.
    cv::Mat frame = photo.clone();
    frame(portraitArea).setTo(cv::Scalar::all(0));
    out(portraitArea).setTo(cv::Scalar::all(0));
    EXPECT_EQ(cv::norm(out, frame, cv::NORM_INF), 0.0);
}

TEST(BatchFaceRecovery, SwitchedOnWithoutAFaceSaysSo)
{
    QTemporaryDir dir;
    const QString input = dir.filePath("grey.png");
    ASSERT_TRUE(writeRgb(input, cv::Mat(240, 320, CV_32FC3, cv::Scalar::all(0.5))));
    const CliRun run = runCli({"--facerecovery", "enabled=true", "-o", dir.filePath("out"), input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.count("No face found in '" + input + "'"), 1) << run.err.toStdString();
    EXPECT_EQ(cv::norm(readRgb(dir.filePath("out/grey.png")), readRgb(input), cv::NORM_INF), 0.0);
}

// A typed face beyond those Autopilot found is named for that photo.
TEST(BatchFaceRecovery, FaceBeyondThoseFoundIsNamed)
{
    const QString input = kTestdata + "/photos/astronaut.jpg";
    const CliRun run = runCli({"--skipProcessing", "--facerecovery", "selectedFaces=0,5", input});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.count("[CLI] Face Recovery selectedFaces 5 names no face found in '" + input
                            + "' (1 found, numbered from 0) and was not applied\n"),
              1)
        << run.err.toStdString();
}

struct SizeCase {
    const char *name;
    QStringList overrides;     // after --enhance
    QVariantMap stored;        // upscaling preferences the window stored
    cv::Size image;
    cv::Size output;
    const char *note;          // on standard error ("@" for the input's path); empty: none
};

class BatchOutputSize : public ::testing::TestWithParam<SizeCase> {};

// A size override is applied as given whatever the stored preference, or the size made instead is
// named.
TEST_P(BatchOutputSize, FollowsTheOverrideOrSaysWhatWasMade)
{
    const SizeCase &c = GetParam();
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        environment.insert(name, dir.filePath(name));
        QDir().mkpath(dir.filePath(name));
    }
    {
        QSettings settings(dir.filePath("XDG_CONFIG_HOME/Varnel Labs LLC/Varnel Lumvex.conf"), QSettings::IniFormat);
        for (auto it = c.stored.cbegin(); it != c.stored.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    const QString input = dir.filePath("photo.png");
    ASSERT_TRUE(writeRgb(input, cleanScene(c.image.width, c.image.height)));

    const CliRun run = runCli(QStringList{"--enhance"} + c.overrides + QStringList{"-o", dir.filePath("out"), input}, {},
                              environment);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const cv::Mat out = cv::imread(dir.filePath("out/photo.png").toStdString(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(out.size(), c.output);
    const QString note = QString::fromUtf8(c.note).replace("@", input);
    if (note.isEmpty())
        EXPECT_FALSE(run.err.contains("is outside")) << run.err.toStdString();
    else
        EXPECT_EQ(run.err.count(note), 1) << run.err.toStdString();
}

const QVariantMap kStoredAuto{{"autopilotUpscalingType", "auto"}};
const QVariantMap kStoredWidth{{"autopilotUpscalingType", "width"}, {"autopilotUpscalingFactor", 100}};
const QVariantMap kStoredScale{{"autopilotUpscalingType", "scale"}, {"autopilotUpscalingFactor", 2}};

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchOutputSize,
    ::testing::Values(
        // A lone width, height or scale brings its own mode.
        SizeCase{"WidthOverAutoPreference", {"width=60"}, kStoredAuto, {40, 30}, {60, 45}, ""},
        SizeCase{"ScaleOverWidthPreference", {"scale=3"}, kStoredWidth, {40, 30}, {120, 90}, ""},
        SizeCase{"HeightOverScalePreference", {"height=45"}, kStoredScale, {40, 30}, {60, 45}, ""},
        SizeCase{"ModeGivenWins", {"width=60", "mode=scale", "scale=3"}, kStoredAuto, {40, 30}, {120, 90},
                 "[CLI] Enhance width \"60\" is not read in size mode scale and was not applied\n"},
        SizeCase{"HeightGivenLastWins", {"width=80", "height=45"}, kStoredAuto, {40, 30}, {60, 45},
                 "[CLI] Enhance width \"80\" is not read in size mode height and was not applied\n"},
        // Beyond what the engine makes: the nearest it makes, named.
        SizeCase{"ScaleAboveSix", {"mode=scale", "scale=7"}, {}, {40, 30}, {240, 180},
                 "[CLI] Enhance scale 7 is outside 0.5 to 6 for '@'; 6 was applied\n"},
        SizeCase{"ScaleBelowHalf", {"scale=0.3"}, kStoredWidth, {40, 30}, {20, 15},
                 "[CLI] Enhance scale 0.3 is outside 0.5 to 6 for '@'; 0.5 was applied\n"},
        SizeCase{"WidthAboveSixTimes", {"mode=width", "width=400"}, {}, {40, 30}, {240, 180},
                 "[CLI] Enhance width 400 is outside 20 to 240 for '@'; 240 was applied\n"},
        // Half of 7 pixels is made as 3: the width asked for, so nothing is named.
        SizeCase{"WidthMadeAsAsked", {"width=3"}, {}, {7, 5}, {3, 2}, ""},
        SizeCase{"SideCap", {"scale=6"}, {}, {8000, 2}, {32000, 8},
                 "[CLI] Enhance scale 6 is outside 0.5 to 4 for '@'; 4 was applied\n"}),
    [](const auto &info) { return std::string(info.param.name); });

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

namespace {

// Autopilot's settings printed for each file of a run (path, JSON), in the order printed.
QList<std::pair<QString, QString>> printedSettings(const QString &out)
{
    QList<std::pair<QString, QString>> settings;
    const QStringList parts = out.split(QStringLiteral("Autopilot Settings for "));
    for (int i = 1; i < parts.size(); ++i) {
        const int lineEnd = parts[i].indexOf(QLatin1Char('\n'));
        settings.append({parts[i].left(lineEnd), parts[i].mid(lineEnd + 1).trimmed()});
    }
    return settings;
}

} // namespace

// Files are analysed ahead of the engine: each answer must still go to its own file, in file
// order, with a failing file among them.
TEST(BatchOverlap, EachFileKeepsItsOwnAutopilotSettingsInFileOrder)
{
    QTemporaryDir dir;
    // A large noisy photo first, then a small clean one that is read and analysed while it waits.
    const QString noisy = dir.filePath("a.png");
    ASSERT_TRUE(writeRgb(noisy, withNoise(cleanScene(1600, 1200), 20.0, 5)));
    const QString broken = dir.filePath("b.jpg");
    QFile garbage(broken);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    const QString small = dir.filePath("c.png");
    ASSERT_TRUE(writeRgb(small, cleanScene(160, 120)));
    const QString camera = copyIn(sample("Canon_40D.jpg"), dir.filePath("d.jpg"));

    const QStringList options{"--showSettings", "-o", dir.filePath("out")};
    const CliRun run = runCli(options + QStringList{noisy, broken, small, camera});
    EXPECT_EQ(run.exitCode, 254) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Could not read file '" + broken + "'")) << run.err.toStdString();
    const auto printed = printedSettings(run.out);
    ASSERT_EQ(printed.size(), 3) << run.out.toStdString();
    const QStringList good{noisy, small, camera};
    for (int i = 0; i < good.size(); ++i) {
        EXPECT_EQ(printed[i].first, good[i]);
        const CliRun alone = runCli({"--showSettings", "--skipProcessing", good[i]});
        const auto own = printedSettings(alone.out);
        ASSERT_EQ(own.size(), 1) << alone.out.toStdString();
        EXPECT_EQ(printed[i].second, own[0].second) << good[i].toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath("out/" + QFileInfo(good[i]).fileName())));
    }
    EXPECT_NE(printed[0].second, printed[1].second); // the photos differ enough to tell them apart

    // Without processing, files leave as soon as they are analysed: still each with its own
    // settings, in file order.
    const CliRun skipped = runCli({"--showSettings", "--skipProcessing", noisy, broken, small, camera});
    EXPECT_EQ(skipped.exitCode, 254) << skipped.err.toStdString();
    EXPECT_EQ(printedSettings(skipped.out), printed);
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
