#include "lineprotocol.h"

#include <intercom/vsemaphore.h>

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIntercom, "varnel.intercom")

namespace intercom {

QString socketPath(const QString &serverName)
{
    return VSemaphore::runtimeFolder() + QLatin1Char('/') + serverName;
}

QByteArray encodeLine(const QString &message)
{
    const QByteArray utf8 = message.toUtf8();
    QByteArray line;
    line.reserve(utf8.size() + 1);
    for (const char c : utf8) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c; break;
        }
    }
    return line + '\n';
}

QString decodeLine(const QByteArray &line)
{
    QByteArray text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c != '\\' || i + 1 == line.size()) {
            text += c;
            continue;
        }
        const char next = line[++i];
        if (next == 'n')
            text += '\n';
        else if (next == 'r')
            text += '\r';
        else if (next == '\\')
            text += '\\';
        else
            text += '\\' + QByteArray(1, next);
    }
    return QString::fromUtf8(text);
}

QList<QByteArray> LineReader::feed(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype end = data.indexOf('\n', start);
        const QByteArray piece = data.mid(start, end < 0 ? -1 : end - start);
        if (!m_discarding) {
            m_buffer += piece;
            if (m_buffer.size() > kMaxLineBytes) {
                qCWarning(lcIntercom) << "Dropping a line longer than" << kMaxLineBytes << "bytes";
                m_buffer.clear();
                m_discarding = true;
            }
        }
        if (end < 0)
            break;
        if (!m_discarding)
            lines << m_buffer;
        m_buffer.clear();
        m_discarding = false;
        start = end + 1;
    }
    return lines;
}

bool peerIsSameUser(const QLocalSocket *socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return false;
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace intercom
