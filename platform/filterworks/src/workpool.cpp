/*
 * Splits a range into pieces that the calling thread and the helpers claim from a shared atomic
 * counter. run() queues a Loop and works on it itself, while help() takes pieces of the front loop
 * until none is left to start and then retires it. The caller returns only when the count of ended
 * pieces is complete, which keeps the body it points to alive for the helpers.
 */
#include "workpool.h"

#include "workstop.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace filterworks {

namespace {

// Pieces per thread: enough that a slow piece leaves the others work to take.
constexpr int kPiecesPerThread = 4;

} // namespace

// Shared ownership lets a helper hold a loop after run() has returned: `next` is then past
// `pieces`, so the helper never touches the dangling `body`.
struct WorkPool::Loop {
    const std::function<void(const cv::Range &)> *body = nullptr;
    cv::Range range;
    int pieceSize = 1;
    int pieces = 0;
    const std::atomic<bool> *stop = nullptr;

    std::atomic<int> next{0};
    std::atomic<int> ended{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable allEnded;
    std::exception_ptr error;   // the first, under `mutex`
};

WorkPool::WorkPool(int helpers)
{
    for (int i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { help(); });
}

WorkPool::~WorkPool()
{
    {
        // Set under the mutex, or a helper between testing the condition and falling asleep would
        // miss the wake-up.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_helpers)
        thread.join();
}

WorkPool &WorkPool::engine()
{
    static WorkPool pool(int(std::max(1u, std::thread::hardware_concurrency())) - 1);
    return pool;
}

bool WorkPool::runPiece(Loop &loop)
{
    const int piece = loop.next.fetch_add(1);
    if (piece >= loop.pieces)
        return false;
    // A skipped piece still counts as ended below; otherwise run() would wait for ever after a
    // stop or an exception.
    if (!loop.failed.load() && !(loop.stop && loop.stop->load())) {
        const int start = loop.range.start + piece * loop.pieceSize;
        const int end = std::min(loop.range.end, start + loop.pieceSize);
        try {
            const WorkStop scope(loop.stop);
            (*loop.body)(cv::Range(start, end));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(loop.mutex);
            if (!loop.error)
                loop.error = std::current_exception();
            loop.failed = true;
        }
    }
    if (loop.ended.fetch_add(1) + 1 == loop.pieces) {
        // The lock keeps this notification from falling between the caller's test of `ended` and
        // its sleep.
        const std::lock_guard<std::mutex> lock(loop.mutex);
        loop.allEnded.notify_all();
    }
    return true;
}

void WorkPool::retire(const std::shared_ptr<Loop> &loop)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find(m_loops.begin(), m_loops.end(), loop);
    if (found != m_loops.end())
        m_loops.erase(found);
}

void WorkPool::help()
{
    for (;;) {
        std::shared_ptr<Loop> loop;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_loops.empty(); });
            if (m_quit)
                return;
            // The loop stays queued, so that other helpers can join it.
            loop = m_loops.front();
        }
        while (runPiece(*loop)) {
        }
        retire(loop);
    }
}

void WorkPool::run(const cv::Range &range, const std::function<void(const cv::Range &)> &body)
{
    const int length = range.end - range.start;
    if (length <= 0)
        return;
    auto loop = std::make_shared<Loop>();
    loop->body = &body;
    loop->range = range;
    // Both divisions round up: 100 items on 8 threads aim at 32 pieces, which gives a piece size
    // of 4 and 25 pieces.
    loop->pieceSize = std::max(1, (length + kPiecesPerThread * threads() - 1) / (kPiecesPerThread * threads()));
    loop->pieces = (length + loop->pieceSize - 1) / loop->pieceSize;
    loop->stop = currentStop();
    if (loop->pieces > 1 && !m_helpers.empty()) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_loops.push_back(loop);
        }
        m_wake.notify_all();
    }
    while (runPiece(*loop)) {
    }
    retire(loop);
    {
        std::unique_lock<std::mutex> lock(loop->mutex);
        loop->allEnded.wait(lock, [&] { return loop->ended.load() == loop->pieces; });
    }
    if (loop->error)
        std::rethrow_exception(loop->error);
}

void parallelFor(const cv::Range &range, const std::function<void(const cv::Range &)> &body)
{
    WorkPool::engine().run(range, body);
}

} // namespace filterworks
