// The batch tool with bad input and interruptions: each bad file fails alone, the run goes on, and
// a stopped run leaves only whole files behind.
#include "batchrun.h"

#include <casenames.h>
#include <overlongfolder.h>
#include <oversizedimages.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace batchtest;

namespace {

TEST(BatchBadInput, OversizedFilesFailAloneAmongGoodOnes)
{
    QTemporaryDir dir;
    copyIn(sample("Canon_40D.jpg"), dir.filePath("in/a.jpg"));
    writePngClaiming(dir.filePath("in/b.png"), 20000, 20000);
    writeTiffWithChannels(dir.filePath("in/c.tif"), 600);
    copyIn(sample("Nikon_D70.jpg"), dir.filePath("in/d.jpg"));
    const CliRun run = runCli({"-o", dir.filePath("out"), dir.filePath("in")});
    EXPECT_EQ(run.exitCode, 254) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("20000 x 20000 pixels, more than the limit of 250 megapixels")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("600 channels")) << run.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.jpg", "d.jpg"}));
}

// Qt holds names as text, so a name that is not UTF-8 cannot be opened: it fails alone with a
// message, given directly or found in a folder.
TEST(BatchBadInput, NamesThatAreNotUtf8FailAlone)
{
    QTemporaryDir dir;
    copyIn(sample("Canon_40D.jpg"), dir.filePath("in/good.jpg"));
    const QByteArray odd = QFile::encodeName(dir.path()) + "/in/caf\xe9.jpg"; // Latin-1
    std::filesystem::copy_file(sample("Nikon_D70.jpg").toStdString(), odd.toStdString());
    const QByteArray oddFolder = QFile::encodeName(dir.path()) + "/in/\xe9t\xe9";
    std::filesystem::create_directory(oddFolder.toStdString());
    std::filesystem::copy_file(sample("Pentax_K10D.jpg").toStdString(), (oddFolder + "/x.jpg").toStdString());

    const CliRun direct = runCliEndingWithBytes({"-o", dir.filePath("out1"), dir.filePath("in/good.jpg")}, odd);
    EXPECT_EQ(direct.exitCode, 254) << direct.err.toStdString();
    EXPECT_TRUE(direct.err.contains("its path is not UTF-8 text")) << direct.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out1")).entryList(QDir::Files), QStringList{"good.jpg"});

    const CliRun walked = runCli({"-r", "-o", dir.filePath("out2"), dir.filePath("in")});
    EXPECT_EQ(walked.exitCode, 254) << walked.err.toStdString();
    EXPECT_EQ(walked.err.count("its path is not UTF-8 text"), 2) << walked.err.toStdString();
    EXPECT_TRUE(walked.err.contains("2 of 3 files failed")) << walked.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out2")).entryList(QDir::Files), QStringList{"good.jpg"});
    // QTemporaryDir cannot remove names it cannot decode.
    std::filesystem::remove_all(oddFolder.toStdString());
    std::filesystem::remove(odd.toStdString());
}

// A folder the walk cannot read (here a path too long, unreadable as root too) fails as one file,
// named with the reason; when it held the only photos, the reason comes before "no valid files".
TEST(BatchBadInput, FoldersThatCannotBeReadFailAlone)
{
    QTemporaryDir dir;
    copyIn(sample("Canon_40D.jpg"), dir.filePath("in/good.jpg"));
    const OverlongFolder deep(dir.filePath("in"), "x.jpg");
    const QString skipped =
        QStringLiteral("[CLI] Skipping '%1': the folder cannot be read (File name too long)\n").arg(deep.path());

    const CliRun walked = runCli({"-r", "-o", dir.filePath("out"), dir.filePath("in")});
    EXPECT_EQ(walked.exitCode, 254) << walked.err.toStdString();
    EXPECT_EQ(walked.err.count(skipped), 1) << walked.err.toStdString();
    EXPECT_TRUE(walked.err.contains("1 of 2 files failed")) << walked.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList{"good.jpg"});

    ASSERT_TRUE(QFile::remove(dir.filePath("in/good.jpg")));
    const CliRun alone = runCli({"-r", "-o", dir.filePath("out"), dir.filePath("in")});
    EXPECT_EQ(alone.exitCode, 255) << alone.err.toStdString();
    EXPECT_EQ(alone.err.toStdString(), (skipped + "No valid image files passed\n").toStdString());
}

// Outside text in a message is escaped as in the log: a name cannot forge lines or drive the
// terminal.
TEST(BatchBadInput, ControlCharactersInNamesAreEscapedInMessages)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("in/bad\nERROR forged\x1b[31m.jpg");
    QDir().mkpath(dir.filePath("in"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    const CliRun run = runCli({"-o", dir.filePath("out"), dir.filePath("in")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("bad\\nERROR forged\\x1b[31m.jpg")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QChar(0x1b)));
    EXPECT_FALSE(run.err.contains("\nERROR forged"));

    const CliRun unknown = runCli({"--no\x1b]0;title\x07such", bad});
    EXPECT_TRUE(unknown.err.contains("Unknown argument: --no\\x1b]0;title\\x07such")) << unknown.err.toStdString();
}

// Camera files that keep their metadata but not their pixels, one cut off within them and one
// whole but damaged: each is a file that could not be read, in one message of our own (never a
// disk's input error), never a picture made up of nothing.
TEST(BatchBadInput, RawFilesWithoutPixelsFail)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    const auto whole = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::vector<Case> cases;
    for (const char *file : {"Nikon.nef", "DNG.dng", "CanonRaw.cr3", "CanonRaw.crw", "FujiFilm.raf", "Minolta.mrw",
                             "Panasonic.rw2"}) {
        const QByteArray bytes = whole(kTestdata + "/exiftool/" + file);
        ASSERT_FALSE(bytes.isEmpty()) << file;
        cases.push_back({file, bytes, "too little image data"});
    }
    const QByteArray kodak = whole(kTestdata + "/raw/RAW_KODAK_DC50.KDC");
    ASSERT_FALSE(kodak.isEmpty());
    cases.push_back({"cut_off.KDC", kodak.left(kodak.size() * 4 / 5), "the file ends before its image data"});
    cases.push_back({"header_only.KDC", kodak.left(40), "the file ends before its image data"});
    cases.push_back({"empty.dng", {}, "the file ends before its image data"});
    // Damaged data leads LibRaw's decoder past the end of a file that holds all its data.
    QByteArray damaged = kodak;
    damaged.replace(damaged.size() / 2, 16, QByteArray(16, '\xff'));
    cases.push_back({"damaged.KDC", damaged, "the image data is damaged"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.filePath("in")));
        const QString input = dir.filePath(QStringLiteral("in/") + c.name);
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const CliRun run = runCli({"-o", dir.filePath("out"), input});
        EXPECT_EQ(run.exitCode, 254) << run.err.toStdString();
        EXPECT_EQ(run.err.count("Could not read file"), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Input/output error")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("corrupted")) << run.err.toStdString();
        EXPECT_TRUE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // The name reaches standard error escaped, once.
    QTemporaryDir dir;
    const QString forged = copyIn(kTestdata + "/exiftool/Nikon.nef", dir.filePath("x\x1b[2J\nERROR forged.nef"));
    const CliRun run = runCli({"-o", dir.filePath("out"), forged});
    EXPECT_EQ(run.exitCode, 254) << run.err.toStdString();
    EXPECT_EQ(run.err.count("x\\x1b[2J\\nERROR forged.nef"), 1) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QChar(0x1b)));
    EXPECT_FALSE(run.err.contains("\nERROR forged"));
}

TEST(BatchBadInput, SaveWhoseMetadataCannotBeCopiedFails)
{
    QTemporaryDir dir;
    // A name the metadata tool cannot be handed.
    const QString input = copyIn(sample("Nikon_D70.jpg"), dir.filePath("in\n$x.jpg"));
    const CliRun run = runCli({"-o", dir.filePath("out"), input});
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_TRUE(run.err.contains("Could not copy the metadata")) << run.err.toStdString();
    EXPECT_TRUE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A program under exiftool's name that ends at once; none at all when the script is null.
struct MetadataToolCase
{
    const char *name;
    const char *script;
};

class BatchWithoutMetadataTool : public ::testing::TestWithParam<MetadataToolCase>
{
};

// The metadata tool is started before anything else: its absence or end at the start fails the
// save as before, with nothing left behind.
TEST_P(BatchWithoutMetadataTool, FailsTheSaveAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("bin"));
    QDir().mkpath(dir.filePath("run"));
    if (GetParam().script) {
        QFile fake(dir.filePath("bin/exiftool"));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write(GetParam().script);
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", dir.filePath("bin"));
    environment.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    const QString input = copyIn(kTestdata + "/raw/RAW_KODAK_DC50.KDC", dir.filePath("in/a.kdc"));

    const CliRun run = runCli({"-f", "tiff", "-o", dir.filePath("out"), input}, {}, environment);
    EXPECT_EQ(run.exitCode, 254) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Could not copy the metadata of")) << run.err.toStdString();
    EXPECT_TRUE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(dir.filePath("in")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.kdc"});
    const QStringList scratch = QDir(dir.filePath("run")).entryList({"varnel-*", "exiftool-*"}, QDir::AllEntries | QDir::Hidden);
    EXPECT_TRUE(scratch.isEmpty()) << scratch.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchWithoutMetadataTool,
                         ::testing::Values(MetadataToolCase{"missing", nullptr},
                                           MetadataToolCase{"ends", "#!/bin/sh\nexit 3\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs the batch tool in a child that `prepare` sets up between fork and exec (async-signal-safe
// calls only). Its exit code, or 128 + the signal that ended it, as a shell reports it.
template <typename Prepare>
int runCliPrepared(const QStringList &args, Prepare prepare)
{
    QList<QByteArray> words{QFile::encodeName(kProgram), "--cli"};
    for (const QString &argument : args)
        words << QFile::encodeName(argument);
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As a shell starts it, whatever this test program chose for itself.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        prepare();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Stored preferences the user cannot read are named on standard error once; the run goes on with
// the defaults.
TEST(BatchStoredPreferences, UnreadableFileIsNamedAndTheRunGoesOn)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of any mode";
    QTemporaryDir dir;
    const QString store = dir.filePath("config/Varnel Labs LLC/Varnel Lumvex.conf");
    QDir().mkpath(QFileInfo(store).absolutePath());
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nautopilotUpscalingFactor=4\n");
    file.close();
    ASSERT_TRUE(file.setPermissions({}));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    copyIn(sample("Canon_40D.jpg"), dir.filePath("in/a.jpg"));

    const CliRun run = runCli({"-o", dir.filePath("out"), dir.filePath("in/a.jpg")}, {}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.count("Cannot read the stored preferences in '" + store + "'; using the defaults\n"), 1)
        << run.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList{"a.jpg"});
}

// A reader of the output that went away (`| head`, a closed log window): writes to it fail, and the
// run still does every file.
TEST(BatchFailedWrites, OutputWithoutReaderEndsNoRun)
{
    QTemporaryDir dir;
    copyIn(sample("corrupted.jpg"), dir.filePath("in/a.jpg"));
    copyIn(sample("Canon_40D.jpg"), dir.filePath("in/b.jpg"));
    copyIn(sample("Nikon_D70.jpg"), dir.filePath("in/c.jpg"));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const int exitCode = runCliPrepared({"-o", dir.filePath("out"), dir.filePath("in")}, [&] {
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
    });
    ::close(ends[1]);
    EXPECT_EQ(exitCode, 254);
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), (QStringList{"b.jpg", "c.jpg"}));
}

// A save past the file-size limit (ulimit -f) fails alone, as on a full disk, leaving nothing behind.
TEST(BatchFailedWrites, SavePastTheFileSizeLimitFailsAlone)
{
    QTemporaryDir dir;
    copyIn(kTestdata + "/photos/coffee.png", dir.filePath("in/a.png"));
    copyIn(sample("Canon_40D.jpg"), dir.filePath("in/b.jpg"));
    copyIn(sample("Nikon_D70.jpg"), dir.filePath("in/c.jpg"));
    QFile output(dir.filePath("output.txt"));
    ASSERT_TRUE(output.open(QIODevice::ReadWrite));
    const int outputFd = output.handle();
    const rlimit limit{200 * 1024, 200 * 1024};
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const QStringList scratch = runtime.entryList({"varnel-metadata-*"}, QDir::Files | QDir::Hidden);
    const int exitCode = runCliPrepared({"-o", dir.filePath("out"), dir.filePath("in")}, [&] {
        ::dup2(outputFd, STDOUT_FILENO);
        ::dup2(outputFd, STDERR_FILENO);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    output.seek(0); // the child wrote through the same offset
    const QString err = QString::fromUtf8(output.readAll());
    EXPECT_EQ(exitCode, 254) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Could not save file '%1' Error: ").arg(dir.filePath("out/a.png"))))
        << err.toStdString();
    EXPECT_TRUE(err.contains("File too large")) << err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_EQ(runtime.entryList({"varnel-metadata-*"}, QDir::Files | QDir::Hidden), scratch);
}

struct SignalCase
{
    const char *name;
    int signal;
};

class BatchInterrupted : public ::testing::TestWithParam<SignalCase>
{
};

// Stopped while saving: only whole files, no temporaries, and the signal in the exit code.
TEST_P(BatchInterrupted, StopsCleanly)
{
    QTemporaryDir dir;
    for (int i = 0; i < 8; ++i)
        copyIn(sample("canon_hdr_NO.jpg"), dir.filePath(QStringLiteral("in/p%1.jpg").arg(i)));
    const QString out = dir.filePath("out");
    QProcess process;
    process.start(kProgram, {"--cli", "-o", out, dir.filePath("in")});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 120000));
    ::kill(pid_t(process.processId()), GetParam().signal);
    ASSERT_TRUE(process.waitForFinished(60000));

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + GetParam().signal) << process.readAllStandardError().toStdString();
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
    EXPECT_LT(left.size(), 8);
    for (const QString &name : left) {
        EXPECT_FALSE(name.startsWith('.')) << "temporary left: " << name.toStdString();
        const cv::Mat image = cv::imread(QDir(out).filePath(name).toStdString());
        EXPECT_EQ(image.cols, 2048) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchInterrupted,
                         ::testing::Values(SignalCase{"interrupt", SIGINT}, SignalCase{"terminate", SIGTERM},
                                           SignalCase{"hang_up", SIGHUP}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
