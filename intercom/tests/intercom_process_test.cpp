// Launches of the application meeting each other: every peer is a process of its own, all of
// them in this test's private run-time folder.
#include <intercom/vintercom.h>
#include <intercom/vmergedata.h>
#include <intercom/vsemaphore.h>

#include "casenames.h"
#include "fakeeditor.h"

#include <workspace/runningapplication.h>
#include <workspace/workspace.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "lineprotocol.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <optional>

namespace {

class Peer
{
public:
    explicit Peer(const QStringList &arguments,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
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

    qint64 processId() const { return m_process.processId(); }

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

struct PlainLaunchCase {
    const char *name;
    std::optional<QString> serverKey; // none: the server registers no key
    const char *answer;
};

const PlainLaunchCase kPlainLaunches[] = {
    {"plain_window", QString(), "answer quit"},
    {"bridge_without_key", std::nullopt, "answer continue"},
};

class PlainLaunch : public ::testing::TestWithParam<PlainLaunchCase> {};

TEST_P(PlainLaunch, GoesToAPlainWindowOnly)
{
    Peer server(GetParam().serverKey ? launch(*GetParam().serverKey) : QStringList{});
    ASSERT_EQ(server.waitFor("role"), "role server");
    Peer plain(launch("", "/a.jpg"));
    EXPECT_EQ(plain.waitFor("answer"), GetParam().answer);
    const bool merges = GetParam().serverKey.has_value();
    EXPECT_EQ(server.waitFor("merge ", merges ? 8000 : 300) == "merge /a.jpg", merges);
}

INSTANTIATE_TEST_SUITE_P(Servers, PlainLaunch, ::testing::ValuesIn(kPlainLaunches),
                         [](const auto &info) { return std::string(info.param.name); });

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

// Waits (bounded) until `condition` holds.
template<typename Condition>
bool eventually(Condition condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 20000)
        QThread::msleep(10);
    return condition();
}

enum class Receiver { Server, KeyHolder, None };

struct HostLaunchCase {
    const char *name;
    const char *key;
    Receiver receiver;
};

const HostLaunchCase kHostLaunches[] = {
    {"taken_by_the_server", "K", Receiver::Server},
    {"taken_by_the_holder_of_its_key", "L", Receiver::KeyHolder},
    {"going_on_as_its_own_instance", "M", Receiver::None},
};

class HostLaunch : public ::testing::TestWithParam<HostLaunchCase> {};

// A launch that a host started through the workspace: when a running instance takes it over, the
// host's wait follows that instance, named by its id and start time, until it ends (a start time
// lost on the way would end the wait at once); a launch that goes on reports none.
TEST_P(HostLaunch, IsFollowedToTheInstanceThatTookIt)
{
    Peer server(launch("K"));
    ASSERT_EQ(server.waitFor("role"), "role server");
    Peer holder(launch("L", "/one.jpg"));
    ASSERT_EQ(holder.waitFor("answer"), "answer continue");
    const QString identifier = QStringLiteral("com.example.Peer");
    ASSERT_FALSE(installFakeEditor(identifier, launch(GetParam().key, "/two.jpg"), INTERCOM_PEER).isEmpty());

    auto application = Workspace::shared().openUrls({}, Workspace::shared().urlForApplication(identifier), {});
    uninstallFakeEditor(identifier);
    ASSERT_TRUE(application);
    if (GetParam().receiver == Receiver::None) {
        // It ends with its standard input, which the workspace gives it closed.
        EXPECT_TRUE(eventually([&] { return application->isTerminated(); }));
        return;
    }
    Peer &receiver = GetParam().receiver == Receiver::Server ? server : holder;
    ASSERT_TRUE(eventually([&] { return application->processIdentifier() == receiver.processId(); }));
    // Time for a wrongly ended wait to show.
    QThread::msleep(300);
    EXPECT_FALSE(application->isTerminated());
    receiver.exitNormally();
    EXPECT_TRUE(eventually([&] { return application->isTerminated(); }));
}

INSTANTIATE_TEST_SUITE_P(Receivers, HostLaunch, ::testing::ValuesIn(kHostLaunches),
                         [](const auto &info) { return std::string(info.param.name); });

// Without XDG_RUNTIME_DIR the run-time folder falls back to the shared temporary folder, where
// another user may have made the folders first.
TEST(IntercomProcesses, RuntimeFoldersMadeByAnotherUserAreNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the right to give a folder away";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    QStringList squatted;
    for (const QString &name : {"runtime-" + user, "varnel-runtime-" + user}) {
        const QByteArray path = QFile::encodeName(temp.filePath(name));
        ASSERT_EQ(::mkdir(path, 0777), 0);
        ASSERT_EQ(::chmod(path, 0777), 0);
        ASSERT_EQ(::chown(path, 65534, 65534), 0);
        squatted << temp.filePath(name);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", temp.path());

    Peer first(launch("K"), environment);
    EXPECT_EQ(first.waitFor("role"), "role server");
    Peer second(launch("K", "/a.jpg"), environment);
    // Each runs on its own rather than in a folder the other user controls.
    EXPECT_EQ(second.waitFor("role"), "role server");
    for (const QString &folder : squatted)
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList()) << folder.toStdString();
}

// A server of another user: bound as this user, listening as "nobody", whose credentials the
// connection carries. Reports on `report` how many bytes the launch sent it.
pid_t startForeignServer(const QByteArray &path, int report)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0
        || ::listen(server, 4) != 0)
        ::_exit(1);
    pollfd incoming{server, POLLIN, 0};
    if (::poll(&incoming, 1, 10000) != 1)
        ::_exit(2);
    const int connection = ::accept(server, nullptr, nullptr);
    (void)::send(connection, "quit\n", 5, MSG_NOSIGNAL);
    int received = 0;
    char buffer[256];
    pollfd readable{connection, POLLIN, 0};
    while (::poll(&readable, 1, 2000) == 1) {
        const ssize_t count = ::read(connection, buffer, sizeof buffer);
        if (count <= 0)
            break;
        received += int(count);
    }
    (void)::write(report, &received, sizeof received);
    ::_exit(0);
}

TEST(IntercomClient, LaunchIsNotHandedToAServerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the right to run a process as another user";
    QLockFile held(VSemaphore::runtimeFolder() + "/" + VIntercom::lockName() + ".lock");
    ASSERT_TRUE(held.tryLock(0));
    const QByteArray path = QFile::encodeName(intercom::socketPath(VIntercom::serverName()));
    QFile::remove(QFile::decodeName(path));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t server = startForeignServer(path, report[1]);
    ASSERT_GT(server, 0);
    ::close(report[1]);
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(QFile::decodeName(path)) && clock.elapsed() < 5000)
        QThread::msleep(10);

    {
        VIntercom intercom(qApp);
        ASSERT_FALSE(intercom.isServer());
        emit intercom.send("plugin:X::/private/photo.jpg");
        EXPECT_TRUE(intercom.waitForContinue()); // the foreign "quit" is not followed
    }
    int received = -1;
    pollfd done{report[0], POLLIN, 0};
    if (::poll(&done, 1, 15000) == 1)
        (void)::read(report[0], &received, sizeof received);
    ::close(report[0]);
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    EXPECT_EQ(received, 0);
}

} // namespace
