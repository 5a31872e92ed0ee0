#include "vserverworker.h"

#include <QLocalServer>
#include <QLocalSocket>

VServerWorker::VServerWorker(VIntercom *intercom, const QString &serverName)
    : VIntercomWorker(intercom), m_localServer(new QLocalServer(this))
{
    connect(m_localServer, &QLocalServer::newConnection, this, &VServerWorker::newConnection);
    const QString name = intercom::socketPath(serverName);
    qCInfo(lcIntercom) << "Starting local server" << name;
    QLocalServer::removeServer(name);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_localServer->listen(name))
        qCDebug(lcIntercom) << "Local server started on" << m_localServer->serverName();
    else
        qCWarning(lcIntercom) << "Failed to start local server:" << m_localServer->errorString();
}

VServerWorker::~VServerWorker()
{
    m_localServer->close();
    for (QLocalSocket *socket : std::as_const(m_clients)) {
        socket->disconnect(this);
        socket->abort();
    }
}

void VServerWorker::setExternalEditor(QString externalEditor)
{
    // An empty key is no key: plain launches must not be merged into this process.
    if (externalEditor.isEmpty())
        m_externalEditor.reset();
    else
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
        qCInfo(lcIntercom) << "New socket connection" << socket;
        connect(socket, &QLocalSocket::disconnected, this,
                [this, socket] { socketDisconnected(socket); });
        connect(socket, &QLocalSocket::errorOccurred, this,
                [socket](QLocalSocket::LocalSocketError error) {
                    qCWarning(lcIntercom) << "Socket Error:" << error << socket->errorString();
                });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
        m_clients.append(socket);
        // Lines that came with the connection are already waiting.
        if (socket->bytesAvailable() > 0)
            readLines(socket);
    }
}

void VServerWorker::socketDisconnected(QLocalSocket *socket)
{
    qCInfo(lcIntercom) << "Socket disconnected" << socket;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it.value() == socket)
            it = m_keys.erase(it);
        else
            ++it;
    }
    m_clients.removeAll(socket);
    m_readers.remove(socket);
    socket->deleteLater();
}

void VServerWorker::readLines(QLocalSocket *socket)
{
    const QList<QByteArray> lines = m_readers[socket].feed(socket->readAll());
    for (const QByteArray &line : lines)
        handleMessage(socket, intercom::decodeLine(line));
}

bool VServerWorker::writeLine(QLocalSocket *socket, const QString &message)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray line = intercom::encodeLine(message);
    if (socket->write(line) != line.size())
        return false;
    socket->flush();
    return true;
}

void VServerWorker::handleMessage(QLocalSocket *socket, const QString &message)
{
    qCInfo(lcIntercom) << "Received message from local client:" << message;
    if (!message.startsWith(QLatin1String("plugin:")))
        return;
    const QStringList parts = message.mid(7).split(QLatin1String("::"));
    const QString key = parts.first();
    const QString data = parts.mid(1).join(QLatin1String("::"));

    if (!key.isEmpty() && m_externalEditor && key == *m_externalEditor) {
        qCInfo(lcIntercom) << "Merging client into self" << key;
        emit mergeInstance(data);
        qCInfo(lcIntercom) << "Telling client to quit";
        writeLine(socket, QStringLiteral("quit"));
        return;
    }
    if (!key.isEmpty() && m_keys.contains(key)) {
        const QString line = QStringLiteral("merge:") + data;
        qCInfo(lcIntercom) << "Merging clients" << key << line;
        if (writeLine(m_keys.value(key), line)) {
            qCInfo(lcIntercom) << "Telling client to quit";
            writeLine(socket, QStringLiteral("quit"));
            return;
        }
        // The holder is gone: the launch was not merged, so it goes on and takes the key.
        qCWarning(lcIntercom) << "Could not reach the holder of" << key;
        m_keys.remove(key);
    }
    if (!key.isEmpty())
        m_keys.insert(key, socket);
    qCInfo(lcIntercom) << "Telling client to continue";
    writeLine(socket, QStringLiteral("cont"));
}

void VServerWorker::send(const QString &message, int)
{
    qCInfo(lcIntercom) << "Sending message to all local clients:" << message;
    QString text = message;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    for (QLocalSocket *socket : std::as_const(m_clients))
        writeLine(socket, text);
}
