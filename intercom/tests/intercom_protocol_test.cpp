#include <intercom/handovermessage.h>
#include <intercom/vintercom.h>
#include <intercom/vmergedata.h>

#include "lineprotocol.h"
#include "vserverworker.h"

#include "casenames.h"
#include "messagecapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <timekeeper/processstart.h>
#include <varnel/version.h>

#include <cstring>
#include <memory>
#include <vector>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The answer of an in-process server that took a launch: the process it names is this one, as the
// server itself and the raw clients that hold keys all run here.
QByteArray quitFromThisProcess()
{
    return "quit:" + QByteArray::number(QCoreApplication::applicationPid()) + ' '
        + QByteArray::number(quint64(timekeeper::processStartTicks(::getpid())));
}

TEST(LineReader, JoinsPiecesAndDropsOverlongLines)
{
    intercom::LineReader reader;
    EXPECT_TRUE(reader.feed("plug").isEmpty());
    EXPECT_EQ(reader.feed("in:a::b\ncont\nmer"), QList<QByteArray>({"plugin:a::b", "cont"}));
    EXPECT_EQ(reader.feed("ge:x\n\n"), QList<QByteArray>({"merge:x", ""}));

    const QByteArray big(intercom::kMaxLineBytes, 'x');
    EXPECT_EQ(reader.feed(big), QList<QByteArray>());
    EXPECT_EQ(reader.feed(big + "tail\nnext\n"), QList<QByteArray>({"next"}));
    EXPECT_EQ(reader.feed(big.left(1000) + "\n"), QList<QByteArray>({big.left(1000)}));
}

// Messages longer than a line travel as continued lines, each under the line cap, and arrive whole
// however the bytes are cut; escape pairs are never split across lines.
TEST(LineReader, JoinsContinuedLinesIntoOneMessage)
{
    for (const char filler : {'x', '\\', '\n'}) {
        const QString message = "plugin:K::" + QString(int(intercom::kMaxLineBytes * 2.5), QLatin1Char(filler)) + "end\\";
        const QByteArray lines = intercom::encodeLine(message);
        ASSERT_GT(lines.count('\n'), 2);
        for (const QByteArray &line : lines.split('\n'))
            EXPECT_LE(line.size(), intercom::kMaxLineBytes);
        intercom::LineReader reader;
        QList<QByteArray> messages;
        for (qsizetype at = 0; at < lines.size(); at += 777777)
            messages += reader.feed(lines.mid(at, 777777));
        messages += reader.feed("cont\n");
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(intercom::decodeLine(messages.at(0)) == message);
        EXPECT_EQ(messages.at(1), "cont");
    }
}

TEST(LineReader, DropsMessagesOverTheCapAndGoesOn)
{
    // Over the cap once escaped: the sender refuses it.
    EXPECT_TRUE(intercom::encodeLine(QString(intercom::kMaxMessageBytes / 2 + 1, QLatin1Char('\\'))).isEmpty());

    intercom::LineReader reader;
    const QByteArray piece = QByteArray(intercom::kMaxLineBytes - 1, 'x') + "\\\n";
    QList<QByteArray> messages;
    for (qsizetype sent = 0; sent <= intercom::kMaxMessageBytes; sent += piece.size() - 2)
        messages += reader.feed(piece);
    messages += reader.feed("tail\nnext\n");
    EXPECT_EQ(messages, QList<QByteArray>({"next"}));
}

TEST(LineEncoding, RoundTripsBreaksAndBackslashes)
{
    for (const QString &text : {QString("plain"), QString("a\nb\r\nc"), QString("back\\nslash\\"),
                                QString::fromUtf8("ünï 写真")}) {
        const QByteArray line = intercom::encodeLine(text);
        EXPECT_EQ(line.count('\n'), 1) << text.toStdString();
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(intercom::decodeLine(line.chopped(1)), text);
    }
}

TEST(MergeData, PathsWithSeparatorsSurvive)
{
    const QStringList items{"/a/b.jpg", "/odd::name.jpg", "/line\nbreak.jpg", "/100%3A.jpg",
                            "C:/x:", ""};
    const QString joined = VMergeData::join(items);
    EXPECT_FALSE(joined.contains('\n'));
    EXPECT_EQ(joined.split("::").size(), items.size());
    EXPECT_EQ(VMergeData::split(joined), items);
    EXPECT_EQ(VMergeData::split("/a.jpg::/b.jpg"), QStringList({"/a.jpg", "/b.jpg"}));
}

// A raw client of the in-process server.
class Client
{
public:
    explicit Client(const QString &serverName = VIntercom::serverName())
    {
        m_socket.connectToServer(intercom::socketPath(serverName));
        EXPECT_TRUE(m_socket.waitForConnected(2000));
    }

    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // The next line from the server, empty when none comes in time; runs the event loop so
    // that the server's answers and signals are delivered.
    QByteArray line(int milliseconds = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_socket.canReadLine() && clock.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_socket.waitForReadyRead(20);
        }
        return m_socket.canReadLine() ? m_socket.readLine().chopped(1) : QByteArray();
    }

    // Writes `bytes` and runs the event loop until an in-process server has read them.
    void send(const QByteArray &bytes)
    {
        write(bytes);
        QElapsedTimer clock;
        clock.start();
        while (m_socket.bytesToWrite() > 0 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_socket.waitForBytesWritten(20);
        }
        QTest::qWait(200);
    }

    void close() { m_socket.abort(); }

    // Whether the server closes the connection within the time given.
    bool closedByServer(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_socket.state() == QLocalSocket::ConnectedState && clock.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_socket.waitForDisconnected(20);
        }
        return m_socket.state() != QLocalSocket::ConnectedState;
    }

private:
    QLocalSocket m_socket;
};

class ServerProtocol : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_intercom.isServer());
        emit m_intercom.setExternalEditor("K");
    }

    VIntercom m_intercom{qApp};
};

struct OwnKeyCase {
    const char *name;
    const char *key;
    const char *line;
    const char *data;
};

// A plain window registers the empty key and takes plain launches.
const OwnKeyCase kOwnKeys[] = {
    {"editor_key", "K", "plugin:K::/a.jpg::/b.jpg\n", "/a.jpg::/b.jpg"},
    {"empty_key_of_a_plain_window", "", "plugin:::/a.jpg\n", "/a.jpg"},
};

class ServerOwnKey : public ServerProtocol, public ::testing::WithParamInterface<OwnKeyCase> {};

TEST_P(ServerOwnKey, MergesIntoServerWithDataIntact)
{
    emit m_intercom.setExternalEditor(GetParam().key);
    QSignalSpy merges(&m_intercom, &VIntercom::mergeInstance);
    Client client;
    client.write(GetParam().line);
    EXPECT_EQ(client.line(), quitFromThisProcess());
    ASSERT_TRUE(merges.count() == 1 || merges.wait(2000));
    EXPECT_EQ(merges.at(0).at(0).toString(), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(Keys, ServerOwnKey, ::testing::ValuesIn(kOwnKeys),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerProtocol, KeyHolderReceivesLaterLaunches)
{
    Client holder;
    holder.write("plugin:L::/first.jpg\n");
    EXPECT_EQ(holder.line(), "cont");
    Client later;
    later.write("plugin:L::/second.jpg\n");
    EXPECT_EQ(later.line(), quitFromThisProcess());
    EXPECT_EQ(holder.line(), "merge:/second.jpg");

    // Once the holder is gone, the key goes to the next launch.
    holder.close();
    Client next;
    next.write("plugin:L::/third.jpg\n");
    EXPECT_EQ(next.line(), "cont");
}

TEST_F(ServerProtocol, LinesAreAnsweredInOrderAndOthersIgnored)
{
    Client client;
    client.write("Plugin:K::x\nhello\nplugin:M\nplugin:K::y\n");
    EXPECT_EQ(client.line(), "cont"); // "plugin:M": the whole rest is the key
    EXPECT_EQ(client.line(), quitFromThisProcess());
    EXPECT_EQ(client.line(500), "");
    Client second;
    second.write("plugin:M::z\n");
    EXPECT_EQ(second.line(), quitFromThisProcess());
    EXPECT_EQ(client.line(), "merge:z");
}

// A launch holds one key: naming another gives up the first, so one connection cannot pile keys up.
TEST_F(ServerProtocol, AConnectionHoldsOneKey)
{
    Client holder;
    holder.write("plugin:A\n");
    EXPECT_EQ(holder.line(), "cont");
    holder.write("plugin:B\n");
    EXPECT_EQ(holder.line(), "cont");
    Client later;
    later.write("plugin:A::/x.jpg\n");
    EXPECT_EQ(later.line(), "cont");
    Client other;
    other.write("plugin:B::/y.jpg\n");
    EXPECT_EQ(other.line(), quitFromThisProcess());
    EXPECT_EQ(holder.line(), "merge:/y.jpg");
}

// A stream of lines of no use would fill the log: its sender is dropped, others are still answered.
TEST_F(ServerProtocol, AStreamOfOtherLinesIsDropped)
{
    Client junk;
    junk.send(QByteArray("x\n").repeated(1000));
    EXPECT_TRUE(junk.closedByServer(3000));
    Client launch;
    launch.write("plugin:N\n");
    EXPECT_EQ(launch.line(), "cont");
}

// Keys are compared whole, whatever ':' they hold: each launch reaches the window or the holder of
// its own key only, with its data intact.
TEST_F(ServerProtocol, KeysWithColonsReachOnlyTheirOwnWindow)
{
    emit m_intercom.setExternalEditor("K:");
    QSignalSpy merges(&m_intercom, &VIntercom::mergeInstance);
    const QStringList keys{"K", ":K", "K::L", "K%3A", "K:::/x.jpg"};
    std::vector<std::unique_ptr<Client>> holders;
    for (const QString &key : keys) {
        holders.push_back(std::make_unique<Client>());
        holders.back()->write(intercom::encodeLine(handOverMessage(key, "")));
        EXPECT_EQ(holders.back()->line(), "cont") << key.toStdString();
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString data = VMergeData::join({QStringLiteral("/photo:%1.jpg").arg(i)});
        Client later;
        later.write(intercom::encodeLine(handOverMessage(keys.at(i), data)));
        EXPECT_EQ(later.line(), quitFromThisProcess()) << keys.at(i).toStdString();
        EXPECT_EQ(holders.at(i)->line(), "merge:" + data.toUtf8()) << keys.at(i).toStdString();
    }
    Client own;
    own.write(intercom::encodeLine(handOverMessage("K:", "/own.jpg")));
    EXPECT_EQ(own.line(), quitFromThisProcess());
    ASSERT_TRUE(merges.count() == 1 || merges.wait(2000));
    EXPECT_EQ(merges.count(), 1);
    EXPECT_EQ(merges.at(0).at(0).toString(), "/own.jpg");
}

// An asking launch (the early hand-over) is taken like any other, but one that goes on holds no key:
// it closes at once, and a launch merged into it would be lost. The next launch holds the key.
TEST_F(ServerProtocol, AnAskingLaunchNeverHoldsItsKey)
{
    QSignalSpy merges(&m_intercom, &VIntercom::mergeInstance);
    Client asking;
    asking.write(intercom::encodeLine(handOverMessage("L", "/first.jpg", HandOver::Ask)));
    EXPECT_EQ(asking.line(), "cont");
    Client holder;
    holder.write(intercom::encodeLine(handOverMessage("L", "/second.jpg")));
    EXPECT_EQ(holder.line(), "cont");
    EXPECT_EQ(asking.line(300), "");

    Client later;
    later.write(intercom::encodeLine(handOverMessage("L", "/third.jpg", HandOver::Ask)));
    EXPECT_EQ(later.line(), quitFromThisProcess());
    EXPECT_EQ(holder.line(), "merge:/third.jpg");
    Client own;
    own.write(intercom::encodeLine(handOverMessage("K", "/own.jpg", HandOver::Ask)));
    EXPECT_EQ(own.line(), quitFromThisProcess());
    ASSERT_TRUE(merges.count() == 1 || merges.wait(2000));
    EXPECT_EQ(merges.at(0).at(0).toString(), "/own.jpg");
}

// Once the application's event loop has ended, a launch merged into it would never be shown: its
// own launches go on as instances of their own, and the first that stays holds the key for later ones.
TEST_F(ServerProtocol, AnApplicationThatQuitsTakesNoLaunch)
{
    QSignalSpy merges(&m_intercom, &VIntercom::mergeInstance);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    Client asking;
    asking.write(intercom::encodeLine(handOverMessage("K", "/a.jpg", HandOver::Ask)));
    EXPECT_EQ(asking.line(), "cont");
    Client launch;
    launch.write("plugin:K::/b.jpg\n");
    EXPECT_EQ(launch.line(), "cont");
    Client later;
    later.write("plugin:K::/c.jpg\n");
    EXPECT_EQ(later.line(), quitFromThisProcess());
    EXPECT_EQ(launch.line(), "merge:/c.jpg");
    QTest::qWait(100);
    EXPECT_EQ(merges.count(), 0);
}

// A server that registered no key (the image-editor bridge) swallows no launch: the first plain
// launch registers the empty key and takes the later ones.
TEST(ServerWithoutKey, PlainLaunchesMeetAtTheFirstPlainWindow)
{
    VIntercom intercom(qApp);
    ASSERT_TRUE(intercom.isServer());
    QSignalSpy merges(&intercom, &VIntercom::mergeInstance);
    Client first;
    first.write("plugin:::/a.jpg\n");
    EXPECT_EQ(first.line(), "cont");
    Client second;
    second.write("plugin:::/b.jpg\n");
    EXPECT_EQ(second.line(), quitFromThisProcess());
    EXPECT_EQ(first.line(), "merge:/b.jpg");
    EXPECT_EQ(merges.count(), 0);
}

TEST_F(ServerProtocol, LongLinesArriveWhole)
{
    QSignalSpy merges(&m_intercom, &VIntercom::mergeInstance);
    QStringList paths;
    for (int i = 0; i < 30000; ++i)
        paths << QStringLiteral("/photos/some folder/with a long name/image_%1.jpg").arg(i);
    const QString data = VMergeData::join(paths);
    ASSERT_GT(data.size(), intercom::kMaxLineBytes);
    Client client;
    client.write(intercom::encodeLine("plugin:K::" + data));
    EXPECT_EQ(client.line(), quitFromThisProcess());
    ASSERT_TRUE(merges.count() == 1 || merges.wait(2000));
    EXPECT_EQ(VMergeData::split(merges.at(0).at(0).toString()), paths);

    // A line over the cap is dropped whole; the connection goes on.
    client.write("plugin:K::" + QByteArray(intercom::kMaxLineBytes + 10, 'x') + "\nplugin:N\n");
    EXPECT_EQ(client.line(), "cont");
}

TEST_F(ServerProtocol, LockFileAndSocketAreInThePrivateRuntimeFolder)
{
    const QString folder = VSemaphore::runtimeFolder();
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo::exists(folder + "/Varnel Lumvex" VARNEL_VERSION ".lock"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + VIntercom::serverName()));
    EXPECT_EQ(VIntercom::serverName(), QString(QCryptographicHash::hash(
                                           "Varnel Lumvex" VARNEL_VERSION, QCryptographicHash::Md5)
                                           .toHex()));
}

// ---- connections a server keeps --------------------------------------------------------------

TEST(ServerConnections, IdleConnectionsAreDroppedAndKeyHoldersKept)
{
    VServerWorker server(nullptr, "idle-test", {8, 500, 1000});
    Client holder("idle-test");
    holder.write("plugin:L::/a.jpg\n");
    EXPECT_EQ(holder.line(), "cont");
    Client silent("idle-test");
    EXPECT_TRUE(silent.closedByServer(5000));

    Client later("idle-test");
    later.write("plugin:L::/b.jpg\n");
    EXPECT_EQ(later.line(), quitFromThisProcess());
    EXPECT_EQ(holder.line(), "merge:/b.jpg");
}

TEST(ServerConnections, AFullServerDropsTheLongestIdleAndNeverAKeyHolder)
{
    VServerWorker server(nullptr, "full-test", {3, 60000, 1000});
    Client oldest("full-test");
    QTest::qWait(50);
    Client newer("full-test");
    Client holder("full-test");
    holder.write("plugin:H::\n");
    ASSERT_EQ(holder.line(), "cont");

    Client fourth("full-test");
    fourth.write("plugin:X::\n");
    EXPECT_EQ(fourth.line(), "cont");
    EXPECT_TRUE(oldest.closedByServer(2000));
    EXPECT_FALSE(newer.closedByServer(100));

    Client fifth("full-test");
    fifth.write("plugin:Y::\n");
    EXPECT_EQ(fifth.line(), "cont");
    EXPECT_TRUE(newer.closedByServer(2000));

    // Every place is held by a key: newcomers are turned away, the holders stay, and the run of
    // refusals is logged once.
    MessageCapture capture("varnel.intercom");
    for (int i = 0; i < 3; ++i) {
        Client refused("full-test");
        refused.write("plugin:Z::\n");
        EXPECT_TRUE(refused.closedByServer(2000));
    }
    EXPECT_FALSE(holder.closedByServer(100));
    EXPECT_EQ(capture.count("Refusing local connections"), 1);
}

// Messages under way are bounded for all connections together: one that would take the total over
// the cap is dropped with its connection, and a finished message frees its share.
TEST(ServerConnections, MessagesUnderWayShareOneCap)
{
    VServerWorker server(nullptr, "cap-test", {8, 60000, 1000, 3 * intercom::kMaxLineBytes});
    server.setExternalEditor("K");
    const QByteArray lines =
        intercom::encodeLine("plugin:K::" + QString(int(intercom::kMaxLineBytes * 1.2), QLatin1Char('x')));
    const QByteArray unfinished = lines.chopped(1);
    Client first("cap-test");
    Client second("cap-test");
    Client third("cap-test");
    first.send(unfinished);
    second.send(unfinished);
    third.send(unfinished);
    EXPECT_TRUE(third.closedByServer(2000));
    EXPECT_FALSE(first.closedByServer(100));
    EXPECT_FALSE(second.closedByServer(100));

    first.write("\n");
    EXPECT_EQ(first.line(), quitFromThisProcess());
    Client fourth("cap-test");
    fourth.send(lines);
    EXPECT_EQ(fourth.line(), quitFromThisProcess());
    second.write("\n");
    EXPECT_EQ(second.line(), quitFromThisProcess());
}

// A launch that stopped waiting goes on with its files itself: a server that reads its message only
// after it closed the connection drops it instead of opening the files a second time.
TEST(ServerConnections, AMessageWhoseSenderHasGoneIsDropped)
{
    VServerWorker server(nullptr, "gone-test");
    server.setExternalEditor("K");
    QSignalSpy merges(&server, &VServerWorker::mergeInstance);
    {
        Client gone("gone-test");
        gone.write("plugin:K::/late.jpg\nplugin:L::\n");
        gone.close();
    }
    Client later("gone-test");
    later.write("plugin:L::/later.jpg\n");
    EXPECT_EQ(later.line(), "cont"); // the gone sender registered no key
    later.write("plugin:K::/later.jpg\n");
    EXPECT_EQ(later.line(), quitFromThisProcess());
    ASSERT_EQ(merges.count(), 1);
    EXPECT_EQ(merges.at(0).at(0).toString(), "/later.jpg");
}

// Qt closes a local server for good when an accept fails (no file descriptor left).
TEST(ServerConnections, ListensAgainAfterAFailedAccept)
{
    VServerWorker server(nullptr, "accept-test", {8, 60000, 50});
    const QString path = intercom::socketPath("accept-test");
    const int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(raw, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));

    // No descriptor can be opened while the limit is the lowest free one.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const bool connected = ::connect(raw, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // The failed accept closes the listening socket, which hangs up on the waiting connection.
    pollfd waiting{raw, POLLIN, 0};
    QElapsedTimer clock;
    clock.start();
    while (connected && ::poll(&waiting, 1, 0) == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ::close(raw);
    ASSERT_TRUE(connected);
    ASSERT_NE(waiting.revents, 0) << "the accept did not fail";

    clock.restart();
    while (!QFileInfo::exists(path) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Client client("accept-test");
    client.write("plugin:A::\n");
    EXPECT_EQ(client.line(), "cont");
}

struct AnswerCase {
    const char *name;
    const char *answer; // null: the server never answers
    bool expected;
    int minimumMs;
};

const AnswerCase kAnswers[] = {
    {"quit", "quit\n", false, 0},
    {"cont", "cont\n", true, 0},
    {"silence", nullptr, true, 4700}, // a coarse timer may end 5% early
};

// Stands in for a running instance: holds the election lock and listens where launches connect.
void listenAsRunningInstance(QLockFile &held, QLocalServer &server)
{
    ASSERT_TRUE(held.tryLock(0));
    const QString name = intercom::socketPath(VIntercom::serverName());
    QLocalServer::removeServer(name);
    ASSERT_TRUE(server.listen(name));
}

class ClientWait : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ClientWait, WaitForContinueFollowsTheAnswer)
{
    QLockFile held(VSemaphore::runtimeFolder() + "/" + VIntercom::lockName() + ".lock");
    QLocalServer server;
    ASSERT_NO_FATAL_FAILURE(listenAsRunningInstance(held, server));
    const char *answer = GetParam().answer;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, [socket, answer] {
            if (socket->canReadLine() && answer) {
                socket->readAll();
                socket->write(answer);
            }
        });
    });

    VIntercom intercom(qApp);
    ASSERT_FALSE(intercom.isServer());
    emit intercom.send("plugin:X::/a.jpg");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(intercom.waitForContinue(), GetParam().expected);
    EXPECT_GE(clock.elapsed(), GetParam().minimumMs);
    EXPECT_LT(clock.elapsed(), GetParam().minimumMs + 2000);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClientWait, ::testing::ValuesIn(kAnswers),
                         [](const auto &info) { return std::string(info.param.name); });

// A running instance that turns every connection away (all its places held): the launch connects
// again after growing pauses instead of at once, and says so once.
TEST(ClientElection, ConnectsAgainAfterGrowingPausesWhenTurnedAway)
{
    QLockFile held(VSemaphore::runtimeFolder() + "/" + VIntercom::lockName() + ".lock");
    QLocalServer server;
    ASSERT_NO_FATAL_FAILURE(listenAsRunningInstance(held, server));
    int attempts = 0;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            ++attempts;
            socket->abort();
            socket->deleteLater();
        }
    });

    MessageCapture capture("varnel.intercom");
    {
        VIntercom intercom(qApp);
        ASSERT_FALSE(intercom.isServer());
        QTest::qWait(3000);
    }
    // At once, again and again, three seconds held hundreds of tries; pauses of 0.25, 0.5, 1 and
    // 2 s leave four.
    EXPECT_GE(attempts, 2);
    EXPECT_LE(attempts, 5);
    EXPECT_EQ(capture.count("closed the connection without an answer"), 1);
}

} // namespace
