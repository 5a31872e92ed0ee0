/*
 * Checks OSUtils against a real Qt application: screen metrics, saved window geometry, file
 * identity, opening folders, system facts and the list of AI processors. Window tests share a
 * fixture that shows a window before creating OSUtils. Folder tests route file URLs to a recorder,
 * so no desktop program starts. The geometry cases count on the offscreen platform's 800x800
 * screen. Several tests change process-wide state, such as the URL handler, the session bus
 * variable or the engine's device list.
 */
#include <pixkit/osutils.h>

#include <neuralcore/systeminfo.h>

#include <gtest/gtest.h>

#include "qtprinters.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>

#include <unistd.h>

// Takes the URLs that would open in the desktop's default application.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder()
    {
        // The handler is process-wide and found by slot name, so "open" must stay a slot of this
        // class.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    // Qt would otherwise keep calling into a destroyed object.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

namespace {

QScreen *screen()
{
    return QGuiApplication::primaryScreen();
}

TEST(Construction, WithoutWindowUsesThePrimaryScreen)
{
    // Without this the fallback wouldn't be tested: a window left over from another test would be
    // picked up instead.
    ASSERT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, "Top level window is null, using default device pixel ratio");
    QTest::ignoreMessage(QtWarningMsg, "Falling back to primary screen dimensions for max width and height");
    OSUtils utils;
    EXPECT_EQ(utils.devicePixelRatio(), screen()->devicePixelRatio());
    EXPECT_EQ(utils.maxWidth(), screen()->availableSize().width());
    EXPECT_EQ(utils.maxHeight(), screen()->availableSize().height());
    // With no window to ask, the geometry is a null rectangle rather than that of the screen.
    EXPECT_EQ(utils.geometry(), QRect());
    EXPECT_TRUE(utils.geometry().isNull());
}

constexpr QRect kStartGeometry(20, 30, 200, 100);

// A frameless main window, as the application's, on the offscreen screen.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWindow>();
        window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setGeometry(kStartGeometry);
        window->show();
        // Created after the window is shown, since OSUtils looks for its top-level window when it
        // is constructed.
        utils = std::make_unique<OSUtils>();
    }

    // Declared before utils, so it is destroyed after it and OSUtils doesn't outlive the window it
    // follows.
    std::unique_ptr<QWindow> window;
    std::unique_ptr<OSUtils> utils;
};

TEST_F(MainWindow, FollowsTheWindowsScreen)
{
    EXPECT_EQ(utils->maxWidth(), screen()->availableSize().width());
    EXPECT_EQ(utils->devicePixelRatio(), screen()->devicePixelRatio());

    QSignalSpy ratio(utils.get(), &OSUtils::devicePixelRatioChanged);
    QSignalSpy width(utils.get(), &OSUtils::maxWidthChanged);
    QSignalSpy height(utils.get(), &OSUtils::maxHeightChanged);

    // The same screen again: sizes are announced, the unchanged ratio is not.
    emit window->screenChanged(screen());
    EXPECT_EQ(ratio.count(), 0);
    EXPECT_EQ(width.count(), 1);
    EXPECT_EQ(height.count(), 1);

    // A ratio the screen doesn't have. Setting it signals once and repeating it doesn't; the next
    // screen change then goes back to the real ratio, which makes the second signal.
    utils->setDevicePixelRatio(3.0);
    EXPECT_EQ(ratio.count(), 1);
    utils->setDevicePixelRatio(3.0);
    EXPECT_EQ(ratio.count(), 1);
    emit window->screenChanged(screen());
    EXPECT_EQ(ratio.count(), 2);
    EXPECT_EQ(utils->devicePixelRatio(), screen()->devicePixelRatio());

    QTest::ignoreMessage(QtCriticalMsg, "Screen changed to null pointer");
    emit window->screenChanged(nullptr);
    // Still 2, one for each of the two real screen changes: a null screen is reported but
    // announces nothing and keeps the old sizes.
    EXPECT_EQ(width.count(), 2);
    EXPECT_EQ(utils->maxWidth(), screen()->availableSize().width());
}

// A saved rectangle, the window's minimum size and where the window must end up. For rejected
// rectangles the expected result is the start geometry, together with the warning text.
struct GeometryCase
{
    const char *name;
    QRect saved;
    QRect restored;
    const char *warning; // nullptr when none
    QSize minimum = QSize(0, 0);
};

// Found by GoogleTest through argument lookup, so a failure shows the case name instead of raw
// bytes.
void PrintTo(const GeometryCase &c, std::ostream *os)
{
    *os << c.name;
}

// On the offscreen platform's 800x800 screen.
const GeometryCase kGeometryCases[] = {
    {"on_screen", QRect(40, 50, 300, 200), QRect(40, 50, 300, 200), nullptr},
    {"corner_off_centre_on", QRect(-100, -80, 400, 300), QRect(0, 0, 400, 300), nullptr},
    {"wider_screen_off_to_the_left", QRect(-2000, 100, 5000, 400), QRect(0, 100, 800, 400), nullptr},
    {"title_bar_above_the_screen", QRect(100, -100, 400, 500), QRect(100, 0, 400, 500), nullptr},
    {"past_the_bottom_right", QRect(600, 500, 400, 300), QRect(400, 500, 400, 300), nullptr},
    {"larger_than_the_screen", QRect(-50, -50, 1200, 900), QRect(0, 0, 800, 800), nullptr},
    {"below_the_minimum", QRect(100, 100, 300, 200), QRect(100, 100, 400, 300), nullptr, QSize(400, 300)},
    {"below_the_minimum_at_the_edge", QRect(600, 650, 300, 200), QRect(400, 500, 400, 300), nullptr,
     QSize(400, 300)},
    {"minimum_larger_than_the_screen", QRect(10, 10, 300, 200), QRect(0, 10, 800, 720), nullptr,
     QSize(1280, 720)},
    {"unplugged_display", QRect(5000, 5000, 300, 200), kStartGeometry,
     "Geometry out of bounds, not setting window position"},
    {"settings_initial_value", QRect(), kStartGeometry, "Window geometry empty, not setting window position"},
    {"zero_size", QRect(10, 10, 0, 0), kStartGeometry, "Window geometry empty, not setting window position"},
};

class RestoreGeometry : public MainWindow, public ::testing::WithParamInterface<GeometryCase> {};

// The size is settled before the position. "below_the_minimum_at_the_edge" grows from 300x200 to
// 400x300, then moves from (600, 650) to (400, 500), because 400 + 400 and 500 + 300 both reach
// 800. The screen beats the minimum: 1280x720 becomes 800x720. A rectangle entirely off the screen
// is refused, not moved.
TEST_P(RestoreGeometry, LandsWholeOnTheScreenOrNotAtAll)
{
    const GeometryCase &c = GetParam();
    // The expected numbers hold just for this screen, so another platform stops here instead of
    // failing case by case.
    ASSERT_EQ(screen()->availableGeometry(), QRect(0, 0, 800, 800));
    ASSERT_EQ(utils->geometry(), kStartGeometry);
    // Must be set before the restore, which takes the minimum into account.
    window->setMinimumSize(c.minimum);
    if (c.warning)
        QTest::ignoreMessage(QtWarningMsg, c.warning);
    utils->setGeometry(c.saved);
    EXPECT_EQ(utils->geometry(), c.restored);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreGeometry, ::testing::ValuesIn(kGeometryCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindow, SavedGeometryRestoresTheWindow)
{
    const QRect saved = utils->geometry();
    // Moves the window away first; otherwise a restore that did nothing would pass.
    window->setGeometry(QRect(0, 0, 50, 50));
    utils->setGeometry(saved);
    EXPECT_EQ(window->geometry(), saved);
}

TEST(FileExists, TakesPathsAndUrlTextAsPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The space checks that the name is used as it is, without URL encoding.
    const QString file = dir.filePath("a b.jpg");
    QFile touch(file);
    ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    touch.close();
    OSUtils utils;
    EXPECT_TRUE(utils.fileExists(file));
    // Folders count as existing too, while an empty path does not.
    EXPECT_TRUE(utils.fileExists(dir.path()));
    EXPECT_FALSE(utils.fileExists(QString()));
    EXPECT_FALSE(utils.fileExists(dir.filePath("missing.jpg")));
    // QML hands a plain path to a URL parameter as a URL without scheme.
    EXPECT_TRUE(utils.fileExists(QUrl(file)));
    EXPECT_FALSE(utils.fileExists(QUrl::fromLocalFile(file))) << "the scheme is part of the text";
}

// An identity is the folder with its links resolved plus the file's own name. The file need not
// exist: a.jpg is never created here.
TEST(FileIdentity, ResolvesTheFolderAndKeepsTheName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may itself be reached through a link, which would make the expected
    // paths differ.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkdir("real"));
    ASSERT_TRUE(QFile::link("real", root + "/link"));
    ASSERT_TRUE(QFile::link("a.jpg", root + "/real/b.jpg"));
    const QString file = root + "/real/a.jpg";

    EXPECT_EQ(OSUtils::fileIdentity(root + "/link/a.jpg"), file);
    EXPECT_EQ(OSUtils::fileIdentity(root + "/link/../real/./a.jpg"), file);
    EXPECT_EQ(OSUtils::fileIdentity(root + "/real/b.jpg"), root + "/real/b.jpg") << "a link's own name is kept";
    EXPECT_EQ(OSUtils::fileIdentity(root + "/gone/../gone/a.jpg"), root + "/gone/a.jpg")
        << "a missing folder is cleaned, not resolved";
}

// A folder ignores case when an entry's case-swapped name is the same file. A hard link under
// that name stands in for a case-folding file system.
TEST(IgnoresCase, LooksUpAnEntryUnderItsCaseSwappedName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto touch = [&](const QString &name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // Has no letters, so swapping case changes nothing and this entry can't tell anything about
    // the folder.
    touch("123");
    touch("IMG.jpg");
    // Begins with "img.JPG", the swapped name of the entry above, but is a different file and must
    // not count as a match.
    touch("img.JPG.other");
    // On a folder that really ignores case the first expectations can't hold and the links below
    // couldn't be made.
    if (QFileInfo::exists(dir.filePath("img.JPG")))
        GTEST_SKIP() << "the temporary folder ignores case";
    EXPECT_FALSE(OSUtils::ignoresCase(dir.filePath("img.jpg")));
    EXPECT_FALSE(OSUtils::ignoresCase(dir.filePath("missing/img.jpg"))) << "a missing folder tells nothing";

    // Both entries with letters get a swapped twin, so the answer doesn't depend on which one the
    // listing returns first.
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("IMG.jpg")).constData(),
                     QFile::encodeName(dir.filePath("img.JPG")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("img.JPG.other")).constData(),
                     QFile::encodeName(dir.filePath("IMG.jpg.OTHER")).constData()), 0);
    EXPECT_TRUE(OSUtils::ignoresCase(dir.filePath("a.jpg")));
}

// A folder with one file, and a recorder that stands in for the file manager.
class Folders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("photo.jpg");
        QFile touch(file);
        ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
        // No session bus: revealing falls back to opening the folder.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    QTemporaryDir dir;
    QString file;
    UrlRecorder recorder;
    OSUtils utils;
};

// A file opens the folder that holds it, and a folder opens itself, so both calls record the same
// URL.
TEST_F(Folders, RevealWithoutFileManagerOpensTheFolder)
{
    utils.showFileInGraphicalShell(file);
    utils.showFileInGraphicalShell(QUrl(dir.path()));
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dir.path())}));
}

TEST_F(Folders, OpenFolderOpensOnlyFolders)
{
    utils.openFolder(QUrl(dir.path()));
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Not a directory, not opening:  \".*photo.jpg\"$"));
    utils.openFolder(QUrl(file));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not a directory, not opening: "));
    utils.openFolder(QUrl(dir.filePath("missing")));
    // Still the one from the first call: neither the file nor the missing folder was passed on.
    EXPECT_EQ(recorder.opened.size(), 1);
}

// The folder's name reaches the file manager exactly, whether it comes as a path or a file URL.
class FolderNames : public Folders, public ::testing::WithParamInterface<const char *> {};

// The names hold characters that URL parsing would change: "%41" decodes to "A", "#" starts a
// fragment and "?" a query. The recorded URLs must equal ones built from the local path.
TEST_P(FolderNames, OpenFolderKeepsTheName)
{
    const QString folder = dir.filePath(QString::fromUtf8(GetParam()));
    ASSERT_TRUE(QDir().mkpath(folder));
    utils.openFolder(folder);
    utils.openFolder(QUrl::fromLocalFile(folder));
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
}

INSTANTIATE_TEST_SUITE_P(Names, FolderNames,
                         ::testing::Values("logs%41x", "logs#1", "logs?x", "my logs"));

TEST(TempDir, IsTheCreatedAppDataFolder)
{
    // value(0) gives an empty string when the list is empty, which the assertion below catches
    // before anything is removed.
    const QString expected =
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    ASSERT_FALSE(expected.isEmpty());
    // Removes the folder so that the first call has to create it; the second call then finds it in
    // place.
    QDir(expected).removeRecursively();
    const QString first = OSUtils::getTempDir();
    EXPECT_EQ(first, expected);
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_EQ(OSUtils::getTempDir(), first);
}

TEST(SystemFacts, UuidAndVersionTexts)
{
    OSUtils utils;
    const QString uuid = utils.generateUuid();
    // Plain lowercase form, without the braces that QUuid adds by default.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(uuid)
                    .hasMatch())
        << uuid.toStdString();
    EXPECT_NE(utils.generateUuid(), uuid);
    EXPECT_FALSE(utils.operatingSystemVersion().isEmpty());
    // QOperatingSystemVersion gives -1 for parts it doesn't know, and those must not end up in the
    // text.
    EXPECT_FALSE(utils.operatingSystemVersion().contains("-1"));
    EXPECT_EQ(utils.getMonitorColorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(Processors, ListTheEnginesDevicesAfterAutoAndCpu)
{
    OSUtils utils;
    // First use creates the engine's instance, which lists at least its default device.
    neuralutil::SystemInfo::__pSystemInfo = nullptr;
    const QStringList processors = utils.getAIProcessors();
    ASSERT_NE(neuralutil::SystemInfo::__pSystemInfo, nullptr);
    EXPECT_TRUE(neuralutil::SystemInfo::__pSystemInfo->allowLegacy);
    // "Auto", "CPU" and at least one engine device.
    ASSERT_GE(processors.size(), 3);
    EXPECT_EQ(processors.mid(0, 2), (QStringList{"Auto", "CPU"}));
    EXPECT_EQ(processors.mid(2), utils.gpuList());

    // The engine's list is read as it is: same names twice, in order.
    neuralutil::SystemInfo *info = neuralutil::SystemInfo::__pSystemInfo;
    neuralutil::DeviceInfo a;
    a.name = "Radeon Pro 5500M";
    neuralutil::DeviceInfo b;
    b.name = "Grafikkarte \xc3\xa4";
    // Changes the engine's shared instance, not a copy, which is how utils sees it. The count
    // below is 2 fixed entries plus these 3.
    info->gpus = {a, a, b};
    EXPECT_EQ(utils.gpuList(),
              (QStringList{"Radeon Pro 5500M", "Radeon Pro 5500M", QString::fromUtf8("Grafikkarte ä")}));
    EXPECT_EQ(utils.getAIProcessors().size(), 5);
}

} // namespace

#include "osutils_test.moc"
