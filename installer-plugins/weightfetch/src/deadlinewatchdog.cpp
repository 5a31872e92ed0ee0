#include "deadlinewatchdog.h"

#include <httplib.h>

#include <chrono>

namespace weightfetch {

DeadlineWatchdog::DeadlineWatchdog(httplib::Client &client, std::function<bool()> deadlinePassed)
    : m_client(client), m_deadlinePassed(std::move(deadlinePassed)), m_thread([this] { watch(); })
{
}

DeadlineWatchdog::~DeadlineWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_dismissed.notify_all();
    m_thread.join();
}

void DeadlineWatchdog::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_dismissed.wait_for(lock, std::chrono::seconds(1), [this] { return m_done; })) {
        if (!m_deadlinePassed())
            continue;
        // Stopped again each second: a stop between two requests, or while one connects, reaches
        // no socket.
        lock.unlock();
        m_client.stop();
        lock.lock();
    }
}

} // namespace weightfetch
