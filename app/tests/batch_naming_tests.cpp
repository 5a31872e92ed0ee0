// Runs varnel-lumvex --cli on files in a private folder and checks files, exit codes and pixels.
#include "batchrun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace batchtest;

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

// Two inputs that would give one output name both keep their result; --overwrite lets a run
// replace a file that was there before it, never another result of the same run.
TEST(BatchNaming, SameOutputNameInOneRunIsNotOverwritten)
{
    struct Case {
        QStringList options;
        QStringList results; // the two inputs' outputs
        bool keepsEarlierFile;
    };
    const Case cases[] = {{{}, {"x-1.png", "x-2.png"}, true}, {{"--overwrite"}, {"x.png", "x-1.png"}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        QTemporaryDir dir;
        copyIn(sample("Canon_40D.jpg"), dir.filePath("in/x.jpg"));
        copyIn(sample("Nikon_D70.jpg"), dir.filePath("in/x.jpeg"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
        const QString earlier = dir.filePath("out/x.png");
        ASSERT_TRUE(writeRgb(earlier, cleanScene(40, 30)));
        const CliRun run = runCli(c.options + QStringList{"-f", "png", "-o", dir.filePath("out"), dir.filePath("in")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QList<int> heights;
        for (const QString &name : c.results)
            heights << cv::imread(dir.filePath("out/" + name).toStdString()).rows;
        std::sort(heights.begin(), heights.end());
        EXPECT_EQ(heights, (QList<int>{66, 68})) << QDir(dir.filePath("out")).entryList(QDir::Files).join(' ').toStdString();
        EXPECT_EQ(cv::imread(earlier.toStdString()).rows == 30, c.keepsEarlierFile);
        EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), c.keepsEarlierFile ? 3 : 2);
    }
}

// --overwrite never takes the name of another input of the run (it would be lost, or read as this
// result), nor of a file another input's link leads to, nor of another output named by another
// spelling of its folder; a file named twice, or named and reached by a link, is done once.
TEST(BatchNaming, OverwriteSparesTheRunsOtherInputsAndOutputs)
{
    struct Case {
        QStringList inputs; // relative to the run's folder
        QList<std::pair<QString, QString>> results; // output, the input it comes from
    };
    const Case cases[] = {{{"in/x.jpg", "in/x.png"}, {{"in/x-1.png", "in/x.jpg"}, {"in/x.png", "in/x.png"}}},
                          {{"in/x.jpg", "./in/../in/x.jpeg"}, {{"in/x.png", "in/x.jpg"}, {"in/x-1.png", "in/x.jpeg"}}},
                          {{"in/x.jpg", "./in/../in/x.jpg"}, {{"in/x.png", "in/x.jpg"}}},
                          {{"in/alias.jpg", "in/x.jpg", "in/x.png"}, {{"in/alias.png", "in/x.jpg"}, {"in/x.png", "in/x.png"}}},
                          {{"in/x.jpg", "in/alias.png"}, {{"in/x-1.png", "in/x.jpg"}, {"in/x.png", "in/x.png"}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inputs.join(' ').toStdString());
        QTemporaryDir dir;
        copyIn(sample("Canon_40D.jpg"), dir.filePath("in/x.jpg"));
        copyIn(sample("Nikon_D70.jpg"), dir.filePath("in/x.jpeg"));
        ASSERT_TRUE(writeRgb(dir.filePath("in/x.png"), cleanScene(40, 30)));
        ASSERT_TRUE(QFile::link("x.jpg", dir.filePath("in/alias.jpg")));
        ASSERT_TRUE(QFile::link("x.png", dir.filePath("in/alias.png")));
        QHash<QString, cv::Size> sizes;
        for (const auto &[output, input] : c.results)
            sizes[input] = cv::imread(dir.filePath(input).toStdString()).size();

        const CliRun run = runCli(QStringList{"--overwrite", "-f", "png"} + c.inputs, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList made = QDir(dir.filePath("in")).entryList({"*.png"}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        EXPECT_EQ(made.size(), c.results.size()) << made.join(' ').toStdString();
        for (const auto &[output, input] : c.results) {
            EXPECT_EQ(cv::imread(dir.filePath(output).toStdString()).size(), sizes[input])
                << output.toStdString() << " from " << input.toStdString() << "; made " << made.join(' ').toStdString();
        }
    }
}

// The next file is read and analysed while the one before it is processed; outputs still come
// out in input order, so colliding names are numbered in that order.
TEST(BatchNaming, OverlappedFilesKeepInputOrderNumberingAndProgress)
{
    QTemporaryDir dir;
    const QStringList folders{"a", "b", "c"};
    const int widths[] = {96, 80, 64};
    QStringList inputs;
    for (int i = 0; i < folders.size(); ++i) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(folders[i])));
        inputs << dir.filePath(folders[i] + "/x.png");
        ASSERT_TRUE(writeRgb(inputs.last(), cleanScene(widths[i], 48)));
    }
    const QString out = dir.filePath("out");
    const CliRun run = runCli(QStringList{"--log", "-o", out} + inputs);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QStringList outputs{"x.png", "x-1.png", "x-2.png"};
    for (int i = 0; i < outputs.size(); ++i) {
        const cv::Mat saved = cv::imread(QDir(out).filePath(outputs[i]).toStdString());
        ASSERT_FALSE(saved.empty()) << outputs[i].toStdString();
        EXPECT_EQ(saved.cols, widths[i]) << outputs[i].toStdString();
    }
    // The second file is taken up before the first one's result is handed to the writer.
    const qsizetype secondLoaded = run.err.indexOf("[CLI] Loading file: \"" + inputs[1] + "\"");
    const qsizetype firstHanded = run.err.indexOf("[CLI] Input image: \"" + inputs[0] + "\"");
    ASSERT_GE(secondLoaded, 0) << run.err.toStdString();
    EXPECT_LT(secondLoaded, firstHanded);
    // It is read while the first one is analysed.
    EXPECT_LT(secondLoaded, run.err.indexOf("[CLI] Autopilot finished")) << run.err.toStdString();

    // "Processing file N / M" counts the files taken up, never past the last one.
    EXPECT_TRUE(run.err.contains("[CLI] Processing file 3 / 3")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("[CLI] Processing file 4 / 3")) << run.err.toStdString();
    EXPECT_EQ(run.err.count("[CLI] All images finished, waiting for final save event"), 1);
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


TEST(BatchNaming, RelativeInputKeepsItsFolderAsGiven)
{
    QTemporaryDir dir;
    copyIn(sample("Canon_40D.jpg"), dir.filePath("a.jpg"));
    copyIn(sample("Nikon_D70.jpg"), dir.filePath("sub/b.jpg"));
    const CliRun run = runCli({"--log", "a.jpg", "./sub/b.jpg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("[CLI] Output image: \"a-1.jpg\"")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("[CLI] Output image: \"./sub/b-1.jpg\"")) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("a-1.jpg")));
    EXPECT_TRUE(QFile::exists(dir.filePath("sub/b-1.jpg")));
}

TEST(BatchNaming, TwoRunsIntoOneFolderKeepEveryOutput)
{
    QTemporaryDir dir;
    const QStringList names{"p", "q", "r", "s", "t", "u"};
    for (const QString &folder : {QStringLiteral("first"), QStringLiteral("second")}) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(folder)));
        for (const QString &name : names)
            ASSERT_TRUE(writeRgb(dir.filePath(folder + "/" + name + ".png"), cleanScene(96, 64)));
    }
    const QString out = dir.filePath("out");
    QProcess first;
    first.start(kProgram, {"--cli", "-o", out, dir.filePath("first")});
    const CliRun second = runCli({"-o", out, dir.filePath("second")});
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    const QStringList outputs = QDir(out).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(outputs.size(), 2 * names.size()) << outputs.join(' ').toStdString();
}

// A numbered name that would pass the 255-byte limit on a file name loses whole characters from
// the end of its base: never half a surrogate pair, never a combining mark without its letter.
TEST(BatchNaming, NumberedNameOfLongInputFitsTheNameLimit)
{
    struct Case {
        QString lead;      // brings the name to 254 bytes with the characters after it
        QString character; // one user-visible character
        int count;
    };
    const Case cases[] = {{"aa", QStringLiteral("\u00e9"), 124},
                          {"b", QStringLiteral("e\u0301"), 83},
                          {"cc", QStringLiteral("\U0001F600"), 62}};
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString name = c.lead + c.character.repeated(c.count) + ".jpg";
        ASSERT_EQ(QFile::encodeName(name).size(), 254);
        copyIn(sample("Canon_40D.jpg"), dir.filePath(name));
    }
    const CliRun run = runCli({dir.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lead.toStdString());
        const auto output = std::find_if(files.begin(), files.end(), [&](const QString &name) {
            return name.startsWith(c.lead + c.character) && name.endsWith("-1.jpg");
        });
        ASSERT_NE(output, files.end()) << files.join(' ').toStdString();
        EXPECT_LE(QFile::encodeName(*output).size(), 255);
        const QString characters = output->chopped(6).mid(c.lead.size());
        EXPECT_EQ(characters, c.character.repeated(characters.size() / c.character.size())) << output->toStdString();
        EXPECT_FALSE(cv::imread(dir.filePath(*output).toStdString()).empty());
    }
}
