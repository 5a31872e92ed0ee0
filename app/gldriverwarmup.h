#pragma once

#include <thread>

struct _XDisplay;

// Loads the X server's OpenGL driver on a thread of its own, over a connection of its own, while
// the window's documents compile: the window's own probe of the driver, on the interface thread,
// then finds it loaded. Does nothing off X11 or with another graphics API.
class GlDriverWarmUp
{
public:
    GlDriverWarmUp();
    // Waits for the thread and closes its connection: call once the window exists, whose
    // connection holds the driver from then on.
    ~GlDriverWarmUp();

    GlDriverWarmUp(const GlDriverWarmUp &) = delete;
    GlDriverWarmUp &operator=(const GlDriverWarmUp &) = delete;

private:
    std::thread m_thread;
    _XDisplay *m_display = nullptr;
};
