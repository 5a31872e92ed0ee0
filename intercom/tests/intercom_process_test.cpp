// Launches of the application meeting each other: every peer is a process of its own, all of
// them in this test's private run-time folder.
#include <intercom/vintercom.h>
#include <intercom/vmergedata.h>
#include <intercom/vsemaphore.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

class Peer
{
public:
    explicit Peer(const QStringList &arguments)
    {
        m_process.setProgram(QStringLiteral(INTERCOM_PEER));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted(5000));
    }

    ~Peer()
    {
        if (m_process.state() == QProcess::Running) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for a report line starting with `prefix`; returns it, or empty after the time-out.
    QString waitFor(const QString &prefix, int milliseconds = 8000)
    {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
                m_seen << line;
                if (line.startsWith(prefix))
                    return line;
            }
            if (clock.elapsed() > milliseconds)
                return {};
            if (!m_process.waitForReadyRead(100) && m_process.state() != QProcess::Running
                && !m_process.canReadLine())
                return {};
        }
    }

    bool seen(const QString &line) const { return m_seen.contains(line); }

    void exitNormally()
    {
        m_process.write("exit\n");
        EXPECT_TRUE(m_process.waitForFinished(8000));
    }

    void kill() { ::kill(pid_t(m_process.processId()), SIGKILL); m_process.waitForFinished(5000); }

    int finish()
    {
        EXPECT_TRUE(m_process.waitForFinished(8000));
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    QStringList m_seen;
};

QStringList launch(const QString &key, const QString &data = QString())
{
    QStringList arguments{"--key", key};
    if (!data.isEmpty())
        arguments << "--data" << data;
    return arguments;
}

TEST(IntercomProcesses, SecondLaunchWithServerKeyHandsOverAndQuits)
{
    Peer server(launch("K"));
    ASSERT_EQ(server.waitFor("role"), "role server");
    const QString data = VMergeData::join({"/photos/a::b.jpg", "/photos/line\nbreak.jpg"});
    Peer second(launch("K", data));
    EXPECT_EQ(second.waitFor("role"), "role client");
    EXPECT_EQ(second.waitFor("answer"), "answer quit");
    EXPECT_EQ(second.finish(), 0);
    const QString merged = server.waitFor("merge ");
    EXPECT_EQ(VMergeData::split(merged.mid(6)),
              QStringList({"/photos/a::b.jpg", "/photos/line\nbreak.jpg"}));
}

TEST(IntercomProcesses, OtherKeyRunsItsOwnInstanceAndReceivesItsLaunches)
{
    Peer server(launch("K"));
    ASSERT_EQ(server.waitFor("role"), "role server");
    Peer first(launch("L", "/one.jpg"));
    EXPECT_EQ(first.waitFor("answer"), "answer continue");
    Peer second(launch("L", "/two.jpg"));
    EXPECT_EQ(second.waitFor("answer"), "answer quit");
    EXPECT_EQ(first.waitFor("merge "), "merge /two.jpg");
    EXPECT_FALSE(server.seen("merge /two.jpg"));
}

TEST(IntercomProcesses, LaunchOfServerWithoutKeyIsNotSwallowed)
{
    Peer server(QStringList{});
    ASSERT_EQ(server.waitFor("role"), "role server");
    Peer plain(launch("", "/a.jpg"));
    EXPECT_EQ(plain.waitFor("answer"), "answer continue");
}

struct EndCase {
    const char *name;
    bool killed; // killed: lock file and socket stay behind
};

const EndCase kEnds[] = {{"exits", false}, {"killed", true}};

class IntercomTakeover : public ::testing::TestWithParam<EndCase> {};

TEST_P(IntercomTakeover, ClientBecomesServerWhenTheServerEnds)
{
    auto server = std::make_unique<Peer>(launch("K"));
    ASSERT_EQ(server->waitFor("role"), "role server");
    Peer client(launch("L", "/one.jpg"));
    ASSERT_EQ(client.waitFor("answer"), "answer continue");

    // A killed server leaves its lock file and socket behind; the client may already be taking
    // them over by the time the kill returns, so only the outcome is checked.
    if (GetParam().killed) {
        server->kill();
    } else {
        server->exitNormally();
    }
    EXPECT_EQ(client.waitFor("role"), "role server");

    // The new server registered its own key: a launch with it merges there.
    Peer later(launch("L", "/two.jpg"));
    EXPECT_EQ(later.waitFor("answer"), "answer quit");
    EXPECT_EQ(client.waitFor("merge "), "merge /two.jpg");
}

INSTANTIATE_TEST_SUITE_P(Ends, IntercomTakeover, ::testing::ValuesIn(kEnds),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IntercomProcesses, StaleLockFileAndSocketAreTakenOver)
{
    const QString lock = VSemaphore::runtimeFolder() + "/" + VIntercom::lockName() + ".lock";
    {
        Peer killed(launch("K"));
        ASSERT_EQ(killed.waitFor("role"), "role server");
        killed.kill();
    }
    ASSERT_TRUE(QFileInfo::exists(lock));
    Peer server(launch("K"));
    EXPECT_EQ(server.waitFor("role"), "role server");
    Peer second(launch("K", "/a.jpg"));
    EXPECT_EQ(second.waitFor("answer"), "answer quit");
    EXPECT_EQ(server.waitFor("merge "), "merge /a.jpg");
}

} // namespace
