#pragma once

#include "lineprotocol.h"

#include <intercom/vintercomworker.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

// The server side of the line protocol: answers each "plugin:" line of a later launch.
class VServerWorker : public VIntercomWorker
{
    Q_OBJECT

public:
    VServerWorker(VIntercom *intercom, const QString &serverName);
    ~VServerWorker() override;

    void setExternalEditor(QString externalEditor) override;

public slots:
    void send(const QString &message, int timeout = 5000) override;
    void newConnection();

private:
    void readLines(QLocalSocket *socket);
    void handleMessage(QLocalSocket *socket, const QString &message);
    void socketDisconnected(QLocalSocket *socket);
    static bool writeLine(QLocalSocket *socket, const QString &message);

    QLocalServer *m_localServer = nullptr;
    QList<QLocalSocket *> m_clients;
    QMap<QString, QLocalSocket *> m_keys;
    std::optional<QString> m_externalEditor; // none: this process takes no merges
    QHash<QLocalSocket *, intercom::LineReader> m_readers;
};
