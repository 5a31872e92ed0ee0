#include "bands.h"
#include "workpool.h"
#include "workstop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace filterworks;

namespace {

// How often each index of [0, size) was visited.
std::vector<int> visits(WorkPool &pool, const cv::Range &range, int size)
{
    std::vector<std::atomic<int>> counts(size);
    pool.run(range, [&](const cv::Range &piece) {
        for (int i = piece.start; i < piece.end; ++i)
            ++counts[i];
    });
    return std::vector<int>(counts.begin(), counts.end());
}

} // namespace

TEST(WorkPool, VisitsEachIndexOnce)
{
    struct Case {
        int helpers, start, end;
    };
    for (const Case &c : {Case{0, 0, 5}, Case{3, 0, 1}, Case{3, 0, 16}, Case{3, 7, 1000}, Case{7, 0, 33}}) {
        WorkPool pool(c.helpers);
        std::vector<int> expected(c.end, 0);
        std::fill(expected.begin() + c.start, expected.end(), 1);
        EXPECT_EQ(visits(pool, cv::Range(c.start, c.end), c.end), expected) << c.helpers << " " << c.start << " " << c.end;
    }
    WorkPool pool(2);
    EXPECT_EQ(visits(pool, cv::Range(4, 4), 4), std::vector<int>(4, 0));
}

// Four pieces on three helpers and the caller: each piece waits until all four have started, so
// they can only finish if they run side by side.
TEST(WorkPool, SpreadsPiecesOverItsThreads)
{
    WorkPool pool(3);
    ASSERT_EQ(pool.threads(), 4);
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::thread::id> threads;
    bool together = true;
    pool.run(cv::Range(0, 4), [&](const cv::Range &) {
        std::unique_lock<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        arrived.notify_all();
        // A generous bound that only a pool running pieces one after another reaches.
        together &= arrived.wait_for(lock, std::chrono::minutes(1), [&] { return threads.size() == 4; });
    });
    EXPECT_TRUE(together);
    EXPECT_EQ(threads.size(), 4u);
}

TEST(WorkPool, NestedLoopsFinishOnASmallPool)
{
    for (int helpers : {0, 1, 3}) {
        WorkPool pool(helpers);
        std::atomic<int> inner{0};
        pool.run(cv::Range(0, 6), [&](const cv::Range &outer) {
            for (int i = outer.start; i < outer.end; ++i) {
                pool.run(cv::Range(0, 10), [&](const cv::Range &piece) {
                    pool.run(cv::Range(piece.start, piece.end), [&](const cv::Range &innermost) {
                        inner += innermost.end - innermost.start;
                    });
                });
            }
        });
        EXPECT_EQ(inner.load(), 60) << helpers;
    }
}

TEST(WorkPool, PiecesRunUnderTheCallersStop)
{
    WorkPool pool(3);
    std::atomic<bool> stop{false};
    const WorkStop scope(&stop);
    std::atomic<int> seen{0}, pieces{0};
    pool.run(cv::Range(0, 16), [&](const cv::Range &) {
        ++pieces;
        if (currentStop() == &stop)
            ++seen;
    });
    EXPECT_EQ(seen.load(), pieces.load());
    EXPECT_GT(pieces.load(), 0);

    stop = true;
    std::atomic<int> started{0};
    pool.run(cv::Range(0, 16), [&](const cv::Range &) { ++started; });
    EXPECT_EQ(started.load(), 0);
}

TEST(WorkPool, RethrowsThePiecesExceptionAndStaysUsable)
{
    WorkPool pool(3);
    const auto failing = [&](const cv::Range &piece) {
        if (piece.start <= 21 && 21 < piece.end)
            throw std::runtime_error("piece 21");
    };
    try {
        pool.run(cv::Range(0, 64), failing);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "piece 21");
    }
    // From a nested loop, through the outer one.
    EXPECT_THROW(pool.run(cv::Range(0, 4), [&](const cv::Range &) { pool.run(cv::Range(0, 64), failing); }),
                 std::runtime_error);
    EXPECT_EQ(visits(pool, cv::Range(0, 100), 100), std::vector<int>(100, 1));
}

// OpenCV runs one parallel loop per process at a time; the engine's bands must still spread over
// threads while another thread is inside one (a read, an analysis or a save).
TEST(WorkPool, BandsSpreadWhileAnOpenCvLoopRuns)
{
    if (WorkPool::engine().threads() < 2)
        GTEST_SKIP() << "one core";
    std::promise<void> entered, release;
    std::thread other([&, released = release.get_future()] {
        cv::parallel_for_(cv::Range(0, 1), [&](const cv::Range &) {
            entered.set_value();
            released.wait();
        });
    });
    entered.get_future().wait();

    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::thread::id> threads;
    bool together = true;
    const BandStep record{0, [&](const cv::Mat &rows, const BandInput &) {
                              std::unique_lock<std::mutex> lock(mutex);
                              threads.insert(std::this_thread::get_id());
                              arrived.notify_all();
                              // A bound that only bands run one after another reach; once reached, no band waits.
                              together = together && arrived.wait_for(lock, std::chrono::minutes(1), [&] { return threads.size() >= 2; });
                              return rows.clone();
                          }};
    const cv::Mat source(1024, 16, CV_32FC3, cv::Scalar::all(0.5));
    const cv::Mat result = processInBands(source, {record}, 1, CV_32F);
    release.set_value();
    other.join();
    EXPECT_TRUE(together);
    EXPECT_GE(threads.size(), 2u);
    EXPECT_EQ(cv::norm(result, source, cv::NORM_INF), 0.0);
}

// A step gets its rows handed over, so letting them go frees them, and reads them again as they
// were: a band's first step from the source, a later one from a copy kept for it.
TEST(Bands, StepsOwnTheirRowsAndReadThemAgain)
{
    cv::Mat source(300, 16, CV_8UC3);
    cv::randu(source, 0, 256);
    std::atomic<bool> firstOwns{true}, readAgain{true};
    const auto check = [&](cv::Mat rows, const BandInput &input, bool first) {
        if (first)
            firstOwns = firstOwns && rows.u->refcount == 1;
        const cv::Mat copy = rows.clone();
        rows.release();
        const cv::Mat again = input.read(cv::Range(0, input.rows()));
        readAgain = readAgain && again.size() == copy.size() && cv::norm(again, copy, cv::NORM_INF) == 0.0;
        // Something for the next step to tell apart from its input.
        return cv::Mat(copy * 0.5);
    };
    const std::vector<BandStep> steps{
        {5, [&](cv::Mat rows, const BandInput &input) { return check(std::move(rows), input, true); }},
        {3, [&](cv::Mat rows, const BandInput &input) { return check(std::move(rows), input, false); }},
    };
    cv::Mat expected;
    source.convertTo(expected, CV_32F, 0.25 / 255.0);
    const cv::Mat result = processInBands(source, steps, 1, CV_32F);
    EXPECT_TRUE(firstOwns);
    EXPECT_TRUE(readAgain);
    EXPECT_LT(cv::norm(result, expected, cv::NORM_INF), 1e-6);
}
