// The interface road: the first instance opens the main window and runs until it is told to end,
// and a later launch that the running instance takes over ends with 0 without the closing line.
#include <intercom/vmergedata.h>
#include <workspace/runningapplication.h>
#include <workspace/workspace.h>

#include "casenames.h"
#include "fakeeditor.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// An X display address that no server on this machine listens on.
QString unusedXDisplay()
{
    int number = 4000;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    return QStringLiteral(":%1").arg(number);
}

class InterfaceRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Each launch gets this test's own run-time, data and socket folders.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const QString path = home.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(name), path);
        }
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }

    int launch(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(workingDirectory);
        // Through the shell, so that a name may be any bytes (printf escapes).
        process.start("/bin/sh", QStringList{"-c", "exec \"$0\" \"$@\"" + extraShellArguments,
                                             LUMVEX_PROGRAM} + arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1000;
        }
        output = QString::fromUtf8(process.readAll());
        return static_cast<signed char>(process.exitCode());
    }

    // Text of every log file the launches wrote.
    QString logs() const
    {
        QString text;
        QDirIterator it(home.path(), {"*.vxlog", "*.log", "*.txt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            text += QString::fromUtf8(file.readAll());
        }
        return text + output;
    }

    // Starts the program, waits until its log holds `line`, then sends it SIGTERM; returns its exit
    // code, or -1000 when the line never came or the program did not end.
    int launchUntil(const QStringList &arguments, const QString &line)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(LUMVEX_PROGRAM, arguments);
        bool seen = false;
        for (int waited = 0; waited < 30000 && !seen && process.state() != QProcess::NotRunning; waited += 50) {
            process.waitForReadyRead(50);
            output += QString::fromUtf8(process.readAll());
            seen = logs().contains(line);
        }
        process.terminate();
        const bool ended = process.waitForFinished(30000);
        output += QString::fromUtf8(process.readAll());
        if (!seen || !ended) {
            process.kill();
            process.waitForFinished();
            return -1000;
        }
        return static_cast<signed char>(process.exitCode());
    }

    // A running instance that serves `key`; by default the key a plain launch from this test gets.
    void startServer(QProcess &server, const QString &key = QString())
    {
        server.setProcessEnvironment(environment);
        server.start(INTERCOM_PEER, {"--key", key});
        ASSERT_TRUE(server.waitForReadyRead(10000));
        ASSERT_TRUE(server.readLine().startsWith("role server"));
    }

    // The names the server was handed, each whole.
    static QStringList handedOver(QProcess &server)
    {
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        const QString line = QString::fromUtf8(server.readLine()).chopped(1);
        EXPECT_TRUE(line.startsWith("merge ")) << line.left(200).toStdString();
        return VMergeData::split(line.mid(6));
    }

    static void stopServer(QProcess &server)
    {
        server.write("exit\n");
        server.closeWriteChannel();
        server.waitForFinished(10000);
    }

    QTemporaryDir home;
    QString workingDirectory;
    QString extraShellArguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString output;
};

TEST_F(InterfaceRoad, FirstInstanceOpensTheMainWindowAndEndsOnTermination)
{
    // The offscreen platform needs no display server, whatever DISPLAY names.
    environment.insert("DISPLAY", unusedXDisplay());
    EXPECT_EQ(launchUntil({}, "Main window loaded"), 0) << output.toStdString();
    const QString text = logs();
    EXPECT_TRUE(text.contains("QML engine loaded")) << text.toStdString();
    EXPECT_TRUE(text.contains("Quitting on signal 15")) << text.toStdString();
    EXPECT_TRUE(text.contains("Exiting app: 0")) << text.toStdString();
}

// The start reads its crash-report values before Qt Gui is loaded; a colour stored by the window
// survives that, and the window's next write of the store keeps it.
TEST_F(InterfaceRoad, StoredOverlayColourOutlivesTheStartAndTheNextWrite)
{
    const QString store = home.filePath("XDG_CONFIG_HOME/Varnel Labs LLC/Varnel Lumvex.conf");
    QSettings(store, QSettings::IniFormat).setValue("maskOverlayColor", QColor(Qt::blue));
    QImage photo(64, 48, QImage::Format_RGB888);
    photo.fill(Qt::gray);
    const QString path = home.filePath("photo.png");
    ASSERT_TRUE(photo.save(path));

    EXPECT_EQ(launchUntil({"--log", path}, QStringLiteral("Read \"%1\"").arg(path)), 0) << output.toStdString();

    const QSettings written(store, QSettings::IniFormat);
    // Opening the photo wrote the store.
    EXPECT_TRUE(written.value("recentFiles").toString().contains(path)) << written.value("recentFiles").toString().toStdString();
    EXPECT_EQ(written.value("maskOverlayColor").value<QColor>(), QColor(Qt::blue));
}

// Without a display server the window cannot open, whether no address is set or the X or Wayland
// server it names does not answer: one line says so and the launch fails, with no crash report.
TEST_F(InterfaceRoad, WithoutADisplayTheLaunchEndsWithOneLine)
{
    environment.remove("QT_QPA_PLATFORM");
    const QString image = home.filePath("a.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB888).save(image));
    // Wayland addresses: none, a name in the private run-time folder and a path, neither listened on.
    const QString deadWaylandPath = home.filePath("wayland-socket");
    ASSERT_TRUE(QFile(deadWaylandPath).open(QIODevice::WriteOnly));
    const auto setOrRemove = [this](const QString &name, const QString &value) {
        value.isEmpty() ? environment.remove(name) : environment.insert(name, value);
    };
    for (const QString &display : {QString(), unusedXDisplay()}) {
        for (const QString &waylandDisplay : {QString(), QStringLiteral("wayland-9"), deadWaylandPath}) {
            setOrRemove("DISPLAY", display);
            setOrRemove("WAYLAND_DISPLAY", waylandDisplay);
            setOrRemove("XDG_SESSION_TYPE", waylandDisplay.isEmpty() ? QString() : QStringLiteral("wayland"));
            // Names after "--" are files, even one that reads like the batch tool's option.
            for (const QStringList &arguments : {QStringList{}, QStringList{"--version"}, QStringList{image},
                                                 QStringList{"--", "--cli"}, QStringList{"--", "--help"}}) {
                output.clear();
                const std::string launched =
                    (display + ' ' + waylandDisplay + ' ' + arguments.join(' ')).toStdString();
                EXPECT_EQ(launch(arguments), 1) << launched << output.toStdString();
                EXPECT_EQ(output, "cannot open a display; for the batch tool use --cli\n")
                    << launched << output.toStdString();
            }
        }
    }
    QDirIterator reports(home.path(), {"*.dmp"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(reports.hasNext()) << reports.next().toStdString();
}

TEST_F(InterfaceRoad, LaunchTakenOverByTheRunningInstanceEndsWithZero)
{
    const QString image = home.filePath("a.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB888).save(image));

    // A running plain instance, which takes plain launches.
    QProcess server;
    ASSERT_NO_FATAL_FAILURE(startServer(server));

    EXPECT_EQ(launch({image}), 0) << output.toStdString();
    ASSERT_TRUE(server.waitForReadyRead(10000));
    EXPECT_EQ(QString::fromUtf8(server.readLine()).trimmed(), "merge " + image);
    const QString text = logs();
    EXPECT_FALSE(text.contains("Exiting app:")) << text.toStdString();
    EXPECT_FALSE(text.contains("Initializing QML engine"));

    stopServer(server);
}

// The hand-over is tried before the heavy start: the dynamic loader names every object it loads.
TEST_F(InterfaceRoad, LaunchTakenOverLoadsNeitherTheImageLibrariesNorQtQuick)
{
    const QString image = home.filePath("a.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB888).save(image));
    QProcess server;
    startServer(server);
    environment.insert("LD_DEBUG", "files");

    EXPECT_EQ(launch({image}), 0) << output.toStdString();
    EXPECT_EQ(handedOver(server), QStringList{image});
    QStringList loaded;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1String("file="));
        if (at >= 0 && (line.contains(QLatin1String("needed by")) || line.contains(QLatin1String("dynamically loaded"))))
            loaded << line.mid(at + 5, line.indexOf(QLatin1Char(' '), at) - at - 5);
    }
    ASSERT_FALSE(loaded.filter(QStringLiteral("lumvex_handover")).isEmpty()) << output.toStdString();
    for (const char *heavy : {"libQt6Quick", "libQt6Qml", "libQt6Gui", "libOpenImageIO", "libopencv", "libraw",
                              "lumvex_roads"})
        EXPECT_TRUE(loaded.filter(QLatin1String(heavy)).isEmpty()) << heavy << " in " << loaded.join(' ').toStdString();
    stopServer(server);
}

TEST_F(InterfaceRoad, NamesFromAnotherFolderArriveWholeAndAbsolute)
{
    const QString elsewhere = home.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const char *name : {"photo.png", "two::colons.png"})
        ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB888).save(elsewhere + "/" + name));
    // A name that is not UTF-8 cannot be opened, but is handed over to be reported.
    const QByteArray raw = QFile::encodeName(elsewhere) + "/caf\xe9.png";
    ::close(::open(raw.constData(), O_CREAT | O_WRONLY, 0600));
    workingDirectory = elsewhere;
    extraShellArguments = " \"$(printf 'caf\\351.png')\"";
    QProcess server;
    startServer(server);

    EXPECT_EQ(launch({"photo.png", "two::colons.png"}), 0) << output.toStdString();
    const QString folder = QDir(elsewhere).canonicalPath();
    EXPECT_EQ(handedOver(server), QStringList({folder + "/photo.png", folder + "/two::colons.png",
                                               folder + "/caf" + QChar::ReplacementCharacter + ".png"}));
    stopServer(server);
    ::unlink(raw.constData()); // QTemporaryDir cannot remove a name it cannot decode
}

TEST_F(InterfaceRoad, TenThousandLongNamesReachTheRunningInstance)
{
    const QString folder = QDir(home.path()).canonicalPath() + "/many";
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList names;
    for (int i = 0; i < 10000; ++i) {
        names << QStringLiteral("%1/holiday by the sea, morning light, second camera, frame %2 of the series.jpg")
                     .arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        QFile(names.last()).open(QIODevice::WriteOnly);
    }
    ASSERT_GT(names.join(' ').toUtf8().size(), 1024 * 1024);
    QProcess server;
    startServer(server);

    EXPECT_EQ(launch(names), 0) << output.left(2000).toStdString();
    EXPECT_EQ(handedOver(server), names);
    EXPECT_FALSE(logs().contains("Initializing QML engine"));
    stopServer(server);
}

// A launch for the editor "Host::Other" goes to that editor's window, not to the window of the
// editor "Host", whether it hands over early (a URL) or after the start (an option).
TEST_F(InterfaceRoad, AnEditorNameWithColonsReachesOnlyItsOwnEditorsWindow)
{
    const QString image = home.filePath("a.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB888).save(image));
    QProcess host;
    startServer(host, "Host");
    // The window of the other editor: a launch that went on and holds its key.
    QProcess other;
    other.setProcessEnvironment(environment);
    other.start(INTERCOM_PEER, {"--key", "Host::Other"});
    QByteArray answer;
    while (!answer.startsWith("answer") && (other.canReadLine() || other.waitForReadyRead(10000)))
        answer = other.readLine().trimmed();
    ASSERT_EQ(answer, "answer continue");

    for (const QString &editor : {"varnel:/editor/Host::Other", "--editor=Host::Other"}) {
        EXPECT_EQ(launch({editor, image}), 0) << editor.toStdString() << output.toStdString();
        EXPECT_EQ(handedOver(other), QStringList{image}) << editor.toStdString();
    }
    stopServer(other);
    stopServer(host);
    EXPECT_FALSE(host.readAll().contains("merge"));
}

struct HostLaunchCase {
    const char *name;
    const char *editorUrl;    // the launch names its editor by URL: it hands over early
    const char *editorOption; // or by option: it hands over after the start
};

const HostLaunchCase kHostLaunches[] = {
    {"early", "varnel:/editor/Host", nullptr},
    {"after_the_start", nullptr, "--editor=Host"},
};

class HostLaunch : public InterfaceRoad, public ::testing::WithParamInterface<HostLaunchCase> {};

// A host's launch through the workspace that the running window of its editor takes over ends at
// once; the host's wait follows that window until it ends.
TEST_P(HostLaunch, TheHostsWaitFollowsTheWindowThatTookIt)
{
    const QString image = home.filePath("a.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB888).save(image));
    // The workspace starts the launch in this test program's own environment.
    environment = QProcessEnvironment::systemEnvironment();
    QProcess window;
    ASSERT_NO_FATAL_FAILURE(startServer(window, "Host"));
    const QString identifier = QStringLiteral("com.example.Lumvex");
    ASSERT_FALSE(installFakeEditor(identifier, {}, LUMVEX_PROGRAM).isEmpty());
    QList<QUrl> urls{QUrl::fromLocalFile(image)};
    OpenConfiguration configuration;
    if (GetParam().editorUrl)
        urls << QUrl(GetParam().editorUrl);
    else
        configuration.arguments << GetParam().editorOption;

    auto application = Workspace::shared().openUrls(urls, Workspace::shared().urlForApplication(identifier),
                                                    configuration);
    uninstallFakeEditor(identifier);
    ASSERT_TRUE(application);
    EXPECT_EQ(handedOver(window), QStringList{image});
    QElapsedTimer clock;
    clock.start();
    while (application->processIdentifier() != window.processId() && clock.elapsed() < 20000)
        QThread::msleep(10);
    EXPECT_EQ(application->processIdentifier(), window.processId());
    // Time for a wrongly ended wait to show.
    QThread::msleep(300);
    EXPECT_FALSE(application->isTerminated());

    stopServer(window);
    clock.restart();
    while (!application->isTerminated() && clock.elapsed() < 20000)
        QThread::msleep(10);
    EXPECT_TRUE(application->isTerminated());
    // A launch that went on with a window of its own ends here.
    terminateOwnLaunches(LUMVEX_PROGRAM);
}

INSTANTIATE_TEST_SUITE_P(HandOvers, HostLaunch, ::testing::ValuesIn(kHostLaunches),
                         [](const auto &info) { return std::string(info.param.name); });

// Thousands of photos in one launch: a SIGTERM that comes while they are being opened still ends the
// window like a quit.
TEST_F(InterfaceRoad, TerminationWhileThousandsOfPhotosOpenEndsTheWindow)
{
    const QString folder = home.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage photo(8, 6, QImage::Format_RGB888);
    photo.fill(Qt::darkCyan);
    QStringList photos;
    for (int i = 0; i < 4000; ++i) {
        photos << QStringLiteral("%1/photo%2.png").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(photo.save(photos.last()));
    }
    EXPECT_EQ(launchUntil(photos, "Images handed over"), 0) << output.right(2000).toStdString();
    const QString text = logs();
    EXPECT_TRUE(text.contains("Quitting on signal 15")) << text.right(2000).toStdString();
    EXPECT_TRUE(text.contains("Exiting app: 0"));
}

// A running instance that answers only after the launch stopped waiting (it was stopped, as under a
// debugger or heavy swapping): the launch opens its photo itself, so the instance must not take it
// too.
TEST_F(InterfaceRoad, AnInstanceThatAnswersLateDropsTheHandOver)
{
    const QString image = home.filePath("a.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB888).save(image));
    QProcess server;
    startServer(server);
    ASSERT_EQ(::kill(pid_t(server.processId()), SIGSTOP), 0);

    QProcess launch;
    launch.setProcessEnvironment(environment);
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(LUMVEX_PROGRAM, {image});
    bool ownInstance = false;
    for (int waited = 0; waited < 60000 && !ownInstance && launch.state() != QProcess::NotRunning; waited += 50) {
        launch.waitForReadyRead(50);
        output += QString::fromUtf8(launch.readAll());
        ownInstance = logs().contains("goes on as an instance of its own");
    }
    ::kill(pid_t(server.processId()), SIGCONT);
    EXPECT_TRUE(ownInstance) << output.toStdString();

    // A later launch is taken; the late hand-over was not.
    QProcess later;
    later.setProcessEnvironment(environment);
    later.start(INTERCOM_PEER, {"--key", "", "--data", "/later.jpg"});
    EXPECT_TRUE(later.waitForFinished(20000));
    EXPECT_TRUE(later.readAll().contains("answer quit"));
    launch.terminate();
    if (!launch.waitForFinished(30000))
        launch.kill();
    stopServer(server);
    const QStringList reports = QString::fromUtf8(server.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(reports.filter(QRegularExpression("^merge ")), QStringList{"merge /later.jpg"}) << reports.join('\n').toStdString();
}

} // namespace

// SIGTERM while the engine works on a large photo (Autopilot, the preview, the subject mask and
// what is queued behind them): queued work is dropped and the window ends within seconds.
TEST_F(InterfaceRoad, TerminationWhileTheEngineWorksEndsTheWindowPromptly)
{
    QImage photo(6000, 4000, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y) {
        uchar *line = photo.scanLine(y);
        for (int x = 0; x < photo.width() * 3; ++x)
            line[x] = uchar((x * 7 + y * 13 + (x * y) % 251) & 0xff);
    }
    const QString path = home.filePath("large.png");
    ASSERT_TRUE(photo.save(path, "PNG", 90));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(LUMVEX_PROGRAM, {"--log", path});
    ASSERT_TRUE(process.waitForStarted());
    // The photo is read: the engine's work on it starts.
    const QString read = QStringLiteral("Read \"%1\"").arg(path);
    for (int waited = 0; waited < 60000 && !output.contains(read) && process.state() != QProcess::NotRunning; waited += 50) {
        process.waitForReadyRead(50);
        output += QString::fromUtf8(process.readAll());
    }
    ASSERT_TRUE(output.contains(read)) << output.right(2000).toStdString();
    QThread::msleep(500);

    QElapsedTimer ending;
    ending.start();
    process.terminate();
    // Queued work once held the window for over a minute; it now ends in about 2 s (printed). Half a
    // minute tells the two apart on a loaded machine.
    const bool ended = process.waitForFinished(30000);
    const qint64 elapsed = ending.elapsed();
    std::printf("window ended %lld ms after SIGTERM\n", static_cast<long long>(elapsed));
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    output += QString::fromUtf8(process.readAll());
    EXPECT_TRUE(ended) << output.right(2000).toStdString();
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(output.contains("Quitting on signal 15")) << output.right(2000).toStdString();
}
