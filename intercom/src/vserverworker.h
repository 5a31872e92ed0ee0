#pragma once

#include "lineprotocol.h"

#include <intercom/vintercomworker.h>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

// What one server holds open, so that stray connections cannot use up the process's files.
struct ConnectionLimits
{
    int maxConnections = 64;
    // A connection that holds no registered key is dropped after this long without a line.
    int idleTimeoutMs = 30000;
    // How soon a server that stopped listening (a failed accept closes it) listens again.
    int listenRetryMs = 1000;
    // Bytes that the messages not yet complete may hold, all connections together.
    qsizetype maxPendingBytes = 2 * intercom::kMaxMessageBytes;
};

// The server side of the line protocol: answers each "plugin:" or "ask:" line of a later launch.
class VServerWorker : public VIntercomWorker
{
    Q_OBJECT

public:
    VServerWorker(VIntercom *intercom, const QString &serverName, ConnectionLimits limits = {});
    ~VServerWorker() override;

    void setExternalEditor(QString externalEditor) override;

public slots:
    void send(const QString &message, int timeout = 5000) override;
    void newConnection();

private:
    struct Connection
    {
        intercom::LineReader reader;
        QTimer *idleTimer = nullptr; // runs while the connection holds no key
        QElapsedTimer idleSince;
        launchreport::Instance peer; // the process that connected, named in "quit" answers
        int ignoredLines = 0;        // lines that were neither "plugin:" nor "ask:"
    };

    void listen();
    void keepListening();
    void accept(QLocalSocket *socket);
    bool evictIdleConnection();
    void refuse(QLocalSocket *socket);
    qsizetype pendingBytes() const;
    static bool senderHasGone(QLocalSocket *socket);
    void dropConnection(QLocalSocket *socket);
    // Removes the keys that `socket` holds.
    void releaseKeys(QLocalSocket *socket);
    void forget(QLocalSocket *socket);
    void readLines(QLocalSocket *socket);
    void handleMessage(QLocalSocket *socket, const QString &message);
    void socketDisconnected(QLocalSocket *socket);
    static bool writeLine(QLocalSocket *socket, const QString &message);

    QLocalServer *m_localServer = nullptr;
    QString m_socketName;
    ConnectionLimits m_limits;
    QTimer *m_listenWatch = nullptr;
    bool m_listening = false;
    bool m_refusing = false; // refused the last connection: the next refusal is not logged
    QList<QLocalSocket *> m_clients;
    QMap<QString, QLocalSocket *> m_keys;
    std::optional<QString> m_externalEditor; // none: no key registered, no launch merges here
    QHash<QLocalSocket *, Connection> m_connections;
};
