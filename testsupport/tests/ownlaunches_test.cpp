/*
 * Checks that endLaunchesIn() also ends processes that SIGTERM cannot stop. The fixture makes a
 * private run-time folder and a private copy of the shell; the test starts launches marked by that
 * folder, waits until both are fully up, ends them and looks for survivors. TearDown() repeats the
 * clean-up, so a failed assertion leaves no sleepers behind.
 */
#include "ownlaunches.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Launches of a copy of /bin/sh that ignore SIGTERM, each with a `sleep` it started in the
// background: one under nohup beside its parent shell, one in a session of its own.
class EndLaunches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(runtime));
        // Launches are recognised by the file they execute, so a copy of its own keeps them apart
        // from the system's shells.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        // A grace of 0 has expired at once, so this goes straight to SIGKILL.
        endLaunchesIn(program, runtime.toLocal8Bit(), 0);
        shell.waitForFinished();
    }

    QTemporaryDir home;
    // Both paths are built from `home`, which must therefore be declared before them.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    const QString program = home.filePath(QStringLiteral("stubborn"));
    QProcess shell;
};

TEST_F(EndLaunches, KillsLaunchesThatIgnoreTerminationOrLeftTheirParent)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Child processes inherit the variable, which is how processesIn() finds them even in another
    // session.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    shell.setProcessEnvironment(environment);
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    // Here $0 is the copied shell and $1 the script it runs. The final `wait` keeps the outer
    // shell alive beside the nohup launch.
    const QString launches = QStringLiteral(R"(nohup "$0" -c "$1" & setsid -f "$0" -c "$1" < /dev/null; wait)");
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), launches, program,
                                            QStringLiteral("trap '' TERM; sleep 600 & wait")});
    ASSERT_TRUE(shell.waitForStarted());

    const QByteArray folder = runtime.toLocal8Bit();
    // The script sets its trap before it starts `sleep`, so a visible `sleep` proves that its
    // shell already ignores SIGTERM.
    const auto sleeping = [&] {
        int count = 0;
        for (const pid_t pid : processesIn(folder)) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
            count += name.open(QIODevice::ReadOnly) && name.readAll() == "sleep\n";
        }
        return count;
    };
    const QDeadlineTimer started(20000);
    while (sleeping() < 2 && !started.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(sleeping(), 2);

    // The launches outlast the 200 ms of SIGTERM, so the SIGKILL stage has to end them.
    EXPECT_TRUE(endLaunchesIn(program, folder, 200));
    EXPECT_TRUE(processesIn(folder).isEmpty());
    // The killed shell is this program's child and has to be reaped here; processesIn() does not
    // list it while it waits for that.
    EXPECT_TRUE(shell.waitForFinished(10000));
}

} // namespace
