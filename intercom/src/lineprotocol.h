#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

class QLocalSocket;

Q_DECLARE_LOGGING_CATEGORY(lcIntercom)

namespace intercom {

constexpr qsizetype kMaxLineBytes = 1024 * 1024;

// The full name of the local socket: the per-user run-time folder and the server name.
QString socketPath(const QString &serverName);

// One message as a line: UTF-8, back-slashes and line breaks escaped, "\n" at the end.
QByteArray encodeLine(const QString &message);
QString decodeLine(const QByteArray &line);

// Splits a byte stream into lines of any length up to kMaxLineBytes; a longer line is dropped
// whole, with a warning, instead of arriving in pieces.
class LineReader
{
public:
    QList<QByteArray> feed(const QByteArray &data);

private:
    QByteArray m_buffer;
    bool m_discarding = false;
};

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(const QLocalSocket *socket);

} // namespace intercom
