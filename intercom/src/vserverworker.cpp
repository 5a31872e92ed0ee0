#include "vserverworker.h"

#include <intercom/vintercom.h>
#include <intercom/vmergedata.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include <timekeeper/processstart.h>

#include <poll.h>
#include <unistd.h>

namespace {

// Lines other than "plugin:" and "ask:" a connection may send before it is dropped.
constexpr int kMaxIgnoredLines = 16;

} // namespace

VServerWorker::VServerWorker(VIntercom *intercom, const QString &serverName, ConnectionLimits limits)
    : VIntercomWorker(intercom),
      m_localServer(new QLocalServer(this)),
      m_socketName(intercom::socketPath(serverName)),
      m_limits(limits),
      m_listenWatch(new QTimer(this))
{
    connect(m_localServer, &QLocalServer::newConnection, this, &VServerWorker::newConnection);
    qCInfo(lcIntercom) << "Starting local server" << m_socketName;
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    listen();
    if (!m_listening)
        qCWarning(lcIntercom) << "Failed to start local server:" << m_localServer->errorString();
    connect(m_listenWatch, &QTimer::timeout, this, &VServerWorker::keepListening);
    m_listenWatch->start(m_limits.listenRetryMs);
}

VServerWorker::~VServerWorker()
{
    m_localServer->close();
    for (QLocalSocket *socket : std::as_const(m_clients)) {
        socket->disconnect(this);
        socket->abort();
    }
}

void VServerWorker::listen()
{
    // A socket left behind by an ended process is ours to replace: this process holds the lock.
    QLocalServer::removeServer(m_socketName);
    m_listening = m_localServer->listen(m_socketName);
    if (m_listening)
        qCDebug(lcIntercom) << "Local server started on" << m_localServer->serverName();
}

void VServerWorker::keepListening()
{
    if (m_localServer->isListening())
        return;
    if (m_listening)
        qCWarning(lcIntercom) << "Local server stopped listening:" << m_localServer->errorString();
    listen();
    if (m_listening)
        qCInfo(lcIntercom) << "Local server listens again";
}

void VServerWorker::setExternalEditor(QString externalEditor)
{
    // The empty key is a key: a plain window takes plain launches.
    m_externalEditor = externalEditor;
}

void VServerWorker::newConnection()
{
    while (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
        if (!intercom::peerIsSameUser(socket)) {
            qCWarning(lcIntercom) << "Refusing local connection of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_clients.size() >= m_limits.maxConnections && !evictIdleConnection()) {
            refuse(socket);
            continue;
        }
        accept(socket);
    }
}

// Turns a connection away. A launch turned away tries again, so a run of refusals is logged once.
void VServerWorker::refuse(QLocalSocket *socket)
{
    if (!m_refusing)
        qCWarning(lcIntercom) << "Refusing local connections while all" << m_limits.maxConnections
                              << "connections hold a key";
    m_refusing = true;
    socket->abort();
    socket->deleteLater();
}

void VServerWorker::accept(QLocalSocket *socket)
{
    qCInfo(lcIntercom) << "New socket connection" << socket;
    m_refusing = false;
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { socketDisconnected(socket); });
    connect(socket, &QLocalSocket::errorOccurred, this,
            [socket](QLocalSocket::LocalSocketError error) {
                qCWarning(lcIntercom) << "Socket Error:" << error << socket->errorString();
            });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
    auto *idleTimer = new QTimer(socket);
    idleTimer->setSingleShot(true);
    connect(idleTimer, &QTimer::timeout, this, [this, socket] {
        qCInfo(lcIntercom) << "Dropping idle socket" << socket;
        dropConnection(socket);
    });
    idleTimer->start(m_limits.idleTimeoutMs);
    Connection &connection = m_connections[socket];
    connection.idleTimer = idleTimer;
    connection.idleSince.start();
    // Read while the peer has just connected, before it could end and its id go to a later process.
    connection.peer = intercom::peerProcess(socket);
    m_clients.append(socket);
    // Lines that came with the connection are already waiting.
    if (socket->bytesAvailable() > 0)
        readLines(socket);
}

// Drops the connection that has been idle longest among those that hold no key.
bool VServerWorker::evictIdleConnection()
{
    QLocalSocket *longestIdle = nullptr;
    qint64 longest = -1;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const qint64 idle = it->idleSince.nsecsElapsed();
        if (it->idleTimer->isActive() && idle > longest) {
            longestIdle = it.key();
            longest = idle;
        }
    }
    if (!longestIdle)
        return false;
    qCInfo(lcIntercom) << "Dropping idle socket" << longestIdle << "to make room";
    dropConnection(longestIdle);
    return true;
}

void VServerWorker::dropConnection(QLocalSocket *socket)
{
    socket->disconnect(this);
    forget(socket);
    socket->abort();
}

void VServerWorker::socketDisconnected(QLocalSocket *socket)
{
    qCInfo(lcIntercom) << "Socket disconnected" << socket;
    forget(socket);
}

void VServerWorker::releaseKeys(QLocalSocket *socket)
{
    for (auto it = m_keys.begin(); it != m_keys.end();)
        it = it.value() == socket ? m_keys.erase(it) : std::next(it);
}

void VServerWorker::forget(QLocalSocket *socket)
{
    releaseKeys(socket);
    m_clients.removeAll(socket);
    m_connections.remove(socket);
    socket->deleteLater();
}

void VServerWorker::readLines(QLocalSocket *socket)
{
    const auto connection = m_connections.find(socket);
    if (connection == m_connections.end())
        return;
    const QByteArray data = socket->readAll();
    if (pendingBytes() + data.size() > m_limits.maxPendingBytes) {
        qCWarning(lcIntercom) << "Dropping socket" << socket << "as the messages under way would hold more than"
                              << m_limits.maxPendingBytes << "bytes";
        dropConnection(socket);
        return;
    }
    const QList<QByteArray> lines = connection->reader.feed(data);
    QTimer *idleTimer = connection->idleTimer;
    if (!lines.isEmpty())
        connection->idleSince.start();
    for (const QByteArray &line : lines) {
        handleMessage(socket, intercom::decodeLine(line));
        if (!m_connections.contains(socket))
            return; // an answer found it closed
    }
    // A key holder waits for later launches as long as it runs; others must keep talking.
    if (std::find(m_keys.cbegin(), m_keys.cend(), socket) != m_keys.cend())
        idleTimer->stop();
    else if (!lines.isEmpty())
        idleTimer->start();
}

qsizetype VServerWorker::pendingBytes() const
{
    qsizetype total = 0;
    for (const Connection &connection : m_connections)
        total += connection.reader.heldBytes();
    return total;
}

// Whether the sender closed its end: a launch that stopped waiting for an answer goes on with its
// files itself, so taking them as well would open them twice.
bool VServerWorker::senderHasGone(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return true;
    pollfd descriptor{int(socket->socketDescriptor()), 0, 0};
    return ::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & (POLLHUP | POLLERR)) != 0;
}

bool VServerWorker::writeLine(QLocalSocket *socket, const QString &message)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray line = intercom::encodeLine(message);
    if (line.isEmpty() || socket->write(line) != line.size())
        return false;
    socket->flush();
    return true;
}

void VServerWorker::handleMessage(QLocalSocket *socket, const QString &message)
{
    // A launch that is not taken holds its key ("plugin:"), unless it only asks ("ask:"): it ends
    // its connection right after the answer, so launches merged into it would be lost.
    const bool asking = message.startsWith(QLatin1String("ask:"));
    if (!asking && !message.startsWith(QLatin1String("plugin:"))) {
        // Other lines are logged, but a stream of them would fill the log: its sender is dropped.
        int &ignored = m_connections[socket].ignoredLines;
        if (++ignored > kMaxIgnoredLines) {
            qCWarning(lcIntercom) << "Dropping a local client that sends only lines of no use";
            dropConnection(socket);
        } else {
            qCInfo(lcIntercom) << "Ignoring message from local client:" << intercom::forLog(message);
        }
        return;
    }
    qCInfo(lcIntercom) << "Received message from local client:" << intercom::forLog(message);
    const QStringList parts = message.mid(message.indexOf(QLatin1Char(':')) + 1).split(QLatin1String("::"));
    // The key is one encoded merge item: a ':' in it cannot make it read as another key.
    const QString key = VMergeData::split(parts.first()).value(0);
    const QString data = parts.mid(1).join(QLatin1String("::"));
    if (senderHasGone(socket)) {
        qCInfo(lcIntercom) << "Dropping the message of a client that has gone" << key;
        return;
    }

    // The answer "quit" names the instance that took the launch. An application whose event loop
    // has ended takes none: the launch goes on as an instance of its own.
    const bool ownKey = m_externalEditor && key == *m_externalEditor;
    if (ownKey && m_intercom && m_intercom->applicationQuits()) {
        qCInfo(lcIntercom) << "Not merging client into self: the application quits" << key;
    } else if (ownKey) {
        qCInfo(lcIntercom) << "Merging client into self" << key;
        emit mergeInstance(data);
        qCInfo(lcIntercom) << "Telling client to quit";
        writeLine(socket, intercom::quitAnswer({::getpid(), timekeeper::processStartTicks(::getpid())}));
        return;
    }
    if (m_keys.contains(key)) {
        QLocalSocket *holder = m_keys.value(key);
        const QString line = QStringLiteral("merge:") + data;
        qCInfo(lcIntercom) << "Merging clients" << key << intercom::forLog(line);
        if (writeLine(holder, line)) {
            qCInfo(lcIntercom) << "Telling client to quit";
            writeLine(socket, intercom::quitAnswer(m_connections.value(holder).peer));
            return;
        }
        // The holder is gone: the launch was not merged, so it goes on.
        qCWarning(lcIntercom) << "Could not reach the holder of" << key;
        m_keys.remove(key);
    }
    if (!asking) {
        // A launch holds one key: a connection that names another gives up the one it held.
        releaseKeys(socket);
        m_keys.insert(key, socket);
    }
    qCInfo(lcIntercom) << "Telling client to continue";
    writeLine(socket, QStringLiteral("cont"));
}

void VServerWorker::send(const QString &message, int)
{
    qCInfo(lcIntercom) << "Sending message to all local clients:" << intercom::forLog(message);
    QString text = message;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    for (QLocalSocket *socket : std::as_const(m_clients))
        writeLine(socket, text);
}
