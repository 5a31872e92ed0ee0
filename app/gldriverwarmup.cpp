/*
 * Creates and drops a throwaway OpenGL context on a second thread, so that the driver's loading
 * overlaps the interface's start. The constructor opens the display and starts the thread, and the
 * destructor ends both.
 */
#include "gldriverwarmup.h"
#include "applog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <GL/glx.h>
#include <X11/Xlib.h>

GlDriverWarmUp::GlDriverWarmUp()
{
    const auto api = QQuickWindow::graphicsApi();
    // Unknown passes too, since the API may not be settled yet.
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Unknown))
        return;
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    // The pointer is captured by value, so the thread never reads the object's members.
    m_thread = std::thread([display = m_display] {
        QElapsedTimer timer;
        timer.start();
        // Choosing a configuration loads the driver; a context readies its screen.
        const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, None};
        int count = 0;
        GLXFBConfig *configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (configs && count > 0) {
            if (GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True))
                glXDestroyContext(display, context);
        }
        if (configs)
            XFree(configs);
        qCInfo(lcApp) << "OpenGL driver loaded in" << timer.elapsed() << "ms";
    });
}

GlDriverWarmUp::~GlDriverWarmUp()
{
    // Joined before the display closes, because the thread may still be using it. After an early
    // return in the constructor there is nothing to join.
    if (m_thread.joinable())
        m_thread.join();
    if (m_display)
        XCloseDisplay(m_display);
}
