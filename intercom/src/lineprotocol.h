#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <workspace/launchreport.h>

class QLocalSocket;

Q_DECLARE_LOGGING_CATEGORY(lcIntercom)

namespace intercom {

constexpr qsizetype kMaxLineBytes = 1024 * 1024;
// A message longer than one line travels as several lines, each but the last ending in a lone
// back-slash; this bounds the whole message.
constexpr qsizetype kMaxMessageBytes = 64 * 1024 * 1024;

// The full name of the local socket: the per-user run-time folder and the server name.
QString socketPath(const QString &serverName);

// One message as lines: UTF-8, back-slashes and line breaks escaped, "\n" at the end, cut into
// lines of at most kMaxLineBytes. Empty when the message is longer than kMaxMessageBytes.
QByteArray encodeLine(const QString &message);
QString decodeLine(const QByteArray &line);

// A message as the log shows it: long ones cut, with their length.
QString forLog(const QString &message);

// Splits a byte stream into messages: lines of up to kMaxLineBytes, continued lines joined, up to
// kMaxMessageBytes. An overlong line or message is dropped whole, with a warning, instead of
// arriving in part.
class LineReader
{
public:
    QList<QByteArray> feed(const QByteArray &data);
    // Bytes of the message not yet complete.
    qsizetype heldBytes() const { return m_line.size() + m_message.size(); }

private:
    void endLine(QList<QByteArray> &messages);

    QByteArray m_line;
    QByteArray m_message;
    qsizetype m_trailingBackslashes = 0; // of the current line, also while it is dropped
    bool m_discardingLine = false;
    bool m_discardingMessage = false;
};

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(const QLocalSocket *socket);
// The process at the other end of a connected local socket, with its start time as read now;
// process id 0 when unknown.
launchreport::Instance peerProcess(const QLocalSocket *socket);

// The answer that ends a launch whose files instance `receiver` took: "quit:" and the instance as
// text, "quit:<id> <start ticks>" (launchreport::toText).
QString quitAnswer(const launchreport::Instance &receiver);
// The instance that a "quit" answer names; process id 0 when it names none.
launchreport::Instance receiverOfQuit(const QString &answer);

} // namespace intercom
