// The real executable on a private X server: the window it shows without an image and with a photo,
// and a second launch that hands its photo to the running window. The window is found by its title
// and read back from the screen.
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <varnel/version.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>

#include "casenames.h"
#include "ownlaunches.h"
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

// Sends the pointer to `point` of the screen as a user's mouse would, with `type` XCB_BUTTON_PRESS
// or XCB_BUTTON_RELEASE pressing or letting go of mouse button `button` there (1 is the left
// button, 5 a turn of the wheel towards the user).
void pointer(uint8_t type, QPoint point, uint8_t button = 1)
{
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(xcb_connect(nullptr, nullptr),
                                                                              xcb_disconnect);
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(point.x()), int16_t(point.y()), 0);
    if (type != XCB_MOTION_NOTIFY)
        xcb_test_fake_input(c, type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has taken the events when it answers.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Moves the pointer to `point`, then presses and releases mouse button `button` `times` times.
void pressButton(QPoint point, uint8_t button, int times = 1)
{
    pointer(XCB_MOTION_NOTIFY, point);
    for (int i = 0; i < times; ++i) {
        pointer(XCB_BUTTON_PRESS, point, button);
        pointer(XCB_BUTTON_RELEASE, point, button);
    }
}

void click(QPoint point)
{
    pressButton(point, 1);
}

// Presses and releases the key with X keycode `keycode` (9 is Escape).
void pressKey(uint8_t keycode)
{
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(xcb_connect(nullptr, nullptr),
                                                                              xcb_disconnect);
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return;
    xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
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

// The theme's primary colour, which fills the main buttons, and its darker shade under the pointer.
const QRgb kPrimary = qRgb(0x60, 0x6b, 0xff);
const QRgb kPrimaryHovered = qRgb(0x46, 0x53, 0xff);

// Number of pixels of `area` that have exactly `color`.
int countOf(const QImage &image, const QRect &area, QRgb color)
{
    int matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            matching += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff) ? 1 : 0;
    return matching;
}

// The middle of the widest horizontal run of `colours` in `area`: the centre of a filled button;
// (-1, -1) when `area` has none of them.
QPoint centreOfWidestRun(const QImage &image, const QRect &area, std::initializer_list<QRgb> colours)
{
    const auto matches = [&](QRgb pixel) {
        return std::any_of(colours.begin(), colours.end(),
                           [&](QRgb colour) { return (pixel & 0xffffff) == (colour & 0xffffff); });
    };
    int widest = 0;
    int firstRow = -1;
    int lastRow = -1;
    int middle = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        for (int x = area.left(); x <= area.right() + 1; ++x) {
            if (x <= area.right() && matches(image.pixel(x, y))) {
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

// Clicks the primary button of `area` until `seen` holds, as a user clicks again when a busy window
// missed the click. The button is looked for on the screen before each click: the window may have
// moved it since (a column filling in as the photo is analysed), and under the pointer it shows
// its hovered shade.
bool clickPrimaryButtonUntil(const QRect &area, const std::function<bool(int timeoutMs)> &seen)
{
    return waitFor([&] {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QPoint button = centreOfWidestRun(screen, area, {kPrimary, kPrimaryHovered});
        if (button.x() < 0)
            return false;
        click(button);
        return seen(5000);
    });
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
        endLaunches();
    }

    // Ends every process this test started, also those that left their parent (setsid, nohup) and
    // the helpers the launches started.
    void endLaunches()
    {
        const QByteArray runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit();
        EXPECT_TRUE(endLaunchesIn(QStringLiteral(LUMVEX_PROGRAM), runtime)) << "a launch outlived the test";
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
    static bool waitForLine(QProcess &process, QString &log, const QString &line, int timeoutMs = 60000)
    {
        return waitFor(
            [&] {
                process.waitForReadyRead(100);
                log += QString::fromUtf8(process.readAll());
                return log.contains(line);
            },
            timeoutMs);
    }

    // Settings the launches start with, in this test's settings folder.
    void storeSettings(const QVariantMap &values)
    {
        QSettings settings(environment.value("XDG_CONFIG_HOME") + "/Varnel Labs LLC/Varnel Lumvex.conf",
                           QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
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

// A photo handed over by a photo manager (its command names it with --editor=) is edited for that
// external editor: its save button opens the export dialog, which writes the enhanced photo back
// over the file and closes the window.
TEST_F(RealWindow, SavingThroughTheExportDialogWritesTheEnhancedPhoto)
{
    const QString original = QStringLiteral(VARNEL_TESTDATA_DIR "/photos/rocket.jpg");
    const QString photo = photoCopy(QStringLiteral("rocket.jpg"));
    start(first, {"--log", "--editor=digiKam", photo});
    ASSERT_TRUE(waitForTitle("rocket.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();

    const QRect preview = previewArea();
    const QRect rightColumn = rightColumnArea();
    // Saved once Autopilot has chosen (its analysis may end after the photo shows).
    QString log;
    ASSERT_TRUE(waitForLine(first, log, QStringLiteral("Autopilot \""))) << log.toStdString();
    grabWhen([&](const QImage &image) {
        return distinctColours(image, preview) > 2000 && countOf(image, rightColumn, kPrimary) > 3000;
    });
    EXPECT_TRUE(clickPrimaryButtonUntil(rightColumn, [&](int timeoutMs) {
        return waitForLine(first, log, QStringLiteral("Save started from plugin"), timeoutMs);
    })) << log.toStdString();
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
    EXPECT_GT(factor, 1) << log.toStdString();
    EXPECT_EQ(saved.size(), before.size() * factor);
    const QImage reduced = saved.scaled(before.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(reduced, before), 4.0);
    EXPECT_GT(meanDifference(reduced, before), 0.0);
}

bool isGrey(QRgb p)
{
    return qGreen(p) > 60 && std::abs(qRed(p) - qGreen(p)) < 6 && std::abs(qBlue(p) - qGreen(p)) < 6;
}

// Number of pixels of `area` in light and middle greys: the grey photo.
int greyPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isGrey(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The bounding box of the grey pixels of `area`.
QRect greyArea(const QImage &image, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isGrey(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The theme's secondary button fill.
const QRgb kSecondary = qRgb(0x4d, 0x51, 0x58);

// The centre of the first button of `area` filled with `color` and between `minWidth` and
// `maxWidth` wide: a run of the colour that starts at the same place on four rows in a row.
QPoint filledButton(const QImage &image, const QRect &area, QRgb color, int minWidth, int maxWidth)
{
    int rows = 0;
    int start = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int found = -1;
        int run = 0;
        for (int x = area.left(); x <= area.right() + 1 && found < 0; ++x) {
            if (x <= area.right() && (image.pixel(x, y) & 0xffffff) == (color & 0xffffff)) {
                ++run;
                continue;
            }
            if (run >= minWidth && run <= maxWidth)
                found = x - run;
            run = 0;
        }
        rows = found >= 0 && std::abs(found - start) <= 1 ? rows + 1 : (found >= 0 ? 1 : 0);
        start = found;
        if (rows == 4)
            return QPoint(start + minWidth / 2, y + 4);
    }
    return {};
}

// The crop mode of a window `window` high showing the grey photo, opened from the right panel
// once Autopilot has finished: the screen then. "Apply Crop" fills the left half of the panel's
// foot, "Cancel" the right. The button looks the same while Autopilot still holds the controls,
// so a click that does not open crop mode is repeated, as a user would.
QImage openCropMode(const QRect &window, const QRect &preview)
{
    const QRect rightColumn(980, 230, 300, window.bottom() + 1 - 230);
    const QRect foot(980, window.bottom() - 60, 300, 60);
    const auto cropModeShown = [&](const QImage &image) {
        return countOf(image, foot, kPrimary) > 1000 && countOf(image, foot.adjusted(160, 0, 0, 0), kPrimary) == 0;
    };
    QImage screen;
    // The panel's rows move as Autopilot's answer arrives: the button is found anew for each click.
    const bool shown = waitFor([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QPoint cropButton = filledButton(screen, rightColumn, kSecondary, 40, 52);
        if (greyPixels(screen, preview) <= 50000 || cropButton.isNull())
            return false;
        click(cropButton);
        return waitFor([&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return !screen.isNull() && cropModeShown(screen);
        }, 5000);
    });
    return shown ? screen : QImage();
}

// A hand's drag with the left button from `from` to `to`: each step once the screen has followed
// the one before.
void drag(QPoint from, QPoint to, int steps = 16)
{
    pointer(XCB_BUTTON_PRESS, from);
    QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int step = 1; step <= steps; ++step) {
        pointer(XCB_MOTION_NOTIFY, from + (to - from) * step / steps);
        const QImage before = screen;
        waitFor([&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return screen != before;
        }, 5000);
    }
    pointer(XCB_BUTTON_RELEASE, to);
}

// The crop selection in `area` in screen pixels, found from the grid drawn around it: the grid's
// white lines and handles reach out to 5 view pixels outside the selection, and the crop view is
// shown at 0.9.
QRectF cropSelectionOnScreen(const QImage &image, const QRect &area)
{
    QRect grid;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == 0xffffff)
                grid |= QRect(x, y, 1, 1);
    const double outside = 5 * 0.9;
    return QRectF(grid).adjusted(outside, outside, -outside, -outside);
}

// The "Crop applied:" rectangle of `log`, in fractions of the photo.
QRectF appliedCrop(const QString &log)
{
    const QRegularExpression applied(
        QStringLiteral("Crop applied: QRectF\\(([0-9.e-]+), ([0-9.e-]+), ([0-9.e-]+), ([0-9.e-]+)\\)"));
    const QRegularExpressionMatch numbers = applied.match(log);
    if (!numbers.hasMatch())
        return {};
    return QRectF(numbers.captured(1).toDouble(), numbers.captured(2).toDouble(), numbers.captured(3).toDouble(),
                  numbers.captured(4).toDouble());
}

// Two photos in one window, the second cropped to its lower-right quarter with the crop tool: the
// split view shows the cropped region's result, and Save writes each photo back with its own
// picture, the crop only on the second.
TEST_F(RealWindow, EachPhotoKeepsItsOwnCropThroughTheSave)
{
    const QString jpeg = QDir(home.path()).filePath(QStringLiteral("photo.jpg"));
    const QImage photo = QImage(QStringLiteral(VARNEL_TESTDATA_DIR "/camera-jpeg/canon_hdr_NO.jpg"))
                             .scaled(1280, 960, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(photo.save(jpeg, "JPG", 95));
    const QString png = QDir(home.path()).filePath(QStringLiteral("grass.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNEL_TESTDATA_DIR "/photos/grass.png"), png));
    QFile::setPermissions(png, QFile::ReadOwner | QFile::WriteOwner);
    const QImage grass = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(grass.size(), QSize(512, 512));
    // A window tall enough for the whole right panel, showing the split view.
    const QRect window(0, 0, 1280, 1000);
    storeSettings({{"windowGeometry", window}, {"lastViewMode", 1}});

    // Launched for a photo manager, which gets both photos written back.
    start(first, {"--log", "--editor=digiKam", jpeg});
    ASSERT_TRUE(waitForTitle("photo.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();
    start(second, {"--editor=digiKam", png});
    ASSERT_TRUE(second.waitForFinished(60000));
    QString log;
    const auto logHas = [&](const QString &text) {
        return waitFor([&] {
            first.waitForReadyRead(100);
            log += QString::fromUtf8(first.readAll());
            return log.contains(text);
        });
    };
    ASSERT_TRUE(logHas(QStringLiteral("Images handed over: [\"%1\"]").arg(png))) << log.toStdString();
    // The open-files strip at the preview's foot: the second thumbnail makes the PNG current.
    const int stripTop = window.bottom() + 1 - 80;
    if (!windowTitles().contains("grass.png - " + kAppTitle)) {
        const QRect strip(0, stripTop, 400, 80);
        const QImage shown = grabWhen([&](const QImage &image) { return greyPixels(image, strip) > 2000; });
        click(greyArea(shown, strip).center());
    }
    ASSERT_TRUE(waitForTitle("grass.png - " + kAppTitle)) << windowTitles().join(", ").toStdString();

    const QRect preview(0, 30, 980, stripTop - 40 - 30);
    // The crop tool shows the whole photo, its selection the whole photo too: the top-left corner
    // dragged to the middle keeps the lower-right quarter.
    QImage screen = openCropMode(window, preview);
    ASSERT_FALSE(screen.isNull()) << "crop mode did not open";
    // The photo and the handles around it.
    const QRect drawn = greyArea(screen, preview);
    drag(drawn.topLeft() + QPoint(6, 6), drawn.center());
    click(QPoint(980 + 12 + 66, window.bottom() - 31));
    ASSERT_TRUE(logHas(QStringLiteral("Crop applied:"))) << log.toStdString();
    const QRectF fractions = appliedCrop(log);
    ASSERT_FALSE(fractions.isNull()) << log.toStdString();
    EXPECT_NEAR(fractions.x(), 0.5, 0.03);
    EXPECT_NEAR(fractions.y(), 0.5, 0.03);
    EXPECT_NEAR(fractions.right(), 1.0, 0.03);
    EXPECT_NEAR(fractions.bottom(), 1.0, 0.03);
    // The pixels the image cuts for the fractions; the log gives them to six digits, so a product
    // less than a thousandth below a whole pixel is that pixel.
    const auto pixels = [](double fraction) { return int(fraction * 512 + 1e-3); };
    const QRect crop(pixels(fractions.x()), pixels(fractions.y()), pixels(fractions.width()),
                     pixels(fractions.height()));

    // The split view: the original left of the divider, the cropped region's result right of it.
    const auto rightHalfOf = [&](const QImage &image) {
        const QRect shown = greyArea(image, preview);
        return QRect(shown.center().x() + 10, shown.top(), shown.width() / 2 - 20, shown.height());
    };
    screen = grabWhen([&](const QImage &image) {
        const QRect half = rightHalfOf(image);
        // The progress bar full: the engine answered without an error.
        const QRect progressBar(30, stripTop - 40, 120, 40);
        return half.width() > 100 && greyPixels(image, half) > half.width() * half.height() * 9 / 10
               && countOf(image, progressBar, kPrimary) > 300;
    });
    const QRect half = rightHalfOf(screen);
    EXPECT_GT(greyPixels(screen, half), half.width() * half.height() * 9 / 10) << "the processed half is empty";

    // Save writes both photos back over their files and closes the window.
    click(QPoint(1130, window.bottom() - 31));
    ASSERT_TRUE(first.waitForFinished(180000)) << log.toStdString();
    log += QString::fromUtf8(first.readAll());
    EXPECT_EQ(first.exitCode(), 0) << log.toStdString();

    // The JPEG whole, enlarged, and still its own picture.
    const QImage savedPhoto = QImage(jpeg).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(savedPhoto.isNull());
    EXPECT_NEAR(double(savedPhoto.width()) / savedPhoto.height(), 1280.0 / 960.0, 0.01);
    EXPECT_GE(savedPhoto.width(), 1280);
    EXPECT_LT(meanDifference(savedPhoto.scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), photo),
              6.0);
    // The PNG only its lower-right quarter, enlarged alike.
    const QImage savedGrass = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(savedGrass.isNull());
    EXPECT_NEAR(double(savedGrass.width()) / savedGrass.height(), double(crop.width()) / crop.height(), 0.02);
    EXPECT_GE(savedGrass.width(), crop.width());
    const QImage reduced = savedGrass.scaled(crop.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(reduced, grass.copy(crop)), 8.0);
    EXPECT_GT(meanDifference(reduced, grass.copy(QRect(QPoint(0, 0), crop.size()))), 12.0);
}

struct HandleDrag
{
    const char *name;
    // Where the handle is, in halves of the photo from its top-left corner: (2, 1) the middle of
    // the right edge.
    QPoint place;
    // The drag in screen pixels.
    QPoint by;
};

const HandleDrag kHandleDrags[] = {
    {"right_edge_200px", {2, 1}, {-200, 0}},
    {"bottom_edge_150px", {1, 2}, {0, -150}},
    {"top_right_corner_90px", {2, 0}, {-90, 90}},
    {"left_edge_200px", {0, 1}, {200, 0}},
    {"top_left_corner_120px", {0, 0}, {120, 120}},
};

class CropHandle : public RealWindow, public ::testing::WithParamInterface<HandleDrag>
{
};

// A handle dragged by N screen pixels over the 512-pixel photo crops N times the photo's pixels per
// screen pixel off it, and the saved photo has that size (no upscaling; the crop keeps the photo's
// ratio).
TEST_P(CropHandle, DraggedByScreenPixelsCropsThatManyImagePixels)
{
    const QString png = photoCopy(QStringLiteral("grass.png"));
    const QRect window(0, 0, 1280, 1000);
    storeSettings({{"windowGeometry", window}, {"lastViewMode", 0}, {"autopilotUpscalingType", "none"}});
    start(first, {"--log", "--editor=Test", png});
    ASSERT_TRUE(waitForTitle("grass.png - " + kAppTitle)) << windowTitles().join(", ").toStdString();
    const QRect preview(0, 30, 980, window.bottom() + 1 - 80 - 40 - 30);
    const QImage screen = openCropMode(window, preview);
    ASSERT_FALSE(screen.isNull()) << "crop mode did not open";

    // The selection covers the whole photo; the handle is pressed on its side, where the side's
    // pointer area surely is (it reaches only 2 view pixels inside).
    const QRectF photo = cropSelectionOnScreen(screen, QRect(0, 40, 980, window.bottom() + 1 - 80 - 40));
    const double pixelsPerScreenPixel = 512.0 / photo.width();
    const QPoint handle = QPointF(photo.left() + photo.width() * GetParam().place.x() / 2,
                                  photo.top() + photo.height() * GetParam().place.y() / 2).toPoint();
    drag(handle, handle + GetParam().by);
    click(QPoint(980 + 12 + 66, window.bottom() - 31));
    QString log;
    ASSERT_TRUE(waitForLine(first, log, QStringLiteral("Crop applied:"))) << log.toStdString();

    // The photo's own ratio is kept: the larger cut decides.
    const double side = 512 - std::max(std::abs(GetParam().by.x()), std::abs(GetParam().by.y())) * pixelsPerScreenPixel;
    const QSizeF expected(side, side);
    const QRectF fractions = appliedCrop(log);
    EXPECT_NEAR(fractions.width() * 512, expected.width(), 1.0) << log.toStdString();
    EXPECT_NEAR(fractions.height() * 512, expected.height(), 1.0) << log.toStdString();

    // Save writes the cropped photo back over its file and closes the window. The pointer still
    // rests where Apply Crop was, over the Save button that takes its place.
    const QRect foot(980, window.bottom() - 60, 300, 60);
    grabWhen([&](const QImage &image) {
        return countOf(image, foot, kPrimary) + countOf(image, foot, kPrimaryHovered) > 3000;
    });
    click(QPoint(1130, window.bottom() - 31));
    ASSERT_TRUE(first.waitForFinished(180000)) << log.toStdString();
    const QImage saved(png);
    ASSERT_FALSE(saved.isNull());
    EXPECT_NEAR(saved.width(), std::round(expected.width()), 1.0);
    EXPECT_NEAR(saved.height(), std::round(expected.height()), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Drags, CropHandle, ::testing::ValuesIn(kHandleDrags),
                         [](const auto &info) { return std::string(info.param.name); });

// The last size estimate of `path` in `log`, -1 when none.
qint64 lastEstimate(const QString &log, const QString &path)
{
    const QRegularExpression estimate(QStringLiteral("Updating file size for %1 as .* to (\\d+)")
                                          .arg(QRegularExpression::escape(path)));
    qint64 size = -1;
    for (auto it = estimate.globalMatch(log); it.hasNext();)
        size = it.next().captured(1).toLongLong();
    return size;
}

// A PNG cropped to its lower-right quarter and saved through the export dialog: the estimate is
// made at the crop's size, and the file written has it.
TEST_F(RealWindow, ACroppedPhotoIsEstimatedAndExportedAtTheCropsSize)
{
    const QString png = photoCopy(QStringLiteral("grass.png"));
    const QRect window(0, 0, 1280, 1000);
    storeSettings({{"windowGeometry", window}, {"lastViewMode", 0}, {"autopilotUpscalingType", "none"}});
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isValid());
    first.setStandardInputFile(terminal.path());
    start(first, {"--log", png});
    ASSERT_TRUE(waitForTitle("grass.png - " + kAppTitle)) << windowTitles().join(", ").toStdString();
    QString log;
    ASSERT_TRUE(waitForLine(first, log, QStringLiteral("Updating file size for ") + png)) << log.toStdString();
    const qint64 wholeEstimate = lastEstimate(log, png);

    const QRect preview(0, 30, 980, window.bottom() + 1 - 80 - 40 - 30);
    const QImage screen = openCropMode(window, preview);
    ASSERT_FALSE(screen.isNull()) << "crop mode did not open";
    const QRectF selection = cropSelectionOnScreen(screen, QRect(0, 40, 980, window.bottom() + 1 - 80 - 40));
    drag(selection.topLeft().toPoint(), selection.center().toPoint());
    click(QPoint(980 + 12 + 66, window.bottom() - 31));
    ASSERT_TRUE(waitForLine(first, log, QStringLiteral("Crop applied:"))) << log.toStdString();
    const QRectF fractions = appliedCrop(log);
    const QSize cropped(int(fractions.width() * 512), int(fractions.height() * 512));
    // The estimates from the crop on (the read that found the line above may hold some already).
    const int applied = int(log.lastIndexOf(QStringLiteral("Crop applied:")));
    ASSERT_TRUE(waitFor([&] {
        first.waitForReadyRead(100);
        log += QString::fromUtf8(first.readAll());
        return lastEstimate(log.mid(applied), png) > 0;
    })) << log.toStdString();
    const qint64 cropEstimate = lastEstimate(log.mid(applied), png);
    EXPECT_LT(cropEstimate, wholeEstimate * 0.4) << "the estimate is not at the crop's size";
    EXPECT_GT(cropEstimate, wholeEstimate * 0.1);

    // Save opens the export dialog; its own Save writes the new file.
    const QRect foot(980, window.bottom() - 60, 300, 60);
    grabWhen([&](const QImage &image) {
        return countOf(image, foot, kPrimary) + countOf(image, foot, kPrimaryHovered) > 3000;
    });
    click(QPoint(1130, window.bottom() - 31));
    ASSERT_TRUE(waitForLine(first, log, QStringLiteral("Export dialog shown"))) << log.toStdString();
    // The dialog's controls are made as it first shows; until they are drawn, the widest button in
    // its column is the panel's own Save below it, so the click is repeated until the dialog's Save
    // took it.
    const QRect dialogColumn(window.center().x() + 100, 200, window.width() / 2 - 100, window.height() - 200);
    EXPECT_TRUE(clickPrimaryButtonUntil(dialogColumn, [&](int timeoutMs) {
        return waitForLine(first, log, QStringLiteral("Save started"), timeoutMs);
    })) << log.toStdString();
    ASSERT_TRUE(waitForLine(first, log, QStringLiteral("Successfully saved image"))) << log.toStdString();
    const QRegularExpression saved(QStringLiteral("Successfully saved image (\\S+) (\\d+)"));
    const QRegularExpressionMatch written = saved.match(log);
    ASSERT_TRUE(written.hasMatch()) << log.toStdString();
    const QImage output(written.captured(1));
    EXPECT_EQ(output.size(), cropped);
    EXPECT_EQ(QFileInfo(written.captured(1)).size(), written.captured(2).toLongLong());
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
    grabWhen([&](const QImage &image) {
        return distinctColours(image, previewArea()) > 2000 && countOf(image, rightColumnArea(), kPrimary) > 3000;
    });
    QString log;
    EXPECT_TRUE(clickPrimaryButtonUntil(rightColumnArea(), [&](int timeoutMs) {
        return waitForLine(first, log, QStringLiteral("Export dialog shown, plug-in mode: false"), timeoutMs);
    })) << log.toStdString();

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before) << "the original was written over";
}

// The File menu closed with Escape, the pointer still on its title, opens again with the next click.
TEST_F(RealWindow, AMenuClosedWithEscapeOpensWithTheNextClick)
{
    start(first, {});
    ASSERT_TRUE(waitForTitle(kAppTitle)) << windowTitles().join(", ").toStdString();
    grabWhen([](const QImage &image) { return countOf(image, windowArea(), kPrimary) > 5000; });
    // "Open Images...", the menu's first entry, in light text.
    const QRect firstEntry(24, 40, 86, 9);
    const auto menuShown = [&](const QImage &image) { return brightPixels(image, firstEntry, 150) > 40; };
    const QPoint fileTitle(19, 14);
    click(fileTitle);
    EXPECT_TRUE(menuShown(grabWhen(menuShown))) << "the menu did not open";
    // Escape once the menu has the keyboard: it may be drawn a moment before.
    waitFor([&] {
        pressKey(9);
        return waitFor([&] { return !menuShown(QGuiApplication::primaryScreen()->grabWindow(0).toImage()); }, 1000);
    }, 10000);
    ASSERT_FALSE(menuShown(QGuiApplication::primaryScreen()->grabWindow(0).toImage())) << "Escape left it open";
    click(fileTitle);
    EXPECT_TRUE(menuShown(grabWhen(menuShown))) << "the click after Escape did not open the menu";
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

// The frames of the X server's top-level windows from when this is made: each window's frame when
// it was first mapped, and the frames it took after that.
class TopLevelFrames
{
public:
    TopLevelFrames()
        : m_connection(xcb_connect(nullptr, nullptr), xcb_disconnect)
    {
        xcb_connection_t *c = m_connection.get();
        if (xcb_connection_has_error(c))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        // A round trip: the server reports from here on.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // Takes in what the server reported since the last call.
    void read()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection.get())) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                m_current[created->window] = QRect(created->x, created->y, created->width, created->height);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto *configured = reinterpret_cast<xcb_configure_notify_event_t *>(event);
                const QRect frame(configured->x, configured->y, configured->width, configured->height);
                m_current[configured->window] = frame;
                if (m_mapped.contains(configured->window))
                    m_later[configured->window] << frame;
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!m_mapped.contains(mapped->window))
                    m_mapped[mapped->window] = m_current.value(mapped->window);
                break;
            }
            default:
                break;
            }
            free(event);
        }
    }

    QList<QRect> framesWhenMapped() const { return m_mapped.values(); }

    // The frames mapped windows took after their first mapping that differ from that one.
    QList<QRect> changesAfterMapping() const
    {
        QList<QRect> changes;
        for (auto it = m_later.cbegin(); it != m_later.cend(); ++it)
            for (const QRect &frame : it.value())
                if (frame != m_mapped.value(it.key()))
                    changes << frame;
        return changes;
    }

private:
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> m_connection;
    QMap<xcb_window_t, QRect> m_current;
    QMap<xcb_window_t, QRect> m_mapped;
    QMap<xcb_window_t, QList<QRect>> m_later;
};

// The window is first mapped at the stored frame and keeps it while its interface is completed and
// the photo opens: the window shows at once at its size, never at another first.
TEST_F(RealWindow, TheWindowIsMappedAtItsStoredFrameAndKeepsIt)
{
    const QRect frame(0, 40, 1280, 900);
    storeSettings({{QStringLiteral("windowGeometry"), frame}});
    TopLevelFrames frames;
    start(first, {"--log", photoCopy(QStringLiteral("rocket.jpg"))});
    ASSERT_TRUE(waitForTitle("rocket.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();
    grabWhen([](const QImage &image) { return distinctColours(image, QRect(0, 80, 960, 700)) > 2000; });

    frames.read();
    EXPECT_EQ(frames.framesWhenMapped(), QList<QRect>{frame});
    EXPECT_EQ(frames.changesAfterMapping(), QList<QRect>{});
}

// ---- how a launch was started ----------------------------------------------------------------

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window's launches started through other processes: a shell (`parent`, a copy of /bin/sh under
// another program's name when set) runs `script` with the program as "$0" and the photo as "$1".
class LaunchedThrough : public RealWindow
{
protected:
    // Starts the shell with `terminal` (a pseudo-terminal's path) as its standard input and output, or
    // with none. What the launches say goes to their log files.
    void startThrough(QProcess &process, const char *parent, const QString &script, const QString &photo,
                      const QString &terminal = {})
    {
        if (terminal.isEmpty()) {
            process.setStandardOutputFile(QProcess::nullDevice());
        } else {
            process.setStandardInputFile(terminal);
            process.setStandardOutputFile(terminal, QIODevice::Append);
        }
        process.setStandardErrorFile(QProcess::nullDevice());
        QString shell = QStringLiteral("/bin/sh");
        if (parent) {
            shell = home.filePath(QString::fromLatin1(parent));
            ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), shell));
            QFile::setPermissions(shell, QFile::ReadOwner | QFile::ExeOwner);
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.start(shell, {QStringLiteral("-c"), script, QStringLiteral(LUMVEX_PROGRAM), photo});
        ASSERT_TRUE(process.waitForStarted());
    }

    // Text of the log files the launches wrote.
    QString logText() const
    {
        QString text;
        QDirIterator it(home.filePath(QStringLiteral("XDG_DATA_HOME")), {QStringLiteral("*.vxlog")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            text += QString::fromUtf8(contentsOf(it.next()));
        return text;
    }

    bool waitForLog(const QString &line, int timeoutMs = 60000)
    {
        return waitFor([&] { return logText().contains(line); }, timeoutMs);
    }
};

struct LaunchCase
{
    const char *name;
    const char *parent; // the name of the shell's copy; null: /bin/sh
    const char *script;
    bool fromTerminal;  // standard input and output a terminal, as a command typed in a shell
    bool editor;
};

const char kRunAndWait[] = R"("$0" "$1"; exit $?)";

const LaunchCase kLaunches[] = {
    {"Shell", nullptr, kRunAndWait, false, false},
    {"Browser", "firefox-esr", kRunAndWait, false, false},
    {"MailProgram", "thunderbird", kRunAndWait, false, false},
    {"PythonScript", nullptr, R"(exec python3 -c 'import subprocess, sys; sys.exit(subprocess.call(sys.argv[1:]))' "$0" "$1")",
     false, false},
    {"NohupInTheBackgroundFromATerminal", nullptr, R"(nohup "$0" "$1" & wait)", true, false},
    {"NewSessionWithoutTerminal", nullptr, R"(exec setsid -f "$0" "$1")", false, false},
    {"EditorOption", nullptr, R"("$0" --editor=digiKam "$1"; exit $?)", false, true},
    {"EditorUrl", nullptr, R"("$0" "$1" varnel:/editor/Shotwell; exit $?)", false, true},
};

class LaunchMode : public LaunchedThrough, public ::testing::WithParamInterface<LaunchCase>
{
};

// Save writes over the photo given only in a launch that names its editor: whatever process started
// any other launch, its Save opens the export dialog and the original stays as it was.
TEST_P(LaunchMode, OnlyALaunchThatNamesItsEditorSavesOverThePhoto)
{
    const LaunchCase &launch = GetParam();
    const QString photo = photoCopy(QStringLiteral("rocket.jpg"));
    const QByteArray before = contentsOf(photo);
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isValid());
    startThrough(first, launch.parent, QString::fromLatin1(launch.script), photo,
                 launch.fromTerminal ? terminal.path() : QString());
    ASSERT_TRUE(waitForTitle("rocket.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();
    grabWhen([&](const QImage &image) {
        return distinctColours(image, previewArea()) > 2000 && countOf(image, rightColumnArea(), kPrimary) > 3000;
    });
    ASSERT_TRUE(clickPrimaryButtonUntil(rightColumnArea(), [&](int timeoutMs) {
        return waitForLog(QStringLiteral("Export dialog shown"), timeoutMs);
    })) << logText().toStdString();
    const QString mode = QStringLiteral("Export dialog shown, plug-in mode: ") + (launch.editor ? "true" : "false");
    EXPECT_TRUE(logText().contains(mode)) << logText().toStdString();

    endLaunches();
    if (!launch.editor) {
        EXPECT_TRUE(contentsOf(photo) == before) << "the original was written over";
    }
}

INSTANTIATE_TEST_SUITE_P(Parents, LaunchMode, ::testing::ValuesIn(kLaunches),
                         [](const auto &info) { return std::string(info.param.name); });

struct HandOverCase
{
    const char *name;
    bool windowWithPhoto;
    bool windowFromTerminal;
};

const HandOverCase kHandOvers[] = {
    {"ToAWindowOpenedFromATerminal", true, true},
    {"ToAWindowOpenedWithoutPhotos", false, false},
};

class ScriptHandOver : public LaunchedThrough, public ::testing::WithParamInterface<HandOverCase>
{
};

// A launch from a script (no terminal) while a plain window runs hands its photo to that window and
// ends: no second window.
TEST_P(ScriptHandOver, ALaunchWithoutTerminalReachesThePlainWindow)
{
    const HandOverCase &window = GetParam();
    const QString rocket = QStringLiteral(VARNEL_TESTDATA_DIR "/photos/rocket.jpg");
    const QString coffee = QStringLiteral(VARNEL_TESTDATA_DIR "/photos/coffee.png");
    PseudoTerminal terminal;
    if (window.windowFromTerminal) {
        ASSERT_TRUE(terminal.isValid());
        first.setStandardInputFile(terminal.path());
    }
    first.setStandardOutputFile(QProcess::nullDevice());
    start(first, window.windowWithPhoto ? QStringList{rocket} : QStringList{});
    const QString title = window.windowWithPhoto ? "rocket.jpg - " + kAppTitle : kAppTitle;
    ASSERT_TRUE(waitForTitle(title)) << windowTitles().join(", ").toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("Main window loaded")));

    startThrough(second, nullptr, QString::fromLatin1(kRunAndWait), coffee);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForLog(QStringLiteral("Images handed over: [\"%1\"] merging instance: true").arg(coffee)))
        << logText().toStdString();
    EXPECT_EQ(windowTitles().filter(kAppTitle).size(), 1) << windowTitles().join(", ").toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Windows, ScriptHandOver, ::testing::ValuesIn(kHandOvers),
                         [](const auto &info) { return std::string(info.param.name); });

// The colour of the n-th of the many photos: far from its neighbours' and from the interface's greys.
QColor manyPhotosColour(int n)
{
    return QColor::fromHsv((n * 47) % 360, 200, 230);
}

bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Resident memory of a process in MiB from /proc: the current ("VmRSS") or the peak ("VmHWM").
double residentMiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

// A thousand small photos in one window: the strip under the preview shows the first ones, a click
// on a cell shows its photo, and the window's memory stays far below what one thumbnail or row kept
// per photo would need. The memory is printed; only a generous bound is checked.
TEST_F(RealWindow, AThousandPhotosOpenInOneWindowThatStaysSmall)
{
    constexpr int count = 1000;
    QStringList photos;
    for (int n = 0; n < count; ++n) {
        QImage photo(160, 120, QImage::Format_RGB32);
        photo.fill(manyPhotosColour(n));
        photos << QDir(home.path()).filePath(QStringLiteral("photo%1.jpg").arg(n, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(photo.save(photos.last(), "JPEG", 95));
    }
    // A line per photo in the log: not read here, so not kept in a pipe that could fill up.
    first.setStandardOutputFile(QProcess::nullDevice());
    start(first, photos);
    ASSERT_TRUE(waitForTitle("photo0000.jpg - " + kAppTitle)) << windowTitles().join(", ").toStdString();

    // The strip's cells, 105 pixels apart along the window's foot, each filled by its thumbnail.
    const auto cellCentre = [](int cell) { return QPoint(8 + cell * 105 + 50, windowArea().bottom() - 57); };
    const QImage strip = grabWhen([&](const QImage &image) {
        for (int cell = 0; cell < 6; ++cell) {
            if (!near(image.pixel(cellCentre(cell)), manyPhotosColour(cell), 12))
                return false;
        }
        return true;
    });
    for (int cell = 0; cell < 6; ++cell)
        EXPECT_TRUE(near(strip.pixel(cellCentre(cell)), manyPhotosColour(cell), 12))
            << "cell " << cell << ": " << QColor(strip.pixel(cellCentre(cell))).name().toStdString();

    for (int cell : {3, 1, 4}) {
        click(cellCentre(cell));
        ASSERT_TRUE(waitForTitle(QStringLiteral("photo%1.jpg - ").arg(cell, 4, 10, QLatin1Char('0')) + kAppTitle))
            << windowTitles().join(", ").toStdString();
    }
    const QPoint previewCentre(previewArea().center().x(), 300);
    const QImage shown = grabWhen([&](const QImage &image) { return near(image.pixel(previewCentre), manyPhotosColour(4), 30); });
    EXPECT_TRUE(near(shown.pixel(previewCentre), manyPhotosColour(4), 30))
        << QColor(shown.pixel(previewCentre)).name().toStdString();

    // The window left alone for a while, as a user looking at the photo would.
    QThread::sleep(10);
    const double now = residentMiB(first.processId(), "VmRSS");
    const double peak = residentMiB(first.processId(), "VmHWM");
    std::cout << "Resident memory with " << count << " photos: " << now << " MiB, peak " << peak << " MiB" << std::endl;
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 700) << "the window keeps something per photo";
}

} // namespace
