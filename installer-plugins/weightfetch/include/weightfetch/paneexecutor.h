#pragma once

#include <weightfetch/weightfetch_export.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace weightfetch {

// The pane's threads: a main queue that the host's thread runs, and one background worker that
// runs its tasks in order. The clock and the sleeper can be replaced, so tests never wait.
class WEIGHTFETCH_EXPORT PaneExecutor
{
public:
    using Task = std::function<void()>;
    // Monotonic time in whole seconds.
    using Clock = std::function<int64_t()>;
    using Sleeper = std::function<void(int seconds)>;

    explicit PaneExecutor(Clock clock = {}, Sleeper sleeper = {});
    // Waits for the background task that is running; queued ones are dropped.
    ~PaneExecutor();
    PaneExecutor(const PaneExecutor &) = delete;
    PaneExecutor &operator=(const PaneExecutor &) = delete;

    // Thread-safe.
    void postToMain(Task task);
    void runInBackground(Task task);

    // Runs the queued main tasks on the calling thread; when none is queued, waits up to wait for one.
    void processMainTasks(std::chrono::milliseconds wait);
    // Blocks until no background task is queued or running.
    void waitForBackground();

    int64_t monotonicSeconds() const;
    // Sleeps, unless interrupted() holds or becomes true after wakeSleepers().
    void sleep(int seconds, const std::function<bool()> &interrupted);
    void wakeSleepers();

private:
    void backgroundLoop();

    Clock m_clock;
    Sleeper m_sleeper;

    std::mutex m_mutex;
    std::condition_variable m_mainReady;
    std::condition_variable m_backgroundReady;
    std::condition_variable m_backgroundIdle;
    std::condition_variable m_sleepers;
    std::deque<Task> m_mainTasks;
    std::deque<Task> m_backgroundTasks;
    bool m_backgroundBusy = false;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace weightfetch
