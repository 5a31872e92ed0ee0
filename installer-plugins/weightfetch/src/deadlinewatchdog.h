#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace httplib {
class Client;
}

namespace weightfetch {

// Bounds a client's requests by a deadline. The client's timeouts bound each read, not a request:
// a server that trickles its answer would hold it for ever. Once a second until it is destroyed,
// the watchdog asks whether the deadline has passed and then stops the client's request under way,
// which ends in an error.
class DeadlineWatchdog
{
public:
    DeadlineWatchdog(httplib::Client &client, std::function<bool()> deadlinePassed);
    ~DeadlineWatchdog();
    DeadlineWatchdog(const DeadlineWatchdog &) = delete;
    DeadlineWatchdog &operator=(const DeadlineWatchdog &) = delete;

private:
    void watch();

    httplib::Client &m_client;
    std::function<bool()> m_deadlinePassed;
    std::mutex m_mutex;
    std::condition_variable m_dismissed;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace weightfetch
