/*
 * Gives QML the main window's geometry, the usable screen size and pixel ratio, file and folder
 * actions, and the processors the engine finds. The constructor reads the window's screen and
 * connects to its change signal, so an object made before any window exists uses the primary
 * screen and receives no later updates. screenChanged() keeps the cached size and ratio current,
 * while the geometry calls look up the window afresh each time. Showing a file tries the file
 * manager first and opens the containing folder when that fails.
 */
#include <pixkit/osutils.h>
#include "pixkitlog.h"

#include <pixkit/macutils.h>

#include <childprocess/inheriteddescriptors.h>
#include <fileidentity/fileidentity.h>
#include <neuralcore/systeminfo.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QQmlEngine>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <QWindow>

#include <vector>

namespace {

// A reveal that the file manager does not answer in time falls back to opening the folder.
constexpr int kRevealTimeoutMs = 3000;

// Looked up on each call, not stored, so a window that has since been destroyed leaves no stale
// pointer. The result is null before the first window is created.
QWindow *mainWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

// The screen under the rectangle's top-left corner or, failing that, its centre.
QScreen *screenUnder(const QRect &geometry)
{
    QScreen *screen = QGuiApplication::screenAt(geometry.topLeft());
    return screen ? screen : QGuiApplication::screenAt(geometry.center());
}

// The geometry made to lie inside the area: no larger than the area, at least the window's
// minimum where that fits, and moved in from any edge it crosses. The main window is frameless,
// so this keeps its own title bar on screen too.
QRect fittedToArea(QRect geometry, const QWindow &window, const QRect &area)
{
    // The minimum size is applied first and the area last, so on a screen smaller than the minimum
    // the area wins. This also keeps the ranges below valid, as the upper bound cannot fall under
    // the lower one.
    geometry.setSize(geometry.size().expandedTo(window.minimumSize()).boundedTo(area.size()));
    // In an area of 1920 x 1040 at the origin, a 400 x 300 window placed at 1800, 900 moves to
    // 1520, 740. The far edge is x + width because QRect::right() is one pixel less.
    geometry.moveLeft(qBound(area.left(), geometry.left(), area.x() + area.width() - geometry.width()));
    geometry.moveTop(qBound(area.top(), geometry.top(), area.y() + area.height() - geometry.height()));
    return geometry;
}

std::vector<neuralutil::DeviceInfo> engineDevices()
{
    // The pointer is shared by the whole process, so an instance that already exists is reused.
    // One created here is not deleted in this class.
    if (!neuralutil::SystemInfo::__pSystemInfo)
        neuralutil::SystemInfo::__pSystemInfo = new neuralutil::SystemInfo(true);
    // A copy: the engine may replace its list later.
    return neuralutil::SystemInfo::__pSystemInfo->getGPUList(false);
}

#ifdef Q_OS_MACOS
// The path sits between AppleScript double quotes: backslashes and quotes are escaped so the
// text can never end the string early.
QString appleScriptQuoted(const QString &text)
{
    QString escaped = text;
    // Backslashes go first: in the other order, the ones added in front of quotes would be doubled
    // and the quote would end the string.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool revealInFileManager(const QFileInfo &info)
{
    const QStringList arguments = {
        QStringLiteral("-e"), QStringLiteral("tell application \"Finder\""),
        QStringLiteral("-e"), QStringLiteral("activate"),
        QStringLiteral("-e"),
        QStringLiteral("select POSIX file ") + appleScriptQuoted(info.filePath()),
        QStringLiteral("-e"), QStringLiteral("end tell"),
        QStringLiteral("-e"), QStringLiteral("return")};
    QProcess process;
    childprocess::keepOnlyStandardDescriptors(process);
    process.start(QStringLiteral("/usr/bin/osascript"), arguments);
    // This is false on a timeout and also when the program could not be started. Either way the
    // caller falls back to opening the folder.
    if (!process.waitForFinished(kRevealTimeoutMs)) {
        process.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // child is still running.
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
#else
// The freedesktop file-manager interface selects the item in the user's file manager.
bool revealInFileManager(const QFileInfo &info)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    // Blocks the calling thread for up to three seconds. A timeout or a missing file manager
    // arrives as an error message, so both take the branch below.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kRevealTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCInfo(lcPixkit) << "File manager did not show the item:" << reply.errorName();
        return false;
    }
    return reply.type() == QDBusMessage::ReplyMessage;
}
#endif

} // namespace

OSUtils::OSUtils(QObject *parent)
    : QObject(parent)
{
    QWindow *window = mainWindow();
    if (!window) {
        qCWarning(lcPixkit) << "Top level window is null, using default device pixel ratio";
        setDefaultDevicePixelRatio();
    } else {
        // This is the only place where the signal is connected, so the object follows the window
        // that was first in the list at construction.
        connect(window, &QWindow::screenChanged, this, &OSUtils::screenChanged);
        // Tests only the top-left corner. A window whose corner lies off every screen takes the
        // default ratio and, further down, the primary screen's size.
        if (QScreen *screen = QGuiApplication::screenAt(window->geometry().topLeft())) {
            const QSize available = screen->availableSize();
            m_maxWidth = available.width();
            m_maxHeight = available.height();
            setDevicePixelRatio(screen->devicePixelRatio());
        } else {
            qCCritical(lcPixkit) << "Could not get screen at window position, using default device pixel ratio";
            setDefaultDevicePixelRatio();
        }
    }

    // Zero in either dimension means no screen has been read yet, and both are then taken from the
    // same screen. The available size leaves out panels and docks.
    if (m_maxWidth == 0 || m_maxHeight == 0) {
        qCWarning(lcPixkit) << "Falling back to primary screen dimensions for max width and height";
        if (QScreen *primary = QGuiApplication::primaryScreen()) {
            const QSize available = primary->availableSize();
            m_maxWidth = available.width();
            m_maxHeight = available.height();
        } else {
            qCCritical(lcPixkit) << "No primary screen found. Cannot set maximum window dimensions";
        }
    }
    qCInfo(lcPixkit) << "Maximum window width/height:" << m_maxWidth << m_maxHeight;
}

OSUtils::~OSUtils() = default;

void OSUtils::setDevicePixelRatio(double ratio)
{
    // NaN never compares equal, so it counts as a change.
    if (ratio == m_devicePixelRatio)
        return;
    // Stored before the signal is sent, so that a handler reading the property gets the new ratio.
    m_devicePixelRatio = ratio;
    emit devicePixelRatioChanged();
}

void OSUtils::setDefaultDevicePixelRatio()
{
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        setDevicePixelRatio(primary->devicePixelRatio());
        return;
    }
    // A ratio of 1 treats logical and physical pixels as equal, which keeps size calculations
    // usable without a screen.
    qCCritical(lcPixkit) << "No primary screen found, setting device pixel ratio to 1";
    setDevicePixelRatio(1.0);
}

void OSUtils::screenChanged(QScreen *screen)
{
    // Qt can report a null screen while monitors are being removed; the last known values are kept
    // in that case.
    if (!screen) {
        qCCritical(lcPixkit) << "Screen changed to null pointer";
        return;
    }
    setDevicePixelRatio(screen->devicePixelRatio());
    const QSize available = screen->availableSize();
    // Both dimensions are stored before either signal is sent, so a handler never sees the width
    // of one screen with the height of another. The signals go out even when the size is
    // unchanged.
    m_maxWidth = available.width();
    m_maxHeight = available.height();
    emit maxWidthChanged();
    emit maxHeightChanged();
    qCInfo(lcPixkit) << "Maximum window width/height:" << m_maxWidth << m_maxHeight;
}

QRect OSUtils::geometry()
{
    QWindow *window = mainWindow();
    // The empty rectangle returned without a window is one that setGeometry() ignores, so a saved
    // value can be passed back without a check.
    return window ? window->geometry() : QRect();
}

bool OSUtils::geometryInBounds(const QRect &geometry) const
{
    // Uses the same test as setGeometry(), so a true result means a non-empty rectangle would be
    // applied, though perhaps moved or shrunk.
    return screenUnder(geometry) != nullptr;
}

void OSUtils::setGeometry(const QRect &geometry)
{
    if (geometry.isEmpty()) {
        qCWarning(lcPixkit) << "Window geometry empty, not setting window position";
        return;
    }
    qCInfo(lcPixkit) << "Setting window geometry:" << geometry;
    QWindow *window = mainWindow();
    if (!window) {
        qCCritical(lcPixkit) << "Could not get top level window to set geometry";
        return;
    }
    if (const QScreen *screen = screenUnder(geometry)) {
        // The rectangle may lie partly outside its screen, for example after a change of
        // resolution, so it is fitted before use.
        window->setGeometry(fittedToArea(geometry, *window, screen->availableGeometry()));
        return;
    }
    qCWarning(lcPixkit) << "Geometry out of bounds, not setting window position";
}

QString OSUtils::operatingSystemVersion() const
{
#ifdef Q_OS_MACOS
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    return QStringLiteral("%1.%2").arg(current.majorVersion()).arg(current.minorVersion());
#else
    // QOperatingSystemVersion knows no version on Linux; the distribution's version stands in.
    return QSysInfo::productVersion();
#endif
}

QColorSpace OSUtils::getMonitorColorSpace()
{
    return MacUtils::getMonitorColorSpace();
}

bool OSUtils::fileExists(const QUrl &path)
{
    return fileExists(path.toString());
}

bool OSUtils::fileExists(const QString &path)
{
    return QFileInfo::exists(path);
}

QString OSUtils::fileIdentity(const QString &path)
{
    return fileidentity::resolved(path);
}

bool OSUtils::ignoresCase(const QString &path)
{
    return fileidentity::folderIgnoresCase(path);
}

void OSUtils::showFileInGraphicalShell(const QUrl &path)
{
    showFileInGraphicalShell(path.toString());
}

void OSUtils::showFileInGraphicalShell(const QString &path)
{
    qCWarning(lcPixkit) << "OSUtils::showFileInGraphicalShell: " << path;
    const QFileInfo info(path);
    // May block until the reveal times out, since it waits for the file manager's answer.
    if (revealInFileManager(info))
        return;
    // A folder is opened itself; for a file such as /a/b.png it is the parent, /a.
    const QUrl folder = QUrl::fromLocalFile(info.isDir() ? info.filePath() : info.path());
    const bool opened = QDesktopServices::openUrl(folder);
    qCInfo(lcPixkit) << "Opening url" << folder << opened;
}

void OSUtils::openFolder(const QUrl &path)
{
    openFolder(path.isLocalFile() ? path.toLocalFile() : path.toString());
}

void OSUtils::openFolder(const QString &folder)
{
    // Only directories are passed on, because openUrl() on a file would launch the application
    // registered for it.
    if (QFileInfo(folder).isDir()) {
        qCInfo(lcPixkit) << "Opening directory: " << folder;
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        return;
    }
    qCWarning(lcPixkit) << "Not a directory, not opening: " << folder;
}

QStringList OSUtils::getAIProcessors()
{
    // The two fixed entries come first, so the first GPU is at index 2 and an index into gpuList()
    // is offset by 2.
    return QStringList{QStringLiteral("Auto"), QStringLiteral("CPU")} + gpuList();
}

QString OSUtils::generateUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString OSUtils::getTempDir()
{
    // Despite the method's name this is the application's data folder, where files stay until
    // something deletes them. The first location is the writable one.
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    const QString path = locations.value(0);
    // mkpath(".") creates the folder with its parents and also succeeds when it already exists. On
    // failure the path is still returned, and only the log tells.
    if (path.isEmpty() || !QDir(path).mkpath(QStringLiteral(".")))
        qCWarning(lcPixkit) << "Unable to locate or create temp path: " << path;
    return path;
}

QStringList OSUtils::gpuList()
{
    QStringList names;
    for (const neuralutil::DeviceInfo &device : engineDevices())
        names.append(QString::fromStdString(device.name));
    return names;
}

void registerOSUtilsType()
{
    // Has to run before QML that imports OSUtils 1.0 is loaded. Each element declared there
    // creates its own object.
    qmlRegisterType<OSUtils>("OSUtils", 1, 0, "OSUtils");
}
