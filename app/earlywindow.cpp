#include "earlywindow.h"
#include "applog.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>

namespace {

// A frame the window does not draw within this is not waited for.
constexpr int kFrameWaitMs = 2000;

class RootIncubator : public QQmlIncubator
{
public:
    RootIncubator()
        : QQmlIncubator(Asynchronous)
    {
    }

    QObject *root() const { return m_root; }
    // Cleared once the root and its objects exist.
    std::atomic<bool> creatingObjects = true;

protected:
    void setInitialState(QObject *object) override
    {
        m_root = object;
        creatingObjects = false;
    }

private:
    QObject *m_root = nullptr;
};

// Handles events until the window emits `signal` (from any thread), at most kFrameWaitMs. Input
// and socket notifiers wait for the event loop: nothing reaches the half-made interface or ends
// the run before the window is complete.
template <typename Signal>
bool waitForWindow(QQuickWindow &window, Signal signal)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(&window, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    }, Qt::QueuedConnection);
    QTimer::singleShot(kFrameWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    return arrived;
}

// Places and shows the window with the cover over it; the cover's items are synced in the second
// frame, which the render thread draws while the document completes.
std::unique_ptr<QQuickItem> showCovered(QQmlEngine &engine, QQuickWindow &window, const QUrl &coverUrl)
{
    QQmlComponent component(&engine, coverUrl);
    QVariant visibility;
    QMetaObject::invokeMethod(&window, "placeAtStart", Q_RETURN_ARG(QVariant, visibility));
    std::unique_ptr<QQuickItem> cover(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(window.contentItem())},
                                               {QStringLiteral("color"), window.color()},
                                               {QStringLiteral("visible"), false}})));
    if (!cover) {
        qCWarning(lcApp) << "Window cover not created:" << component.errors();
        return {};
    }
    window.QWindow::setVisibility(static_cast<QWindow::Visibility>(visibility.toInt()));
    if (!waitForWindow(window, &QQuickWindow::frameSwapped)) {
        qCInfo(lcApp) << "Window not drawn while it is made";
        return cover;
    }
    cover->setVisible(true);
    waitForWindow(window, &QQuickWindow::afterSynchronizing);
    qCInfo(lcApp) << "Window shown while it is made";
    return cover;
}

} // namespace

QObject *createWindowShownEarly(QQmlEngine &engine, const QUrl &url, const QUrl &coverUrl)
{
    QQmlComponent component(&engine, url);
    if (component.isError()) {
        qCCritical(lcApp) << "Main window not created:" << component.errors();
        return nullptr;
    }
    // Ours while the objects are made, so that the incubation stops when they exist.
    QQmlIncubationController controller;
    engine.setIncubationController(&controller);
    RootIncubator incubator;
    component.create(incubator);
    controller.incubateWhile(&incubator.creatingObjects);
    // Without a controller, what the document makes while it completes (loaders, views) is made at
    // once, in the order of a synchronous creation.
    engine.setIncubationController(nullptr);

    auto *window = qobject_cast<QQuickWindow *>(incubator.root());
    std::unique_ptr<QQuickItem> cover;
    if (incubator.isLoading() && window && QGuiApplication::platformName() == QLatin1String("xcb"))
        cover = showCovered(engine, *window, coverUrl);
    incubator.forceCompletion();
    cover.reset();
    // What the window would have taken had the engine had no controller when it was made.
    engine.setIncubationController(window ? window->incubationController() : nullptr);
    if (!incubator.isReady()) {
        qCCritical(lcApp) << "Main window not created:" << incubator.errors();
        return nullptr;
    }
    return incubator.object();
}
