// The real executable on a private X server: the window it shows without an image and with a photo,
// and a second launch that hands its photo to the running window. The window is found by its title
// and read back from the screen.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <varnel/version.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "pseudoterminal.h"

namespace {

const QString kAppTitle = QStringLiteral("Varnel Lumvex " VARNEL_VERSION);

// The titles of the X server's top-level windows.
QStringList windowTitles()
{
    QStringList titles;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(xcb_connect(nullptr, nullptr),
                                                                              xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return titles;
    xcb_connection_t *c = connection.get();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QByteArray utf8 = "UTF8_STRING";
    const QByteArray netName = "_NET_WM_NAME";
    xcb_intern_atom_reply_t *utf8Atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, utf8.size(), utf8), nullptr);
    xcb_intern_atom_reply_t *nameAtom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, netName.size(), netName), nullptr);
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (utf8Atom && nameAtom && tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], nameAtom->atom, utf8Atom->atom, 0, 1024), nullptr);
            if (property && xcb_get_property_value_length(property) > 0)
                titles << QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(property)),
                                            xcb_get_property_value_length(property));
            free(property);
        }
    }
    free(tree);
    free(nameAtom);
    free(utf8Atom);
    return titles;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Moves the pointer to `point` of the screen, then presses and releases mouse button `button`
// `times` times, as a user would: 1 is the left button, 5 a turn of the wheel towards the user.
void pressButton(QPoint point, uint8_t button, int times = 1)
{
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(xcb_connect(nullptr, nullptr),
                                                                              xcb_disconnect);
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(point.x()), int16_t(point.y()), 0);
    for (int i = 0; i < times; ++i) {
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // A round trip: the server has taken the events when it answers.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void click(QPoint point)
{
    pressButton(point, 1);
}

// Number of pixels of `area` brighter than `level` in every channel.
int brightPixels(const QImage &image, const QRect &area, int level)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qRed(pixel) > level && qGreen(pixel) > level && qBlue(pixel) > level ? 1 : 0;
        }
    return count;
}

// The theme's primary colour, which fills the main buttons.
const QRgb kPrimary = qRgb(0x60, 0x6b, 0xff);

// Number of pixels of `area` that have exactly `color`.
int countOf(const QImage &image, const QRect &area, QRgb color)
{
    int matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            matching += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff) ? 1 : 0;
    return matching;
}

// The middle of the widest horizontal run of `color` in `area`: the centre of a filled button.
QPoint centreOfWidestRun(const QImage &image, const QRect &area, QRgb color)
{
    int widest = 0;
    int firstRow = -1;
    int lastRow = -1;
    int middle = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        for (int x = area.left(); x <= area.right() + 1; ++x) {
            if (x <= area.right() && (image.pixel(x, y) & 0xffffff) == (color & 0xffffff)) {
                ++run;
                continue;
            }
            if (run > widest) {
                widest = run;
                firstRow = lastRow = y;
                middle = x - run / 2;
            } else if (run == widest && run > 0 && y == lastRow + 1) {
                lastRow = y;
            }
            run = 0;
        }
    }
    return {middle, (firstRow + lastRow) / 2};
}

// Mean absolute difference of the colour channels of two images of the same size.
double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

int distinctColours(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y) & 0xffffff);
    return colours.size();
}

class RealWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The launches share this test's run-time folder (instance election) and settings.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = home.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(name), path);
        }
        // The pointer rests below the windows, so no control shows its hovered face.
        pressButton(QPoint(640, 1010), 1, 0);
    }

    void TearDown() override
    {
        for (QProcess *process : {&first, &second}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(30000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    void start(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(LUMVEX_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    bool waitForTitle(const QString &title)
    {
        return waitFor([&] { return windowTitles().contains(title); });
    }

    // Reads `process`'s output into `log` until it holds `line`.
    static bool waitForLine(QProcess &process, QString &log, const QString &line)
    {
        return waitFor([&] {
            process.waitForReadyRead(100);
            log += QString::fromUtf8(process.readAll());
            return log.contains(line);
        });
    }

    // A copy of a test photograph in this test's folder, which the application may write over.
    QString photoCopy(const QString &name)
    {
        const QString photo = QDir(home.path()).filePath(name);
        EXPECT_TRUE(QFile::copy(QStringLiteral(VARNEL_TESTDATA_DIR "/photos/") + name, photo));
        QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner);
        return photo;
    }

    // The screen once it shows what `shown` looks for: frames follow the title and the reads, so
    // the screen is read again until then (or the deadline).
    QImage grabWhen(const std::function<bool(const QImage &)> &shown)
    {
        QImage image;
        waitFor([&] {
            image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return !image.isNull() && shown(image);
        });
        return image;
    }

    // Without a stored frame the window fits the 1280x1024 screen: four fifths of its height, no
    // narrower than its minimum, at the screen's top left.
    static QRect windowArea() { return QRect(0, 0, 1280, 819); }
    // The editing pane's preview and right column in that window.
    static QRect previewArea() { return QRect(0, 40, 960, windowArea().height() - 100); }
    static QRect rightColumnArea() { return QRect(985, 40, 295, windowArea().height() - 40); }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
    QProcess second;
};

// Without a window manager nothing gives the window its size but the window itself: the screen
// shows its title bar with the title and the welcome screen below it.
TEST_F(RealWindow, APlainLaunchShowsTheWelcomeScreen)
{
    start(first, {});
    ASSERT_TRUE(waitForTitle(kAppTitle)) << windowTitles().join(", ").toStdString();
    // The welcome screen's "Browse Images..." button.
    const QImage screen = grabWhen([](const QImage &image) { return countOf(image, windowArea(), kPrimary) > 5000; });
    EXPECT_GT(countOf(screen, windowArea(), kPrimary), 5000);
    const QRect titleBar(0, 0, windowArea().width(), 30);
    EXPECT_GT(brightPixels(screen, titleBar, 160), 100);
    const int bottom = windowArea().bottom();
    EXPECT_EQ(brightPixels(screen, QRect(0, bottom - 4, 1280, 5), 0), 5 * 1280) << "the window is smaller than the screen fits";
    EXPECT_EQ(brightPixels(screen, QRect(0, bottom + 1, 1280, 1023 - bottom), 0), 0) << "the window is larger than the screen fits";
}

TEST_F(RealWindow, APhotoOpensAndASecondLaunchHandsItsPhotoToTheFirstWindow)
{
    const QString rocket = QStringLiteral(VARNEL_TESTDATA_DIR "/photos/rocket.jpg");
    const QString coffee = QStringLiteral(VARNEL_TESTDATA_DIR "/photos/coffee.png");
    start(first, {"--log", rocket});
    ASSERT_TRUE(waitForTitle("rocket.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();
    // The preview shows the photo (a photograph has far more colours than the interface) and the
    // right panel its save button.
    const QRect preview = previewArea();
    const QRect rightColumn = rightColumnArea();
    const QImage screen = grabWhen([&](const QImage &image) { return distinctColours(image, preview) > 2000; });
    EXPECT_GT(distinctColours(screen, preview), 2000);
    EXPECT_GT(countOf(screen, rightColumn, kPrimary), 3000);

    start(second, {coffee});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    // The first window opens it (whether it becomes current depends on how soon it follows the
    // first photo); no second window appears.
    QString firstLog;
    const QString handedOver = QStringLiteral("Images handed over: [\"%1\"] merging instance: true").arg(coffee);
    EXPECT_TRUE(waitFor([&] {
        first.waitForReadyRead(100);
        firstLog += QString::fromUtf8(first.readAll());
        return firstLog.contains(handedOver);
    })) << firstLog.toStdString();
    EXPECT_EQ(windowTitles().filter(kAppTitle).size(), 1) << windowTitles().join(", ").toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A photo handed over by a host (a launch without a terminal) is edited for the external editor:
// its save button opens the export dialog, which writes the enhanced photo back over the file and
// closes the window.
TEST_F(RealWindow, SavingThroughTheExportDialogWritesTheEnhancedPhoto)
{
    const QString original = QStringLiteral(VARNEL_TESTDATA_DIR "/photos/rocket.jpg");
    const QString photo = photoCopy(QStringLiteral("rocket.jpg"));
    start(first, {"--log", photo});
    ASSERT_TRUE(waitForTitle("rocket.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();

    const QRect preview = previewArea();
    const QRect rightColumn = rightColumnArea();
    const QImage editing = grabWhen([&](const QImage &image) {
        return distinctColours(image, preview) > 2000 && countOf(image, rightColumn, kPrimary) > 3000;
    });
    click(centreOfWidestRun(editing, rightColumn, kPrimary));
    QString log;
    EXPECT_TRUE(waitForLine(first, log, QStringLiteral("Save started from plugin"))) << log.toStdString();
    // Every image went back: the window closes and the application ends.
    ASSERT_TRUE(first.waitForFinished(120000)) << log.toStdString();
    log += QString::fromUtf8(first.readAll());
    EXPECT_EQ(first.exitCode(), 0) << log.toStdString();

    // A JPEG again, enlarged by the Enhance model Autopilot chose for so small a photo, and still
    // the same photograph.
    QImageReader reader(photo);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage saved = reader.read().convertToFormat(QImage::Format_RGB32);
    const QImage before = QImage(original).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull()) << reader.errorString().toStdString();
    const int factor = saved.width() / before.width();
    EXPECT_GT(factor, 1);
    EXPECT_EQ(saved.size(), before.size() * factor);
    const QImage reduced = saved.scaled(before.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(reduced, before), 4.0);
    EXPECT_GT(meanDifference(reduced, before), 0.0);
}

} // namespace

namespace {

// A photo opened from a shell (standard input a terminal) is the user's own: Save opens the export
// dialog to write a new file and leaves the original as it was.
TEST_F(RealWindow, APhotoOpenedFromATerminalIsNotWrittenOver)
{
    const QString photo = photoCopy(QStringLiteral("rocket.jpg"));
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isValid());
    first.setStandardInputFile(terminal.path());
    start(first, {"--log", photo});
    ASSERT_TRUE(waitForTitle("rocket.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();
    const QImage editing = grabWhen([&](const QImage &image) {
        return distinctColours(image, previewArea()) > 2000 && countOf(image, rightColumnArea(), kPrimary) > 3000;
    });
    click(centreOfWidestRun(editing, rightColumnArea(), kPrimary));
    QString log;
    EXPECT_TRUE(waitForLine(first, log, QStringLiteral("Export dialog shown, plug-in mode: false"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Started from a terminal"))) << log.toStdString();

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before) << "the original was written over";
}

// At the minimum size (a stored frame, which wins over the start size) the right panel's sections
// do not fit: the wheel scrolls them up to the Upscale box at their end.
TEST_F(RealWindow, TheRightPanelScrollsAtTheMinimumSize)
{
    QSettings stored(home.filePath(QStringLiteral("XDG_CONFIG_HOME/Varnel Labs LLC/Varnel Lumvex.conf")),
                     QSettings::IniFormat);
    stored.setValue(QStringLiteral("windowGeometry"), QRect(0, 0, 1280, 720));
    stored.sync();
    start(first, {"--log", photoCopy(QStringLiteral("rocket.jpg"))});
    ASSERT_TRUE(waitForTitle("rocket.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();

    // The sections between the navigator and the save strip.
    const QRect sections(985, 260, 280, 380);
    const QImage editing = grabWhen([&](const QImage &image) {
        return distinctColours(image, previewArea().intersected(QRect(0, 0, 1280, 660))) > 2000
               && countOf(image, QRect(985, 40, 295, 680), kPrimary) > 3000;
    });
    EXPECT_EQ(brightPixels(editing, QRect(0, 721, 1280, 303), 0), 0) << "the stored frame was not restored";
    const QImage top = editing.copy(sections);
    pressButton(sections.center(), 5, 30);
    const QImage scrolled = grabWhen([&](const QImage &image) { return meanDifference(image.copy(sections), top) > 5; });
    EXPECT_GT(meanDifference(scrolled.copy(sections), top), 5) << "the panel did not scroll";
}

} // namespace
