#pragma once

#include <opencv2/core.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace filterworks {

// The engine's own threads for its parallel loops. OpenCV runs one parallel_for_ at a time per
// process and any other, started meanwhile on any thread, on its caller alone: engine work started
// while the analysis, a read or a save used OpenCV's threads ran on one core. Here loops from
// several threads share the pool.
class WorkPool
{
public:
    // `helpers` threads besides the callers'.
    explicit WorkPool(int helpers);
    ~WorkPool();
    WorkPool(const WorkPool &) = delete;
    WorkPool &operator=(const WorkPool &) = delete;

    // Runs `body` over `range` in pieces on the pool's threads and the caller's, and returns once
    // every piece is done. Each piece runs under the caller's WorkStop; once it is set, no further
    // piece starts. A piece may run loops of its own: a caller works on its own loop while it
    // waits, so nesting cannot deadlock. The first exception a piece throws is rethrown here after
    // the pieces already running have ended; the pieces not yet started are skipped.
    void run(const cv::Range &range, const std::function<void(const cv::Range &)> &body);

    // Threads a loop can run on at once: the helpers and a caller.
    int threads() const { return int(m_helpers.size()) + 1; }

    // The engine's pool, one thread per core.
    static WorkPool &engine();

private:
    struct Loop;
    // Runs the next piece of `loop`; false when none is left to start.
    static bool runPiece(Loop &loop);
    void help();
    void retire(const std::shared_ptr<Loop> &loop);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Loop>> m_loops;   // loops with pieces perhaps not yet started
    bool m_quit = false;
    std::vector<std::thread> m_helpers;
};

// cv::parallel_for_ on the engine's pool.
void parallelFor(const cv::Range &range, const std::function<void(const cv::Range &)> &body);

} // namespace filterworks
