/*
 * Runs tasks from two queues: one drained by the thread that calls processMainTasks, the other by
 * a single worker thread that takes tasks one at a time in posting order. One mutex guards both
 * queues and the stop and busy flags, with separate condition variables for the different waiters.
 * The worker starts in the constructor and is joined in the destructor, which drops background
 * tasks still queued but lets a running one finish.
 */
#include <weightfetch/paneexecutor.h>

namespace weightfetch {

PaneExecutor::PaneExecutor(Clock clock, Sleeper sleeper)
    : m_clock(std::move(clock)), m_sleeper(std::move(sleeper))
{
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    m_worker = std::thread([this] { backgroundLoop(); });
}

PaneExecutor::~PaneExecutor()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_backgroundTasks.clear();
    }
    m_backgroundReady.notify_all();
    m_sleepers.notify_all();
    m_worker.join();
}

void PaneExecutor::postToMain(Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mainTasks.push_back(std::move(task));
    }
    m_mainReady.notify_all();
}

void PaneExecutor::runInBackground(Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_backgroundTasks.push_back(std::move(task));
    }
    m_backgroundReady.notify_all();
}

void PaneExecutor::processMainTasks(std::chrono::milliseconds wait)
{
    std::deque<Task> tasks;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_mainReady.wait_for(lock, wait, [this] { return !m_mainTasks.empty(); });
        // Swapped out so that the tasks run without the mutex and may post again; what they post
        // waits for the next call.
        tasks.swap(m_mainTasks);
    }
    for (Task &task : tasks)
        task();
}

void PaneExecutor::waitForBackground()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Called from a background task this would never return, as the busy flag stays set until that
    // task ends.
    m_backgroundIdle.wait(lock, [this] { return m_backgroundTasks.empty() && !m_backgroundBusy; });
}

int64_t PaneExecutor::monotonicSeconds() const
{
    return m_clock();
}

void PaneExecutor::sleep(int seconds, const std::function<bool()> &interrupted)
{
    if (m_sleeper) {
        m_sleeper(seconds);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // interrupted runs with the mutex held, so it must not call a method here that locks it.
    m_sleepers.wait_for(lock, std::chrono::seconds(seconds),
                        [&] { return m_stopping || interrupted(); });
}

// Taking and releasing the mutex first keeps the notification from falling between a sleeper's
// check of its condition and its wait, where it would be lost.
void PaneExecutor::wakeSleepers()
{
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_sleepers.notify_all();
}

void PaneExecutor::backgroundLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_backgroundReady.wait(lock, [this] { return m_stopping || !m_backgroundTasks.empty(); });
        if (m_stopping)
            return;
        Task task = std::move(m_backgroundTasks.front());
        m_backgroundTasks.pop_front();
        m_backgroundBusy = true;
        lock.unlock();
        task();
        lock.lock();
        m_backgroundBusy = false;
        m_backgroundIdle.notify_all();
    }
}

} // namespace weightfetch
