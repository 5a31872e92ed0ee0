#pragma once

#include "lineprotocol.h"

#include <intercom/vintercomworker.h>

#include <QString>

class QLocalSocket;

// The client side of the line protocol: hands this launch to the server and follows its answers.
class VClientWorker : public VIntercomWorker
{
    Q_OBJECT

public:
    VClientWorker(VIntercom *intercom, const QString &serverName);
    ~VClientWorker() override;

public slots:
    void send(const QString &message, int timeout = 5000) override;
    void readyRead();

signals:
    // The server closed this connection, after answering on it or without a word.
    void serverClosed(bool answered);

private:
    QLocalSocket *m_socket = nullptr;
    bool m_answered = false;
    intercom::LineReader m_reader;
};
