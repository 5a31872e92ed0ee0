/*
 * Checks start times read from the system for this process, its parent and a forked child that
 * ends at once.
 */
#include <timekeeper/processstart.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ProcessStart, RunningProcessesOnlyAndOneValuePerProcess)
{
    const std::uint64_t own = timekeeper::processStartTicks(getpid());
    EXPECT_GT(own, 0u);
    EXPECT_EQ(timekeeper::processStartTicks(getpid()), own);
    // Equality is allowed because both may start within one clock tick.
    EXPECT_LE(timekeeper::processStartTicks(getppid()), own);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    // Ended but not yet reaped, then reaped: neither runs.
    siginfo_t info{};
    // WNOWAIT waits for the end but leaves the child a zombie, which the next check needs.
    ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(timekeeper::processStartTicks(child), 0u);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(timekeeper::processStartTicks(child), 0u);
    EXPECT_EQ(timekeeper::processStartTicks(0), 0u);
}

} // namespace
