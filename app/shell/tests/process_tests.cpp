// Runs the built executable with private XDG folders and checks its output and exit codes.
#include <gtest/gtest.h>

#include "casenames.h"
#include "qtprinters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <intercom/earlyhandover.h>
#include <varnel/version.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <unistd.h>

namespace {

struct Result
{
    int exitCode = -1000;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

class Executable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *folder : {"config", "data", "cache", "runtime"})
            ASSERT_TRUE(QDir().mkpath(home.filePath(QString::fromLatin1(folder))));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcessEnvironment extraEnvironment;
    QString program = QStringLiteral(VARNEL_EXECUTABLE);
    std::function<void()> inChild;                // runs in the program's process before it starts
    std::function<void(qint64 pid)> beforeQuit;   // runs once `closeAfter` shows, before the quit

    QString dataFolder() const
    {
        return home.filePath(QStringLiteral("data/Varnel Labs LLC/Varnel Lumvex"));
    }

    // Runs the program to its end; with `closeAfter` set, ends it with SIGTERM (a quit) once its
    // standard error holds that text.
    Result run(const QStringList &arguments, const QString &workingDirectory = {}, const QString &closeAfter = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(extraEnvironment);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingDirectory.isEmpty() ? home.path() : workingDirectory);
        if (inChild)
            process.setChildProcessModifier(inChild);
        process.start(program, arguments);
        Result result;
        if (!closeAfter.isEmpty()) {
            const QDeadlineTimer deadline(60000);
            while (!result.err.contains(closeAfter) && process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
                process.waitForReadyRead(100);
                result.err += QString::fromUtf8(process.readAllStandardError());
            }
            if (beforeQuit && process.state() == QProcess::Running)
                beforeQuit(process.processId());
            process.terminate();
        }
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "timed out";
            return result;
        }
        result.exitCode = process.exitCode();
        result.status = process.exitStatus();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err += QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QString makeFile(const QString &relative)
    {
        const QString path = home.filePath(QStringLiteral("work/") + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }

    QTemporaryDir home;
};

const char kHelp[] =
    "Options:\n"
    "    --cli: Required to access CLI mode, otherwise images are treated as if passed by an external editor.\n"
    "    --output, -o: Output folder to save images to. If it doesn't exist the program will attempt to create it.\n"
    "    --overwrite: Allow overwriting of files. THIS IS DESTRUCTIVE.\n"
    "    --recursive, -r: If given a folder path, it will recurse into subdirectories instead of just grabbing top level file\n"
    "File Format Options:\n"
    "    --format, -f: Set the output format. Accepts jpg, jpeg, png, tif, tiff, dng, or preserve. Default: preserve\n"
    "        Note: Preserve will attempt to preserve the exact input extension, but RAW files will still be converted to DNG.\n"
    "Format Specific Options:\n"
    "    --quality, -q: JPEG quality for output. Must be between 0 and 100. Default: 95\n"
    "    --compression, -c: PNG compression amount. Must be between 0 and 10. Default: 2\n"
    "    --bit-depth, -d: TIFF bit depth. Must be either 8 or 16. Default: 16\n"
    "    --tiff-compression: -tc: TIFF compression format. Must be \"none\", \"lzw\", or \"zip\".\n"
    "        Note: lzw is not allowed on 16-bit output and will be converted to zip.\n"
    "Debug Options:\n"
    "    --showSettings: Shows the Autopilot settings for images before they are processed\n"
    "    --skipProcessing: Skips processing the image (e.g., if you just want to know the settings)\n"
    "\n"
    "Return values:\n"
    "    0 - Success\n"
    "    -1 (255) - No valid files passed.\n"
    "    -2 (254) - One or more files failed.\n"
    "    -3 (253) - An invalid argument was found.\n"
    "    -4 (252) - The application could not be loaded.\n"
    "    130, 143, 129 - Stopped by Ctrl-C (SIGINT), SIGTERM or a closed terminal (SIGHUP).\n";

struct HelpCase
{
    const char *name;
    QStringList arguments;
};

class Help : public Executable, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(Help, PrintsTheHelpTextExactlyAndExitsZero)
{
    const Result result = run(GetParam().arguments);
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, QString::fromUtf8(kHelp));
    EXPECT_EQ(result.err, QString()); // quiet: no log lines, no pruning messages
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, Help,
    ::testing::Values(HelpCase{"long", {"--help"}}, HelpCase{"short", {"-h"}},
                      HelpCase{"upper_case_after_a_file", {"some-file.jpg", "--HELP"}},
                      HelpCase{"wins_over_cli", {"--cli", "-H", "--format", "gif"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Executable, HelpStartsTheCrashHandlerBesideTheLogFolder)
{
    ASSERT_EQ(run({"--help"}).exitCode, 0);
    const QDir data(dataFolder());
    EXPECT_EQ(data.entryList({QStringLiteral("*.vxlog")}, QDir::Files).size(), 0);
    EXPECT_EQ(QDir(data.filePath(QStringLiteral("Logs"))).entryList({QStringLiteral("*.vxlog")}, QDir::Files).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(data.filePath(QStringLiteral("crashpad/settings.json"))));
    QFile log(QDir(data.filePath(QStringLiteral("Logs"))).entryInfoList({QStringLiteral("*.vxlog")}).value(0).filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    EXPECT_TRUE(content.contains("Info  | Log directory: \"" + data.filePath(QStringLiteral("Logs")).toUtf8() + "\" \n"));
    EXPECT_TRUE(content.contains("Info  | Starting Crashpad handler \n"));
}

// The crash handler is the one in the running program's tree, whatever name the launcher gave the
// program: a name that reads as a path from the current folder points nowhere near it.
TEST_F(Executable, CrashHandlerIsFoundFromTheRunningProgramNotItsName)
{
    const QString folder = home.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString executable = program;
    program = QStringLiteral("bash");
    for (const QString &name : {QStringLiteral("bin/varnel-lumvex"), folder + QStringLiteral("/bin/varnel-lumvex")}) {
        const Result result = run({"-c", "exec -a \"$0\" \"$1\" --help --log", name, executable}, folder);
        ASSERT_EQ(result.exitCode, 0) << name.toStdString() << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("Starting Crashpad handler"))) << result.err.toStdString();
        EXPECT_FALSE(result.err.contains(QStringLiteral("does not exist"))) << result.err.toStdString();
    }
}

// Started with standard output and error closed, its text goes nowhere: not into the log file,
// which would take the number of standard output.
TEST_F(Executable, ClosedStandardStreamsKeepTheLogToLogLines)
{
    inChild = [] {
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
    };
    ASSERT_EQ(run({"--help"}).exitCode, 0);
    QFile log(QDir(dataFolder() + QStringLiteral("/Logs")).entryInfoList({QStringLiteral("*.vxlog")}).value(0).filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    EXPECT_TRUE(content.contains("Info  | Starting Crashpad handler \n"));
    EXPECT_FALSE(content.contains("Return values:")) << content.toStdString();
}

// The file names of the shared objects the dynamic loader loaded, as LD_DEBUG=files names them
// (one object may be named by a path and by its bare name).
QStringList loadedObjects(const QString &loaderOutput)
{
    QStringList loaded;
    for (const QString &line : loaderOutput.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1String("file="));
        if (at >= 0 && (line.contains(QLatin1String("needed by")) || line.contains(QLatin1String("dynamically loaded"))))
            loaded << QFileInfo(line.mid(at + 5, line.indexOf(QLatin1Char(' '), at) - at - 5)).fileName();
    }
    loaded.removeDuplicates();
    return loaded;
}

// The usage text needs none of the image or interface libraries.
TEST_F(Executable, HelpLoadsNeitherTheImageLibrariesNorQtQuick)
{
    extraEnvironment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const Result result = run({"--help"});
    ASSERT_EQ(result.exitCode, 0);
    const QStringList loaded = loadedObjects(result.err);
    ASSERT_FALSE(loaded.filter(QStringLiteral("libQt6Core")).isEmpty()) << result.err.toStdString();
    for (const char *heavy : {"libQt6Quick", "libQt6Qml", "libQt6Gui", "libOpenImageIO", "libopencv",
                              "libraw", "lumvex_roads", "lumvex_batch"})
        EXPECT_TRUE(loaded.filter(QLatin1String(heavy)).isEmpty()) << heavy << " in " << loaded.join(' ').toStdString();
}

// The settings store holds recent photos' paths and the install ID: its folder and file are the
// user's alone, also when an earlier version left them open to others.
TEST_F(Executable, KeepsTheSettingsStoreToItsOwner)
{
    const QString folder = home.filePath(QStringLiteral("config/Varnel Labs LLC"));
    const QString file = folder + QStringLiteral("/Varnel Lumvex.conf");
    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "left open before" : "new");
        if (leftOpen) {
            QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("recentFiles"), QStringLiteral("/photos/a.jpg"));
            const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
            ASSERT_TRUE(QFile::setPermissions(file, open) && QFile::setPermissions(folder, open | QFile::ExeOwner | QFile::ExeOther));
        }
        ASSERT_EQ(run({"--help"}).exitCode, 0);
        const auto mode = [](const QString &path) {
            struct stat info {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
        };
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_EQ(mode(file), 0600u);
        if (leftOpen)
            EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("recentFiles")).toString(), QStringLiteral("/photos/a.jpg"));
    }
}

// Shared objects a batch run may load: it loads 62 with the face search, 56 without, where Qt Gui
// brought 19 more and OpenImageIO and Qt Quick 300.
constexpr qsizetype kLeanRunObjects = 65;

struct LeanRunCase
{
    const char *name;
    const char *photo; // in the test data
    const char *format;
    bool facesSought; // Autopilot's face search as it is by default, or turned off
};

class LeanBatchRun : public Executable, public ::testing::WithParamInterface<LeanRunCase> {};

// A batch run loads the engine and the readers and writers of its files: not Qt Quick, Qt Qml
// (with Qt Network), Qt Gui (with its graphics, font and D-Bus libraries), the window's items, the
// QML modules, OpenImageIO with its plug-ins, or the colour-space plug-in for photos without a profile.
TEST_P(LeanBatchRun, LoadsOnlyWhatTheBatchRoadUses)
{
    const QString photo = QStringLiteral(VARNEL_TESTDATA_DIR "/") + QString::fromLatin1(GetParam().photo);
    const QString out = home.filePath(QStringLiteral("out"));
    if (!GetParam().facesSought)
        QSettings(home.filePath(QStringLiteral("config/Varnel Labs LLC/Varnel Lumvex.conf")), QSettings::IniFormat)
            .setValue(QStringLiteral("autopilotFaceDetect"), QStringLiteral("none"));
    extraEnvironment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const Result result = run({"--cli", photo, "-o", out, "-f", GetParam().format});
    ASSERT_EQ(result.exitCode, 0) << result.err.right(2000).toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 1);
    const QStringList loaded = loadedObjects(result.err);
    ASSERT_FALSE(loaded.filter(QStringLiteral("lumvex_batch")).isEmpty()) << result.err.toStdString();
    for (const char *heavy : {"libQt6Quick", "libQt6Qml", "libQt6Network", "libQt6Widgets", "picfiledisplay",
                              "qml.so", "lumvex_roads", "libOpenImageIO", "oiioformats", "libopencv_imgcodecs",
                              "libqjpeg", "libqgif", "libqsvg", "libgdal", "libavcodec", "libfilterworkscascade",
                              "libopencv_objdetect", "libQt6Gui", "libQt6DBus", "libEGL", "libfontconfig",
                              "libjpegpreview", "libcolorspaces", "libpixkitimage"})
        EXPECT_TRUE(loaded.filter(QLatin1String(heavy)).isEmpty()) << heavy << " in " << loaded.join(' ').toStdString();
    // The face search and its OpenCV module load only when faces are looked for; its cascade only
    // when the networks cannot be read.
    for (const char *faces : {"libfilterworksfaces", "libopencv_dnn"})
        EXPECT_EQ(!loaded.filter(QLatin1String(faces)).isEmpty(), GetParam().facesSought) << faces;
    EXPECT_LT(loaded.size(), kLeanRunObjects) << loaded.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Photos, LeanBatchRun,
                         ::testing::Values(LeanRunCase{"jpeg_to_jpeg", "camera-jpeg/Canon_40D.jpg", "jpg", true},
                                           LeanRunCase{"raw_to_tiff", "raw/RAW_KODAK_DC50.KDC", "tif", true},
                                           LeanRunCase{"jpeg_without_faces", "camera-jpeg/Canon_40D.jpg", "jpg", false}),
                         [](const auto &info) { return std::string(info.param.name); });

enum class Launch { Batch, Usage, Window, WindowBesideARunningOne };

struct HugePageCase
{
    const char *name;
    Launch launch;
    const char *tunables; // the launcher's GLIBC_TUNABLES; null when unset
    int starts;
};

class HugePageRestart : public Executable, public ::testing::WithParamInterface<HugePageCase> {};

// A batch run and a window start themselves once more with the heap on huge pages, unless the
// launcher chose otherwise; the usage text starts once, and so does a window launch that a running
// window's socket may take over.
TEST_P(HugePageRestart, StartsAsOftenAsTheLauncherLeftItToChoose)
{
    const QString photo = QStringLiteral(VARNEL_TESTDATA_DIR "/camera-jpeg/Canon_40D.jpg");
    extraEnvironment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    if (GetParam().tunables)
        extraEnvironment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(GetParam().tunables));
    Result result;
    switch (GetParam().launch) {
    case Launch::Batch: result = run({"--cli", photo, "--skipProcessing"}); break;
    case Launch::Usage: result = run({"--cli", photo, "--help"}); break;
    case Launch::WindowBesideARunningOne: {
        // The socket of a window that ended without closing it, as good as a running one's here.
        QFile socket(home.filePath(QStringLiteral("runtime/")) + intercom::serverName());
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    }
        [[fallthrough]];
    case Launch::Window: result = run({"--log"}, {}, QStringLiteral("Main window loaded")); break;
    }
    ASSERT_EQ(result.exitCode, 0) << result.err.right(2000).toStdString();
    const QString ownStart = QStringLiteral("transferring control: ") + program + QLatin1Char('\n');
    EXPECT_EQ(result.err.count(ownStart), GetParam().starts) << result.err.right(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Launches, HugePageRestart,
    ::testing::Values(HugePageCase{"batch", Launch::Batch, nullptr, 2}, HugePageCase{"usage", Launch::Usage, nullptr, 1},
                      HugePageCase{"launcher_chose_small_pages", Launch::Batch, "glibc.malloc.hugetlb=0", 1},
                      HugePageCase{"launcher_tunables_kept", Launch::Batch, "glibc.malloc.tcache_count=7", 2},
                      HugePageCase{"window", Launch::Window, nullptr, 2},
                      HugePageCase{"window_beside_a_running_one", Launch::WindowBesideARunningOne, nullptr, 1}),
    [](const auto &info) { return std::string(info.param.name); });

struct InheritedTunablesCase
{
    const char *name;
    const char *tunables; // the launcher's GLIBC_TUNABLES; null when unset
};

class InheritedTunables : public Executable, public ::testing::WithParamInterface<InheritedTunablesCase> {};

// The restart's choice of heap is the program's own: exiftool, the batch run's child, is started with
// the launcher's GLIBC_TUNABLES as they were.
TEST_P(InheritedTunables, ChildrenGetTheLaunchersTunables)
{
    const QString tools = home.filePath(QStringLiteral("tools"));
    const QString seen = home.filePath(QStringLiteral("seen"));
    ASSERT_TRUE(QDir().mkpath(tools));
    QFile exiftool(tools + QStringLiteral("/exiftool"));
    ASSERT_TRUE(exiftool.open(QIODevice::WriteOnly));
    exiftool.write("#!/bin/sh\nprintf '%s' \"${GLIBC_TUNABLES-unset}\" > '" + seen.toUtf8() + "'\n");
    exiftool.close();
    exiftool.setPermissions(exiftool.permissions() | QFile::ExeOwner);
    extraEnvironment.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    if (GetParam().tunables)
        extraEnvironment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(GetParam().tunables));
    run({"--cli", QStringLiteral(VARNEL_TESTDATA_DIR "/camera-jpeg/Canon_40D.jpg"), "--skipProcessing"});
    QFile seenFile(seen);
    ASSERT_TRUE(seenFile.open(QIODevice::ReadOnly)) << "exiftool was not started";
    EXPECT_EQ(seenFile.readAll(), QByteArray(GetParam().tunables ? GetParam().tunables : "unset"));
}

INSTANTIATE_TEST_SUITE_P(Launchers, InheritedTunables,
                         ::testing::Values(InheritedTunablesCase{"none", nullptr},
                                           InheritedTunablesCase{"own", "glibc.malloc.tcache_count=7"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Executable, LogOptionEchoesLogLinesOnStandardError)
{
    const QString missing = home.filePath(QStringLiteral("nothing-here"));
    const Result quiet = run({"--cli", missing});
    EXPECT_EQ(quiet.err, QStringLiteral("[CLI] Invalid file or directory path:%1\nNo valid image files passed\n").arg(missing));
    const Result echoed = run({"--cli", "--LOG", missing});
    EXPECT_TRUE(echoed.err.contains(QStringLiteral("Info  | [CLI] Running CLI \n"))) << echoed.err.toStdString();
    EXPECT_TRUE(echoed.err.contains(QStringLiteral("Log file count is within bounds"))) << echoed.err.toStdString();
}

struct RejectCase
{
    const char *name;
    QStringList arguments;
    const char *err;
    int exitCode;
};

const RejectCase kRejectCases[] = {
    {"unknown", {"--cli", "--Bogus"}, "Unknown argument: --Bogus\n", 253},
    {"lone_dash", {"--cli", "-"}, "Unknown argument: -\n", 253},
    {"lone_double_dash", {"--cli", "--"}, "Unknown argument: --\n", 253},
    {"face_recovery_hyphen", {"--cli", "--face-recovery"}, "Unknown argument: --face-recovery\n", 253},
    {"format", {"--cli", "-F", "GIF"},
     "Invalid file format specified:gifExpected one of: jpg, jpeg, png, tif, tiff, dng, or preserve.", 253},
    {"quality_range", {"--cli", "-q", "101"},
     "[CLI] Invalid JPEG quality given\nExpected number from 0 to 100, but got 101\n", 253},
    {"quality_negative", {"--cli", "--quality", "-5"},
     "[CLI] Invalid JPEG quality given\nExpected number from 0 to 100, but got -5\n", 253},
    {"quality_text", {"--cli", "--quality", "abc"},
     "[CLI] Invalid JPEG quality given: abc\nExpected number from 0 to 100\n", 253},
    {"quality_too_big", {"--cli", "--quality", "99999999999"},
     "[CLI] Invalid JPEG quality given: 99999999999\nExpected number from 0 to 100\n", 253},
    {"compression_range", {"--cli", "-c", "11"},
     "[CLI] Invalid PNG compression given\nExpected number from 0 to 10, but got 11\n", 253},
    {"compression_text", {"--cli", "-C", "x"},
     "[CLI] Invalid PNG compression given: x\nExpected number from 0 to 10\n", 253},
    {"bit_depth_range", {"--cli", "-d", "12"},
     "Invalid bit depth given\nExpected either 8 or 16, but got 12\n", 253},
    {"bit_depth_text", {"--cli", "--bit-depth", "deep"},
     "Invalid bit depth given: deep\nExpected either 8 or 16.\n", 253},
    {"tiff_compression", {"--cli", "-tc", "JPEG"},
     "Invalid TIFF compression given: jpeg\nExpected one of \"none\", \"lzw\", or \"zip\"\n", 253},
    {"value_missing_at_end", {"--cli", "--output"}, "Missing value for argument: --output\n", 253},
    {"short_value_missing_at_end", {"--cli", "-Q"}, "Missing value for argument: -Q\n", 253},
    {"override_without_value", {"--cli", "--denoise", "param1="},
     "Invalid override given for Denoise: param1=\nExpected name=value with a name and a value\n", 253},
    {"override_without_name", {"--cli", "--sharpen", "=5"},
     "Invalid override given for Sharpen: =5\nExpected name=value with a name and a value\n", 253},
    {"missing_path", {"--cli", "no-such-file.jpg", "--bogus"},
     "[CLI] Invalid file or directory path:no-such-file.jpg\nNo valid image files passed\n", 255},
    {"no_files", {"--cli", "--jpg"}, "No valid image files passed\n", 255},
};

class Rejection : public Executable, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(Rejection, WritesTheReasonAndExitCode)
{
    const RejectCase &c = GetParam();
    const Result result = run(c.arguments);
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, QString::fromUtf8(c.err));
    EXPECT_EQ(result.out, QString());
}

INSTANTIATE_TEST_SUITE_P(Arguments, Rejection, ::testing::ValuesIn(kRejectCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The dynamic loader writes what each process of a run loads into a file of that process, as the
// process starts: rejected arguments end the run before ExifTool's interpreter (perl) is started.
TEST_F(Executable, RejectedArgumentsStartNoExifTool)
{
    const QString traces = home.filePath(QStringLiteral("loader"));
    ASSERT_TRUE(QDir().mkpath(traces));
    extraEnvironment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    extraEnvironment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), traces + QStringLiteral("/trace"));
    const auto startedExifTool = [&traces] {
        const QDir folder(traces);
        bool started = false;
        for (const QString &name : folder.entryList(QDir::Files)) {
            QFile trace(folder.filePath(name));
            started |= trace.open(QIODevice::ReadOnly) && trace.readAll().contains("perl");
            trace.remove();
        }
        return started;
    };
    const QString image = makeFile(QStringLiteral("a.jpg"));

    for (const QStringList &arguments : {QStringList{"--cli", "--bogus", image}, QStringList{"--cli", "-q", "101", image},
                                         QStringList{"--cli", "--denoise", "=1", image},
                                         QStringList{"--cli", home.filePath("missing.jpg"), image}}) {
        const Result result = run(arguments);
        EXPECT_NE(result.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_FALSE(startedExifTool()) << arguments.join(' ').toStdString();
    }
    // Accepted: the file (not a JPEG) fails when it is read, with ExifTool started.
    EXPECT_EQ(run({"--cli", image}).exitCode, 254);
    EXPECT_TRUE(startedExifTool());
}

// A named path that is neither a file nor a folder fails the run as a missing one does, even beside
// a usable photo: before, a FIFO was dropped without a word and the run reported success.
TEST_F(Executable, PathThatIsNeitherFileNorFolderIsRejected)
{
    const QString fifo = home.filePath(QStringLiteral("stream.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString photo = QStringLiteral(VARNEL_TESTDATA_DIR "/camera-jpeg/Canon_40D.jpg");
    const Result result = run({"--cli", "-o", home.path(), fifo, photo});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.err, QStringLiteral("[CLI] Invalid file or directory path:%1\nNo valid image files passed\n").arg(fifo));
}

TEST_F(Executable, OutputFolderIsCreatedDuringParsingEvenWhenALaterArgumentFails)
{
    const QString nested = home.filePath(QStringLiteral("out/one/two"));
    const Result result = run({"--cli", "-O", nested, "--bogus"});
    EXPECT_EQ(result.exitCode, 253);
    EXPECT_TRUE(QFileInfo(nested).isDir());

    const QString plainFile = makeFile(QStringLiteral("plain.txt"));
    const Result onFile = run({"--cli", "--output", plainFile});
    EXPECT_EQ(onFile.exitCode, 253);
    EXPECT_EQ(onFile.err, QStringLiteral("Invalid output path: %1\n").arg(plainFile));
}

QStringList addedFiles(const QString &err)
{
    QStringList files;
    const QString marker = QStringLiteral("[CLI] Adding file to parse: \"");
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        const int at = line.indexOf(marker);
        if (at >= 0)
            files.append(line.mid(at + marker.size()).section(QLatin1Char('"'), 0, 0));
    }
    files.sort();
    return files;
}

TEST_F(Executable, FolderExpansionMatchesSupportedExtensionsInAnyCase)
{
    const QString top = makeFile(QStringLiteral("shots/a.JPG"));
    const QString raw = makeFile(QStringLiteral("shots/b.nef"));
    makeFile(QStringLiteral("shots/notes.txt"));
    makeFile(QStringLiteral("shots/.hidden.png"));
    const QString nested = makeFile(QStringLiteral("shots/sub/c.tif"));
    const QString folder = home.filePath(QStringLiteral("work/shots"));

    const Result flat = run({"--cli", "--log", folder});
    EXPECT_EQ(addedFiles(flat.err), (QStringList{top, raw}));

    // The recursive option counts wherever it stands.
    const Result deep = run({"--cli", "--log", folder, "-R"});
    EXPECT_EQ(addedFiles(deep.err), (QStringList{top, raw, nested}));
    // The files are not images: each fails alone and the run says so in its exit code.
    EXPECT_TRUE(deep.err.contains(QStringLiteral("Could not read file '%1'").arg(nested))) << deep.err.toStdString();
    EXPECT_EQ(deep.exitCode, 254);
}

// A link named like a photo that leads to a FIFO or a device is passed over in a folder: reading
// it would wait for a writer, or for the end of an endless stream, and hold up the whole run.
TEST_F(Executable, FolderLinksToAFifoOrADeviceArePassedOver)
{
    const QString folder = home.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = folder + QStringLiteral("/a.jpg");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNEL_TESTDATA_DIR "/camera-jpeg/Canon_40D.jpg"), photo));
    const QString fifo = home.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, folder + QStringLiteral("/b.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/c.jpg")));

    const QString out = home.filePath(QStringLiteral("out"));
    const Result result = run({"--cli", "--log", "-o", out, folder});
    EXPECT_EQ(result.exitCode, 0) << result.err.right(2000).toStdString();
    EXPECT_EQ(addedFiles(result.err), QStringList{photo});
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("a.jpg")});
}

TEST_F(Executable, FolderWithoutImagesGivesNoValidFiles)
{
    makeFile(QStringLiteral("empty/readme.txt"));
    const Result result = run({"--cli", home.filePath(QStringLiteral("work/empty"))});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.err, QStringLiteral("No valid image files passed\n"));
}

TEST_F(Executable, InterfaceModeShowsTheWindowUntilTerminated)
{
    const Result result = run({"--log"}, {}, QStringLiteral("Main window loaded"));
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains(QStringLiteral("Starting Varnel Lumvex " VARNEL_VERSION))) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("Main window loaded"))) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("Quitting on signal 15"))) << result.err.toStdString();
}

// A descriptor the launcher leaves open (as a desktop launcher's pipe) is not handed on to any child
// the program starts, also one that Qt starts to open a link: it is close-on-exec in the program.
TEST_F(Executable, DescriptorsOfTheLauncherAreNotHandedOnToChildren)
{
    constexpr int kLaunchersDescriptor = 9;
    int launchPipe[2];
    ASSERT_EQ(::pipe(launchPipe), 0);
    inChild = [&] { ::dup2(launchPipe[1], kLaunchersDescriptor); }; // dup2 leaves it inheritable
    QString flags;
    beforeQuit = [&](qint64 pid) {
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(kLaunchersDescriptor));
        if (info.open(QIODevice::ReadOnly))
            flags = QString::fromLatin1(info.readAll()).section(QStringLiteral("flags:"), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    };
    const Result result = run({"--log"}, {}, QStringLiteral("Main window loaded"));
    ::close(launchPipe[0]);
    ::close(launchPipe[1]);
    ASSERT_TRUE(result.err.contains(QStringLiteral("Main window loaded"))) << result.err.toStdString();
    ASSERT_FALSE(flags.isEmpty()) << "the program does not hold the launcher's descriptor";
    EXPECT_NE(flags.toInt(nullptr, 8) & O_CLOEXEC, 0) << flags.toStdString();
}

// The program with its libraries in a tree of its own (links to the build's, the program a copy,
// since the libraries are looked for beside the program's real file), one of them damaged.
struct DamageCase
{
    const char *name;
    const char *library;
    qint64 keptBytes; // -1: the library is missing
    QStringList arguments;
};

const DamageCase kDamageCases[] = {
    {"batch_road_missing", "liblumvex_batch.so", -1, {"--cli", "a.jpg"}},
    {"batch_road_truncated", "liblumvex_batch.so", 4096, {"--cli", "a.jpg"}},
    {"dependency_truncated", "libpicfile.so", 4096, {"--cli", "a.jpg"}},
    {"roads_missing_for_the_window", "liblumvex_roads.so", -1, {}},
    {"handover_missing", "liblumvex_handover.so", -1, {"a.jpg"}},
};

class DamagedTree : public Executable, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedTree, SaysWhichFileAndWhyAndEndsWithItsCode)
{
    const DamageCase &c = GetParam();
    const QDir tree(home.filePath(QStringLiteral("tree")));
    ASSERT_TRUE(QDir().mkpath(tree.filePath(QStringLiteral("bin"))));
    ASSERT_TRUE(QDir().mkpath(tree.filePath(QStringLiteral("lib"))));
    program = tree.filePath(QStringLiteral("bin/varnel-lumvex"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNEL_EXECUTABLE), program));
    const QDir built(QFileInfo(QStringLiteral(VARNEL_EXECUTABLE)).absolutePath() + QStringLiteral("/../lib"));
    for (const QString &name : built.entryList({QStringLiteral("*.so*")}, QDir::Files)) {
        const QString target = tree.filePath(QStringLiteral("lib/") + name);
        if (name != QLatin1String(c.library)) {
            ASSERT_TRUE(QFile::link(built.filePath(name), target));
        } else if (c.keptBytes >= 0) {
            ASSERT_TRUE(QFile::copy(built.filePath(name), target));
            ASSERT_TRUE(QFile::resize(target, c.keptBytes));
        }
    }

    const Result result = run(c.arguments);
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exitCode, 252);
    const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .filter(QStringLiteral("Unable to load the application: "));
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    EXPECT_TRUE(lines.first().contains(QLatin1String(c.library))) << result.err.toStdString();
    EXPECT_TRUE(lines.first().contains(c.keptBytes < 0 ? QStringLiteral("No such file") : QStringLiteral("truncated")))
        << result.err.toStdString();
    EXPECT_EQ(result.out, QString());
}

INSTANTIATE_TEST_SUITE_P(Libraries, DamagedTree, ::testing::ValuesIn(kDamageCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every run path of the build's binaries is relative to the binary's own folder: none is empty
// (the current folder) or absolute.
TEST(BuildTree, RunPathsAreRelativeToTheBinaryOnly)
{
    const QDir root(QFileInfo(QStringLiteral(VARNEL_EXECUTABLE)).absolutePath() + QStringLiteral("/.."));
    QStringList binaries = {root.filePath(QStringLiteral("Resources/crashpad/crashpad_handler"))};
    for (const char *folder : {"bin", "lib"}) {
        const QDir dir(root.filePath(QLatin1String(folder)));
        for (const QString &name : dir.entryList(QDir::Files | QDir::Executable))
            binaries << dir.filePath(name);
    }
    for (const QString &name : QDir(root.filePath(QStringLiteral("lib"))).entryList({QStringLiteral("*.so")}, QDir::Files))
        binaries << root.filePath(QStringLiteral("lib/") + name);
    binaries.removeDuplicates();
    ASSERT_GT(binaries.size(), 10);
    for (const QString &binary : std::as_const(binaries)) {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), binary});
        ASSERT_TRUE(readelf.waitForFinished(30000));
        for (const QString &line : QString::fromUtf8(readelf.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (!line.contains(QLatin1String("(RUNPATH)")) && !line.contains(QLatin1String("(RPATH)")))
                continue;
            const QString paths = line.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
            for (const QString &path : paths.split(QLatin1Char(':')))
                EXPECT_TRUE(path.startsWith(QLatin1String("$ORIGIN"))) << binary.toStdString() << ": " << line.toStdString();
        }
    }
}

// A library planted in the folder the program is started from is never looked at.
TEST_F(Executable, LibraryInTheCurrentFolderIsNotLoaded)
{
    const QString folder = home.filePath(QStringLiteral("planted"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile planted(folder + QStringLiteral("/libxcb.so.1"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("not a library");
    planted.close();
    extraEnvironment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    const Result result = run({"--help"}, folder);
    ASSERT_EQ(result.exitCode, 0);
    const QStringList tried = result.err.split(QLatin1Char('\n')).filter(QStringLiteral("trying file="));
    ASSERT_FALSE(tried.isEmpty()) << result.err.toStdString();
    for (const QString &line : tried) {
        const QString file = line.section(QStringLiteral("trying file="), 1);
        EXPECT_TRUE(file.startsWith(QLatin1Char('/')) && !file.startsWith(folder)) << line.toStdString();
    }
}

} // namespace
