// The external-editor bridge: intake, editor detection, loading and saving over the host's files.
#include <integrations/cliplugindata.h>

#include <pixbuffer/imagedata.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileOpenEvent>
#include <QImage>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "pseudoterminal.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives CLIPluginData the way an external host would: through its argument list, through text
// from a later launch, through open and drop events, and through load and save requests. Most
// tests write small images into a temporary folder of their own, build a bridge over them and read
// its answers from signal spies. A spy counts only what is emitted after it is attached, so it has
// to exist before the call under test. Names taken before start() are held and come out during it;
// names that arrive afterwards are announced at once. Loads and saves answer later, so those tests
// run the event loop until a signal arrives or a timeout passes.
extern char **environ;

namespace {

// Fills the image with one colour scaled down from value: 90 gives red 90, green 45, blue 30. The
// save tests pass 10, so a bright pixel afterwards can only come from the saved result. The suffix
// of the path picks the file format. The path is returned so that the call can stand inside an
// argument list.
QString writeImage(const QString &path, int width = 40, int height = 30, int value = 90)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(value, value / 2, value / 3));
    // QImage::save does not create folders, and names such as "folder/sub/n.png" need theirs
    // first.
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(image.save(path));
    return path;
}

// Starts the bridge and joins the file lists of all imagesAdded signals sent during start(), in
// order. The spy is attached first and no event loop runs here, so only signals sent before
// start() returns are counted.
QStringList addedOnStart(CLIPluginData &bridge)
{
    QSignalSpy added(&bridge, &PluginData::imagesAdded);
    bridge.start();
    QStringList all;
    for (const auto &call : added)
        all += call.at(0).toStringList();
    return all;
}

// A bridge made while the process's standard input and output are a terminal (a new pseudo-terminal,
// as in a shell) or not one (/dev/null, as a host starts its editor), whatever runs the test.
std::unique_ptr<CLIPluginData> launchedWith(const QStringList &arguments, bool fromTerminal)
{
    // Declared at function scope so that the terminal still exists while the bridge is
    // constructed.
    PseudoTerminal terminal;
    const QByteArray path = fromTerminal ? QFile::encodeName(terminal.path()) : QByteArray("/dev/null");
    // One descriptor serves both input and output, hence read and write access. O_NOCTTY keeps the
    // opened terminal from becoming the controlling terminal of the test process.
    const int stream = open(path.constData(), O_RDWR | O_NOCTTY);
    EXPECT_GE(stream, 0) << path.constData();
    // Text still buffered belongs to the test's real output; unflushed, it would come out on the
    // replacement stream.
    std::fflush(stdout);
    const int savedInput = dup(STDIN_FILENO);
    const int savedOutput = dup(STDOUT_FILENO);
    dup2(stream, STDIN_FILENO);
    dup2(stream, STDOUT_FILENO);
    // Only the constructor runs with the replaced streams. A later start() in a test already sees
    // the restored ones.
    auto bridge = std::make_unique<CLIPluginData>(arguments);
    // Sends whatever the constructor printed to the replacement stream before the real output
    // returns.
    std::fflush(stdout);
    dup2(savedInput, STDIN_FILENO);
    dup2(savedOutput, STDOUT_FILENO);
    // dup2 left its own copies on the standard descriptors, so these three are no longer needed;
    // kept open, they would add up with each call.
    for (const int descriptor : {savedInput, savedOutput, stream})
        close(descriptor);
    return bridge;
}

// Googletest builds a new fixture for each test, so each gets an empty folder, which QTemporaryDir
// removes with its contents at the end. Tests can therefore reuse names such as "a.jpg".
class CLIBridge : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Only builds a path inside the folder; it creates nothing, which is how tests name missing
    // files.
    QString file(const QString &name) { return dir.filePath(name); }
    // Reads the whole file for byte comparisons. A failed open marks the test as failed but lets
    // it run on with empty contents.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }
};

// ---- arguments ----------------------------------------------------------------------------------

struct ArgumentCase
{
    // Becomes part of the test's name through the lambda of the instantiation, so it must be
    // unique and made of letters and digits.
    const char *name;
    QStringList extra; // besides the program name and one image file
    bool withFile;
    // The name expected from forcedEditor(), which is set even when no file came along.
    const char *forced;
    // Expected as display name and as instance key; empty also means that plugin mode is off. It
    // differs from forced in one row, EditorWithoutFiles, where an editor is named but there is
    // nothing to edit.
    const char *editor;
    bool fromTerminal = false;
};

class CLIArguments : public CLIBridge, public ::testing::WithParamInterface<ArgumentCase>
{
};

TEST_P(CLIArguments, EditorArgumentsAndUrlsForceTheEditorName)
{
    const ArgumentCase &tc = GetParam();
    QStringList arguments{"/usr/bin/varnel-lumvex"};
    // The image comes before the extra arguments, so the editor option has to be found behind a
    // file name too.
    if (tc.withFile)
        arguments << writeImage(file("a.jpg"));
    arguments << tc.extra;
    const auto bridge = launchedWith(arguments, tc.fromTerminal);
    EXPECT_EQ(bridge->forcedEditor(), QString::fromUtf8(tc.forced));
    EXPECT_EQ(bridge->getPluginDisplayName(), QString::fromUtf8(tc.editor));
    EXPECT_EQ(bridge->getMergableInstanceKey(), QString::fromUtf8(tc.editor));
    EXPECT_EQ(bridge->isPluginMode(), *tc.editor != '\0');
}

// Each row is a rule of the parser. One quote is stripped at either end even if the two differ, so
// 'Capture One" gives Capture One. An argument that starts with --editor but has no equals sign
// becomes the name as it stands. The last of several options wins. A URL gives its part after
// /editor/ with %20 decoded to a space, and a varnel URL with another path names no editor.
INSTANTIATE_TEST_SUITE_P(
    Launches, CLIArguments,
    ::testing::Values(
        ArgumentCase{"QuotedName", {"--editor=\"Capture One\""}, true, "Capture One", "Capture One"},
        ArgumentCase{"MixedQuotes", {"--editor='Capture One\""}, true, "Capture One", "Capture One"},
        ArgumentCase{"BareOption", {"--editor"}, true, "--editor", "--editor"},
        ArgumentCase{"NoEqualsSign", {"--editorX"}, true, "--editorX", "--editorX"},
        ArgumentCase{"LaterWins", {"--editor=A", "--editor=B"}, true, "B", "B"},
        ArgumentCase{"EditorUrl", {"varnel:/editor/Apple%20Photos"}, true, "Apple Photos", "Apple Photos"},
        ArgumentCase{"OtherVarnelUrl", {"varnel:/open"}, true, "", ""},
        ArgumentCase{"EditorWithoutFiles", {"--editor=Capture One"}, false, "Capture One", ""},
        // Only a named editor writes over the files given, with or without a terminal.
        ArgumentCase{"LaunchWithoutTerminal", {}, true, "", ""},
        ArgumentCase{"TerminalLaunchWithFile", {}, true, "", "", true},
        ArgumentCase{"TerminalLaunchWithEditor", {"--editor=Capture One"}, true, "Capture One", "Capture One", true},
        ArgumentCase{"TerminalLaunchWithEditorUrl", {"varnel:/editor/Apple%20Photos"}, true, "Apple Photos",
                     "Apple Photos", true},
        ArgumentCase{"NoFiles", {}, false, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CLIBridge, OnlyExistingSupportedFilesAreTakenOnceAndHandedOverAtStart)
{
    // The upper-case suffix checks that supported types are recognised whatever their case.
    const QString upper = writeImage(file("PHOTO.JPG"));
    const QString png = writeImage(file("b.png"));
    // Opening for writing is enough to create the file. It exists but has no image suffix, so it
    // is neither taken nor reported.
    QFile(file("notes.txt")).open(QIODevice::WriteOnly);
    const auto launched = launchedWith(
        {"prog", upper, file("missing.jpg"), file("notes.txt"), png, upper, "", "--editor=Capture One"}, false);
    // Before start() the names wait in the bridge and can be read as one string joined by "::",
    // openable files first and the missing one last. After start() that string is empty, because
    // the names have been handed over.
    CLIPluginData &bridge = *launched;
    // The missing image goes along, for the receiving window to report.
    EXPECT_EQ(bridge.getDataForMerging(), upper + "::" + png + "::" + file("missing.jpg"));

    // Attached before start(), since the usage event is sent during it.
    QSignalSpy tracked(&bridge, &PluginData::trackEvent);
    EXPECT_EQ(addedOnStart(bridge), QStringList({upper, png}));
    EXPECT_EQ(bridge.getDataForMerging(), QString());
    ASSERT_EQ(tracked.count(), 1);
    const QVariantMap params = tracked.at(0).at(1).toMap();
    EXPECT_EQ(tracked.at(0).at(0).toString(), "CLI Plugin Info");
    EXPECT_EQ(params.value("externalEditor").toString(), "Capture One");
    // Of the names given, only the two distinct images count: the missing file, the text file, the
    // repeated photo and the empty argument do not.
    EXPECT_EQ(params.value("fileCount").toInt(), 2);
    EXPECT_EQ(params.value("os").toString(), "Linux");

    // Later intake is handed over at once; the usage event is sent only once.
    QSignalSpy added(&bridge, &PluginData::imagesAdded);
    QSignalSpy invalid(&bridge, &PluginData::invalidImages);
    const QString c = writeImage(file("c.bmp"));
    // A relative name is not read against this window's folder, where a file of that name lies.
    writeImage(file("here/relative.png"));
    // The working folder belongs to the whole process, so it is put back before anything else
    // depends on it.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(file("here")));
    // The four colons enclose an empty name, which is skipped. The others split into c, which is
    // announced, and gone.jpg and relative.png, which are reported as unopenable exactly as they
    // were given.
    bridge.mergeInstance(c + "::::" + file("gone.jpg") + "::relative.png");
    ASSERT_TRUE(QDir::setCurrent(before));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList{c});
    EXPECT_TRUE(added.at(0).at(1).toBool());
    EXPECT_EQ(tracked.count(), 1);
    ASSERT_EQ(invalid.count(), 1);
    EXPECT_EQ(invalid.at(0).at(0).toStringList(), QStringList({file("gone.jpg"), "relative.png"}));
}

// A later launch hands over absolute names, whatever its working folder, and every name arrives
// whole; names that cannot be opened are reported by the receiving window, never dropped.
TEST_F(CLIBridge, HandedOverNamesArriveWholeAndUnopenableOnesAreReported)
{
    // Holds both the separator and something that looks like an escaped colon. A plain split at
    // "::" would cut the name in two, and decoding without matching encoding would turn %3A into a
    // colon.
    const QString odd = writeImage(file("sub/two::colons 100%3A.jpg"));
    const QString relative = writeImage(file("sub/photo.png"));
    // Qt puts the replacement character where bytes of a name cannot be decoded, so the real name
    // is lost and this one matches no file.
    const QString undecodable = file("sub/caf") + QChar::ReplacementCharacter + ".jpg";
    QString data;
    {
        const QString before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(file("sub")));
        // Built inside "sub", so the relative names resolve there. The window below is built in
        // the former folder and can find the files only if the string carries absolute paths.
        CLIPluginData second({"prog", "photo.png", "two::colons 100%3A.jpg", "missing.jpg",
                              "caf" + QString(QChar::ReplacementCharacter) + ".jpg"});
        data = second.getDataForMerging();
        ASSERT_TRUE(QDir::setCurrent(before));
    }

    CLIPluginData window({"prog"});
    QSignalSpy invalid(&window, &PluginData::invalidImages);
    // The window has to be started first; otherwise the merge below would be held instead of
    // announced.
    EXPECT_EQ(addedOnStart(window), QStringList());
    QSignalSpy added(&window, &PluginData::imagesAdded);
    window.mergeInstance(data);
    ASSERT_EQ(added.count(), 1);
    // Both lists keep the order of the second launch's arguments.
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList({relative, odd}));
    ASSERT_EQ(invalid.count(), 1);
    EXPECT_EQ(invalid.at(0).at(0).toStringList(), QStringList({file("sub/missing.jpg"), undecodable}));
}

// A name that reads like the editor option or the editor URL is a photo of the user's own when it
// follows "--" or names an existing file (a shell's "*.jpg" gives "--editorial.jpg" as it is): it
// opens, and nothing is written over it.
TEST_F(CLIBridge, NamesAfterTheEndOfOptionsOrOfExistingFilesAreFilesEvenWhenTheyReadLikeTheEditor)
{
    const QString option = writeImage(file("--editor=Capture One.jpg"));
    const QString prefixed = writeImage(file("--editorial.jpg"));
    // The slashes in this name are real folders: the file lies in "editor" inside a folder called
    // "varnel:", so the relative argument both reads as the URL and leads to a file.
    const QString url = writeImage(file("varnel:/editor/Apple Photos.jpg"));
    for (const bool optionsEnded : {true, false}) {
        SCOPED_TRACE(optionsEnded ? "after --" : "existing files");
        QStringList arguments{"prog", "--editor=Capture One.jpg", "--editorial.jpg", "varnel:/editor/Apple Photos.jpg"};
        // Position 1 is just behind the program name, so all three names follow the end of
        // options. In the other pass, only the files' existence tells them apart from options.
        if (optionsEnded)
            arguments.insert(1, "--");
        const QString before = QDir::currentPath();
        // The arguments are relative, so they name existing files only while the bridge is built
        // in this folder.
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        CLIPluginData bridge(arguments);
        ASSERT_TRUE(QDir::setCurrent(before));
        EXPECT_FALSE(bridge.isPluginMode());
        EXPECT_EQ(bridge.forcedEditor(), QString());
        EXPECT_EQ(bridge.getMergableInstanceKey(), QString());
        EXPECT_EQ(addedOnStart(bridge), QStringList({option, prefixed, url}));
    }
}

TEST_F(CLIBridge, UnopenableNamesOfTheCommandLineAreReportedOnceAtStart)
{
    // The missing image is given twice but reported once; the text file is left out of the report
    // because its suffix is not that of an image.
    CLIPluginData bridge({"prog", file("missing.jpg"), file("notes.txt"), file("missing.jpg")});
    QSignalSpy invalid(&bridge, &PluginData::invalidImages);
    EXPECT_EQ(addedOnStart(bridge), QStringList());
    ASSERT_EQ(invalid.count(), 1);
    EXPECT_EQ(invalid.at(0).at(0).toStringList(), QStringList{file("missing.jpg")});
    // An empty hand-over, as from a launch without files, must not repeat a report already made.
    bridge.mergeInstance(QString());
    EXPECT_EQ(invalid.count(), 1);
}

// A FIFO or a device under a photo's name (directly or through a link) is no photo: the window
// would wait on it for ever. Named on the command line or by a later launch it is reported; in a
// dropped folder it is passed over.
TEST_F(CLIBridge, FifosAndDevicesNamedLikePhotosAreReportedNotTaken)
{
    const QString photo = writeImage(file("in/a.jpg"));
    const QString fifo = file("in/pipe.jpg");
    // Opening a FIFO for reading blocks until a writer appears, and none does here, so a bridge
    // that tried to read it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkedFifo = file("in/pipe link.tif");
    const QString device = file("in/null.png");
    // The links have image suffixes of their own, so the type has to be checked on what a link
    // leads to, not on its name.
    ASSERT_TRUE(QFile::link(fifo, linkedFifo));
    ASSERT_TRUE(QFile::link("/dev/null", device));
    const QStringList others{fifo, linkedFifo, device};

    CLIPluginData launched(QStringList{"prog", photo} + others);
    QSignalSpy reported(&launched, &PluginData::invalidImages);
    EXPECT_EQ(addedOnStart(launched), QStringList{photo});
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(reported.at(0).at(0).toStringList(), others);

    CLIPluginData window({"prog"});
    // Started before the spies are attached, so the merge and the drop below are each announced at
    // once.
    window.start();
    QSignalSpy merged(&window, &PluginData::imagesAdded);
    QSignalSpy invalid(&window, &PluginData::invalidImages);
    // None of these names contains "::", so a plain join gives the form that a later launch hands
    // over.
    window.mergeInstance((QStringList{photo} + others).join("::"));
    ASSERT_EQ(merged.count(), 1);
    EXPECT_EQ(merged.at(0).at(0).toStringList(), QStringList{photo});
    ASSERT_EQ(invalid.count(), 1);
    EXPECT_EQ(invalid.at(0).at(0).toStringList(), others);

    // The drop has to be addressed to a window, as drops delivered to other objects are passed
    // over.
    QWindow target;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file("in"))});
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QSignalSpy dropped(&window, &PluginData::imagesAdded);
    window.eventFilter(&target, &drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), QStringList{photo});
}

// One file reached by other spellings (".", "..", a linked folder) is one image, within a launch and
// when a later launch hands it over again: every intake names it the same.
TEST_F(CLIBridge, OneFileUnderSeveralSpellingsIsOneImage)
{
    // canonicalFilePath resolves links and dots but gives an empty string for a missing file, so
    // the image is written first.
    const QString photo = QFileInfo(writeImage(file("w8/x.jpg"))).canonicalFilePath();
    ASSERT_TRUE(QFile::link(file("w8"), file("w8link")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(file("w8")));
    // Five spellings, relative and absolute, through dots and through the linked folder, must all
    // shrink to the canonical path.
    CLIPluginData bridge({"prog", "x.jpg", "./x.jpg", "../w8/x.jpg", "../w8link/x.jpg", file("w8link/./x.jpg")});
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_EQ(addedOnStart(bridge), QStringList{photo});

    QSignalSpy added(&bridge, &PluginData::imagesAdded);
    bridge.mergeInstance(file("w8link/x.jpg") + "::" + file("w8/../w8/x.jpg"));
    // The two spellings count as one within this hand-over, yet the file is announced again
    // although start() already gave it: repeats are dropped per hand-over, not against earlier
    // ones.
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList{photo});
}

// A later launch may hand over files before this window is ready. They must be kept quietly and
// come out with start(), or nobody would be listening for them.
TEST_F(CLIBridge, MergesWaitForStart)
{
    CLIPluginData bridge({"prog"});
    const QString a = writeImage(file("a.jpg"));
    QSignalSpy added(&bridge, &PluginData::imagesAdded);
    bridge.mergeInstance(a);
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(addedOnStart(bridge), QStringList{a});
}

// ---- open events and drops ----------------------------------------------------------------------

TEST_F(CLIBridge, OpenEventsForceTheEditorOrAddFiles)
{
    CLIPluginData bridge({"prog"});
    bridge.start();
    QSignalSpy mode(&bridge, &PluginData::isPluginModeChanged);
    QSignalSpy added(&bridge, &PluginData::imagesAdded);

    QFileOpenEvent url(QUrl("varnel:/editor/Apple%20Photos"));
    // Returning true means the event is consumed. Unlike the command line, an editor URL that
    // arrives this way turns plugin mode on although no file has been given.
    EXPECT_TRUE(bridge.eventFilter(nullptr, &url));
    EXPECT_EQ(bridge.getPluginDisplayName(), "Apple Photos");
    ASSERT_EQ(mode.count(), 1);
    EXPECT_TRUE(mode.at(0).at(0).toBool());

    QFileOpenEvent other(QUrl("varnel:/open"));
    // Consumed as well, but it adds no file, so the count of one further down belongs to the real
    // file alone.
    EXPECT_TRUE(bridge.eventFilter(nullptr, &other));
    EXPECT_EQ(added.count(), 0);

    const QString a = writeImage(file("a b.jpg"));
    QFileOpenEvent open(a);
    // Plugin mode is on by now, and files from open events are still accepted, whereas drops are
    // ignored in that mode.
    EXPECT_TRUE(bridge.eventFilter(nullptr, &open));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList{a});
}

TEST_F(CLIBridge, DroppedUrlsAreTakenLastFirstAndFoldersWhole)
{
    const QString a = writeImage(file("a.jpg"));
    const QString b = writeImage(file("b.jpg"));
    const QString nested = writeImage(file("folder/sub/n.png"));
    CLIPluginData bridge({"prog"});
    bridge.start();
    QSignalSpy added(&bridge, &PluginData::imagesAdded);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(file("folder"))});
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QWindow window;
    // False lets the event travel on to the window after its files are taken. The urls a, b,
    // folder come out as the folder's image, then b, then a, all in one signal.
    EXPECT_FALSE(bridge.eventFilter(&window, &drop));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList({nested, b, a}));
}

// One drop reaches the application's filter twice, first for the window, then for the item under
// it: it is taken once.
TEST_F(CLIBridge, ADropIsTakenOnceFromTheWindow)
{
    const QString a = writeImage(file("a.jpg"));
    CLIPluginData bridge({"prog"});
    bridge.start();
    QSignalSpy added(&bridge, &PluginData::imagesAdded);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a)});
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QWindow window;
    // A plain QObject stands for the item under the pointer; since it is no window, the filter
    // must pass over its copy of the drop.
    QObject item;
    EXPECT_FALSE(bridge.eventFilter(&window, &drop));
    EXPECT_FALSE(bridge.eventFilter(&item, &drop));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList{a});
}

TEST_F(CLIBridge, DroppedImageDataGoesToThePrivateFolderOnce)
{
    CLIPluginData bridge({"prog"});
    QMimeData mime;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    mime.setImageData(image);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QWindow window;
    // Both drops come before start(), so they are held and can be collected together. The same
    // picture dropped twice must yield a single file.
    bridge.eventFilter(&window, &drop);
    bridge.eventFilter(&window, &drop);
    const QStringList files = addedOnStart(bridge);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
    EXPECT_TRUE(QFile::exists(files.first()));
    // An exact match of the colour holds only if the picture was stored without loss.
    EXPECT_EQ(QImage(files.first()).pixelColor(3, 3), QColor(Qt::red));
}

TEST_F(CLIBridge, DropsAreIgnoredInEditorMode)
{
    // A named editor together with a file switches plugin mode on. The spy is attached after
    // start(), so a.jpg is not counted and a count of zero speaks for the drop alone.
    CLIPluginData bridge({"prog", writeImage(file("a.jpg")), "--editor=Capture One"});
    bridge.start();
    QSignalSpy added(&bridge, &PluginData::imagesAdded);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(writeImage(file("b.jpg")))});
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QWindow window;
    bridge.eventFilter(&window, &drop);
    EXPECT_EQ(added.count(), 0);
}

// ---- parent process -----------------------------------------------------------------------------

TEST(CLIProcessName, LongNamesComeFromTheExecutableNotTheCutCommandName)
{
    QTemporaryDir dir;
    // Linux cuts a command name to 15 characters, which would leave "P1.C1.PluginHos" of these 23.
    // The full name can be had only from the executable, so a real program is copied under it.
    const QString copy = dir.filePath("P1.C1.PluginHostProcess");
    ASSERT_TRUE(QFile::copy("/bin/sleep", copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = QFile::encodeName(copy);
    // The argument lets the copied sleep run for five seconds, long enough to be looked up.
    // posix_spawn takes pointers to non-const characters, hence the casts.
    char *argv[] = {const_cast<char *>(path.constData()), const_cast<char *>("5"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ), 0);
    EXPECT_EQ(LaunchRequest::processNameOf(pid), "P1.C1.PluginHostProcess");
    ::kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie until the test process
    // ends.
    waitpid(pid, nullptr, 0);
    // 2 to the power of 40 is 1099511627776, beyond any 32-bit process id, so no process can match
    // and the name must be empty.
    EXPECT_EQ(LaunchRequest::processNameOf(quint64(1) << 40), QString());
}

// ---- load and save ------------------------------------------------------------------------------

TEST_F(CLIBridge, OnlyTheNewestRequestIsDelivered)
{
    // The two sizes differ, so the fullSize of the answer also shows which image was delivered.
    const QString a = writeImage(file("a.png"), 40, 30);
    const QString b = writeImage(file("b.png"), 24, 12);
    CLIPluginData bridge({"prog", a, b});
    QSignalSpy loaded(&bridge, &PluginData::imageLoaded);
    QSignalSpy loading(&bridge, &PluginData::isLoadingChanged);
    bridge.loadImage(a, false);
    // Asked for while a is still pending, this request replaces it: a single imageLoaded signal
    // may follow, and it must name b.
    bridge.loadImage(b, true);
    EXPECT_TRUE(bridge.isLoading());
    ASSERT_TRUE(loaded.wait(20000));
    QTest::qWait(300); // a late answer for a would show up here
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toString(), b);
    const QVariantMap map = loaded.at(0).at(1).toMap();
    EXPECT_EQ(map.value("fullSize").toSize(), QSize(24, 12));
    EXPECT_FALSE(map.value("applyCameraProfile").toBool());
    EXPECT_FALSE(bridge.isLoading());
    EXPECT_EQ(loading.last().at(0).toBool(), false);
    // The size of a can be asked for even though its load was superseded.
    EXPECT_EQ(bridge.imageSize(a), QSize(40, 30));
    // Any name gets the same settings, holding just version 0.
    EXPECT_EQ(bridge.loadSettings("anything"), QVariantMap({{"version", 0}}));
}

TEST_F(CLIBridge, DamagedFileEndsTheLoadWithAnError)
{
    const QString bad = file("bad.jpg");
    QFile f(bad);
    f.open(QIODevice::WriteOnly);
    f.write("not an image at all");
    // Closing writes the buffered text to disk before the load reads it. The suffix is that of a
    // photo, so the failure has to come from the contents.
    f.close();
    CLIPluginData bridge({"prog"});
    QSignalSpy error(&bridge, &PluginData::loadingErrorChanged);
    bridge.loadImage(bad, false);
    // By the time the error is announced, the loading flag and the status text must already be
    // cleared, so a listener never sees a failed load as still running.
    ASSERT_TRUE(error.wait(20000));
    EXPECT_FALSE(bridge.loadingError().isEmpty());
    EXPECT_FALSE(bridge.isLoading());
    EXPECT_TRUE(bridge.loadingStatus().isEmpty());
}

// Makes a uniform 16-bit image with three equal channels, so value runs from 0 to 65535: 60000
// becomes about 233 in 8 bits. cv::Mat takes rows before columns, hence height first.
std::shared_ptr<ImageData> grayImage(int width, int height, int value)
{
    return std::make_shared<ImageData>(cv::Mat(height, width, CV_16UC3, cv::Scalar::all(value)));
}

TEST_F(CLIBridge, ResultIsWrittenOverTheHostFile)
{
    const QString host = writeImage(file("host.jpg"), 40, 30, 10);
    CLIPluginData bridge({"prog", host, "--editor=Capture One"});
    QSignalSpy saved(&bridge, &PluginData::imageSaved);
    // The first path names the host's photo, the second the file to write. Being equal, they ask
    // for an overwrite in place.
    bridge.saveImage(grayImage(40, 30, 60000), host, host, {}, {});
    ASSERT_TRUE(saved.wait(20000));
    EXPECT_EQ(saved.at(0).at(0).toString(), host);
    // The file started with red 10 and should now be near 233; the limit of 200 leaves room for
    // JPEG loss.
    EXPECT_GT(QImage(host).pixelColor(5, 5).red(), 200);
}

// A window closed while a save runs leaves the host's photo as it was, and no temporary beside it.
TEST_F(CLIBridge, ClosingDuringASaveLeavesTheHostsPhotoWhole)
{
    const QString host = writeImage(file("host.jpg"), 40, 30, 10);
    const QByteArray before = contents(host);
    const QDir folder(QFileInfo(host).path());
    {
        CLIPluginData bridge({"prog", host, "--editor=Capture One"});
        // The large image makes the save last long enough for the bridge to be destroyed in the
        // middle of it.
        bridge.saveImage(grayImage(4000, 3000, 60000), host, host, {}, {});
        // Closed once the save has begun writing its temporary.
        ASSERT_TRUE(QTest::qWaitFor([&] { return folder.entryList(QDir::Files | QDir::Hidden).size() > 1; }, 20000));
    }
    QTest::qWait(3000); // time a save left running would take to finish
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"host.jpg"});
    EXPECT_EQ(contents(host), before);
}

TEST_F(CLIBridge, RawResultGoesToADngBesideIt)
{
    const QString raw = file("RAW_KODAK_DC50.KDC");
    // Works on a copy, so the shared test data is not touched.
    ASSERT_TRUE(QFile::copy(VARNEL_TESTDATA_DIR "/raw/RAW_KODAK_DC50.KDC", raw));
    CLIPluginData bridge({"prog", raw});
    // The suffix is asked from the application itself, which gives "dng" for a KDC under
    // "preserve"; the check below pins that down.
    const QString dng = file("RAW_KODAK_DC50.") + VImageUtils::getExportExtension("KDC", "preserve");
    QSignalSpy saved(&bridge, &PluginData::imageSaved);
    QSignalSpy failed(&bridge, &PluginData::imageSavingError);
    bridge.saveImage(grayImage(64, 48, 30000), raw, dng, {}, {});
    // If no save is reported in time, the text of the saving error, where there is one, goes into
    // the failure message.
    ASSERT_TRUE(saved.wait(30000)) << (failed.isEmpty() ? "" : failed.at(0).at(1).toString().toStdString());
    EXPECT_EQ(saved.at(0).at(0).toString(), dng);
    EXPECT_TRUE(dng.endsWith(".dng"));
    EXPECT_TRUE(QFile::exists(dng));
    EXPECT_TRUE(QFile::exists(raw));
}

// A DNG whose name another program took meanwhile is saved under the next free name, reported
// with the name asked for; the other program's file stays.
TEST_F(CLIBridge, SaveUnderATakenNameIsReportedWithTheNameAskedFor)
{
    const QString raw = file("photo.KDC");
    ASSERT_TRUE(QFile::copy(VARNEL_TESTDATA_DIR "/raw/RAW_KODAK_DC50.KDC", raw));
    const QString dng = file("photo.dng");
    QFile taken(dng);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly) && taken.write("someone else's file") > 0);
    taken.close();
    CLIPluginData bridge({"prog", raw});
    QSignalSpy saved(&bridge, &PluginData::imageSaved);
    // With overwrite off, the writer has to step aside from the existing photo.dng to photo-1.dng.
    // The signal carries the name used first and the name asked for second, so a caller can match
    // the answer to its request.
    bridge.saveImage(grayImage(40, 30, 60000), raw, dng, {}, {{"overwrite", false}});
    ASSERT_TRUE(saved.wait(20000));
    ASSERT_EQ(saved.at(0).size(), 2);
    EXPECT_EQ(saved.at(0).at(0).toString(), file("photo-1.dng"));
    EXPECT_EQ(saved.at(0).at(1).toString(), dng);
    EXPECT_EQ(contents(dng), "someone else's file");
}

// The temporary JPEG handed to the writer is the save's own file: it is written however the
// queue asked about existing files.
TEST_F(CLIBridge, ApplePhotosWriteBackReplacesTheHandedOverFile)
{
    for (const bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite ? "overwriting" : "keeping existing files");
        // Written anew in each pass: the pass before left a bright image, which would satisfy the
        // check even if nothing were saved.
        const QString host = writeImage(file("Apple Photos Image.jpg"), 40, 30, 10);
        const QString output = file("Apple Photos Image.jpg");
        CLIPluginData bridge({"prog", host, "varnel:/editor/Apple%20Photos"});
        QSignalSpy saved(&bridge, &PluginData::imageSaved);
        bridge.saveImage(grayImage(40, 30, 60000), host, output, {}, {{"overwrite", overwrite}});
        ASSERT_TRUE(saved.wait(20000));
        EXPECT_EQ(saved.at(0).at(0).toString(), host);
        EXPECT_GT(QImage(host).pixelColor(5, 5).red(), 200);
        // No temporary JPEG is left behind.
        QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/varnel-lumvex");
        EXPECT_TRUE(runtime.entryList({"*.jpeg"}, QDir::Files).isEmpty());
    }
}

// A DNG goes back in place, under the name the queue asked for, whatever the case of its suffix.
TEST_F(CLIBridge, ApplePhotosWriteBackIsReportedUnderTheNameAskedFor)
{
    const QString host = file("Apple Photos Image.DNG");
    QFile original(host);
    // Plain text will do as the original, since the test looks only at the name that is reported.
    ASSERT_TRUE(original.open(QIODevice::WriteOnly) && original.write("the original") > 0);
    original.close();
    CLIPluginData bridge({"prog", host, "varnel:/editor/Apple%20Photos"});
    QSignalSpy saved(&bridge, &PluginData::imageSaved);
    bridge.saveImage(grayImage(40, 30, 60000), host, host, {}, {});
    ASSERT_TRUE(saved.wait(20000));
    EXPECT_EQ(saved.at(0).at(0).toString(), host);
}

TEST_F(CLIBridge, OverlappingApplePhotosSavesEachReplaceTheirOwnOriginal)
{
    // Both files are called Image.jpg, so temporaries named after the file alone would overwrite
    // one another.
    const QString a = writeImage(file("a/Image.jpg"), 40, 30, 10);
    const QString b = writeImage(file("b/Image.jpg"), 40, 30, 10);
    CLIPluginData bridge({"prog", a, b, "varnel:/editor/Apple%20Photos"});
    QSignalSpy saved(&bridge, &PluginData::imageSaved);
    bridge.saveImage(grayImage(40, 30, 60000), a, a, {}, {});
    bridge.saveImage(grayImage(40, 30, 30000), b, b, {}, {});
    // One wait may cover both signals or just one, so the count decides. The order of arrival is
    // left open, which is why the paths are compared as sets.
    while (saved.count() < 2)
        ASSERT_TRUE(saved.wait(20000));
    EXPECT_EQ(QSet<QString>({saved.at(0).at(0).toString(), saved.at(1).at(0).toString()}), QSet<QString>({a, b}));
    EXPECT_GT(QImage(a).pixelColor(5, 5).red(), 200);
    // 30000 * 255 / 65535 is 116, while the other image comes out near 233. Results swapped
    // between the two originals would fail here.
    EXPECT_NEAR(QImage(b).pixelColor(5, 5).red(), 30000 * 255 / 65535, 10);
}

TEST_F(CLIBridge, ApplePhotosWriteBackFailureKeepsTheOriginal)
{
    const QString host = writeImage(file("locked/Photo.jpg"), 40, 30, 10);
    const QByteArray before = [&] { QFile f(host); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    CLIPluginData bridge({"prog", host, "varnel:/editor/Apple%20Photos"});
    QSignalSpy failed(&bridge, &PluginData::imageSavingError);
    // The folder goes away under the save: the copy back cannot be made.
    const QString gone = file("gone/Photo.jpg");
    // The folder of the host path is never created, while the output path names a photo that
    // exists. The error must carry the host path, and the existing photo must keep its bytes.
    bridge.saveImage(grayImage(40, 30, 60000), gone, host, {}, {});
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_EQ(failed.at(0).at(0).toString(), gone);
    EXPECT_EQ(failed.at(0).at(1).toString(), "Failed to save back to Apple Photos");
    QFile f(host);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

// Cancel Processing stops a save that has not finished: it answers an error under the host's photo
// and leaves that photo as it was, while the save before it goes back; an Apple Photos save reports
// its progress under the host's photo too, not under its temporary target.
class CLICanceledSave : public CLIBridge, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(CLICanceledSave, LeavesTheHostsPhotoAndIsReportedUnderItsPath)
{
    const QString first = writeImage(file("first.jpg"), 40, 30, 10);
    const QString second = writeImage(file("second.jpg"), 40, 30, 10);
    const QByteArray before = contents(second);
    CLIPluginData bridge({"prog", first, second, GetParam()});
    QSignalSpy saved(&bridge, &PluginData::imageSaved);
    QSignalSpy failed(&bridge, &PluginData::imageSavingError);
    QSignalSpy progress(&bridge, &PluginData::imageSavingProgress);
    // The writer takes one save at a time: the second still waits behind the large first.
    bridge.saveImage(grayImage(3000, 2000, 60000), first, first, {}, {});
    bridge.saveImage(grayImage(40, 30, 60000), second, second, {}, {});
    // Named by the host's path, which picks out the second save and leaves the first to finish.
    bridge.cancelSave(second);
    // Waits for two answers of either kind, so a wrong outcome shows up in the counts below
    // instead of as a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() + failed.count() >= 2; }, 30000));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), first);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), second);
    EXPECT_EQ(contents(second), before);
    ASSERT_FALSE(progress.isEmpty());
    // The canceled save must report no progress at all, so every call has to name the first photo.
    for (const auto &call : progress)
        EXPECT_EQ(call.at(0).toString(), first) << call.at(0).toString().toStdString();
}

// The names follow the position of the values: index 0 is the editor option, the other the Apple
// Photos URL. Reordering the values would swap the names.
INSTANTIATE_TEST_SUITE_P(Editors, CLICanceledSave,
                         ::testing::Values("--editor=Capture One", "varnel:/editor/Apple%20Photos"),
                         [](const auto &info) { return info.index == 0 ? "Editor" : "ApplePhotos"; });

} // namespace
