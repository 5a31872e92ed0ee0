/*
 * Turns messages into lines for the local socket and back, and identifies the process at the other
 * end. Escaping removes raw line breaks from the text, so a line break on the wire always ends a
 * line, and a lone back-slash before it means that the message goes on. The reader undoes the
 * splitting but not the escaping: its messages still have to pass through decodeLine. The last
 * functions write and read the "quit" answer that names an instance.
 */
#include "lineprotocol.h"

#include <intercom/vsemaphore.h>

#include <QLocalSocket>

#include <timekeeper/processstart.h>

#include <optional>

#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIntercom, "varnel.intercom")

namespace intercom {

QString socketPath(const QString &serverName)
{
    return VSemaphore::runtimeFolder() + QLatin1Char('/') + serverName;
}

namespace {

// Working byte by byte is sound because in UTF-8 these three characters never occur inside a
// longer sequence.
QByteArray escaped(const QString &message)
{
    const QByteArray utf8 = message.toUtf8();
    QByteArray text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        default: text += c; break;
        }
    }
    return text;
}

// Where a line that starts at `start` may end so that it holds at most `room` bytes of `text`
// and no escape pair is cut.
qsizetype lineEnd(const QByteArray &text, qsizetype start, qsizetype room)
{
    qsizetype end = start;
    while (true) {
        // In escaped text a back-slash always opens a pair, so both bytes are taken or neither.
        // With room for 4 bytes, "abc" followed by an escaped line break ends after 3. The text
        // from `start` must be longer than `room`, or the loop would run past its end.
        const qsizetype step = text[end] == '\\' ? 2 : 1;
        if (end + step - start > room)
            return end;
        end += step;
    }
}

} // namespace

QByteArray encodeLine(const QString &message)
{
    const QByteArray text = escaped(message);
    // The limit counts escaped bytes: a message made only of back-slashes reaches it at half its
    // length.
    if (text.size() > kMaxMessageBytes)
        return {};
    QByteArray lines;
    lines.reserve(text.size() + 2 * (text.size() / kMaxLineBytes) + 1);
    qsizetype start = 0;
    while (text.size() - start > kMaxLineBytes) {
        // A lone back-slash before the line break: the message goes on in the next line.
        const qsizetype end = lineEnd(text, start, kMaxLineBytes - 1);
        lines += QByteArrayView(text).sliced(start, end - start);
        lines += "\\\n";
        start = end;
    }
    lines += QByteArrayView(text).sliced(start);
    return lines + '\n';
}

QString decodeLine(const QByteArray &line)
{
    QByteArray text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A back-slash with nothing after it is kept as it stands, as is an unknown pair further
        // down, so no input makes decoding fail.
        if (c != '\\' || i + 1 == line.size()) {
            text += c;
            continue;
        }
        // Both bytes of a pair are consumed together. An escaped back-slash followed by the letter
        // n thus decodes to those two characters and not to a line break.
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

QString forLog(const QString &message)
{
    constexpr qsizetype kShown = 300;
    if (message.size() <= kShown)
        return message;
    return message.left(kShown) + QStringLiteral("... (%1 characters)").arg(message.size());
}

// Data may arrive cut at any byte. The unfinished line, its trailing back-slashes and the discard
// flags stay in the members until the next call, and one call may complete no message or several.
QList<QByteArray> LineReader::feed(const QByteArray &data)
{
    QList<QByteArray> messages;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype end = data.indexOf('\n', start);
        const QByteArrayView piece = QByteArrayView(data).sliced(start, (end < 0 ? data.size() : end) - start);
        qsizetype run = 0;
        while (run < piece.size() && piece[piece.size() - 1 - run] == '\\')
            ++run;
        // A piece made only of back-slashes extends the run from the piece before; any other piece
        // starts a new count. If "a\" arrives first and "\" with the line break next, the count is
        // 1 + 1 = 2 and the message ends here. An empty piece keeps the count, as when the line
        // break arrives alone.
        m_trailingBackslashes = run == piece.size() ? m_trailingBackslashes + run : run;
        if (!m_discardingLine) {
            m_line += piece;
            if (m_line.size() > kMaxLineBytes) {
                qCWarning(lcIntercom) << "Dropping a line longer than" << kMaxLineBytes << "bytes";
                // The bytes are let go at once and the rest of the line is skipped, so a stream
                // without line breaks cannot grow the buffer without end.
                m_line.clear();
                m_discardingLine = true;
            }
        }
        if (end < 0)
            break;
        endLine(messages);
        start = end + 1;
    }
    return messages;
}

void LineReader::endLine(QList<QByteArray> &messages)
{
    // Escaped text doubles every back-slash: an odd run at the end holds the continuation mark.
    const bool continued = m_trailingBackslashes % 2 == 1;
    if (m_discardingLine) {
        // The flag outlasts this line: if the line was continued, the lines that follow are
        // dropped too, up to the one that ends the message.
        m_discardingMessage = true; // the message lost a line
    } else if (!m_discardingMessage) {
        if (continued)
            m_line.chop(1);
        // Checked before appending, so the collected message never exceeds the limit.
        if (m_message.size() + m_line.size() > kMaxMessageBytes) {
            qCWarning(lcIntercom) << "Dropping a message longer than" << kMaxMessageBytes << "bytes";
            m_message.clear();
            m_discardingMessage = true;
        } else {
            m_message += m_line;
        }
    }
    // Only a line without the mark ends the message. Clearing the flag here lets the next message
    // through after a dropped one.
    if (!continued) {
        if (!m_discardingMessage)
            messages << m_message;
        m_message.clear();
        m_discardingMessage = false;
    }
    // The line's state starts afresh after every line, while the message's state above survives a
    // continued one.
    m_line.clear();
    m_trailingBackslashes = 0;
    m_discardingLine = false;
}

namespace {

// The kernel supplies the peer's process and user id for a connected Unix socket, so they do not
// depend on anything the peer sends.
std::optional<ucred> peerCredentials(const QLocalSocket *socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return std::nullopt;
    ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials;
}

} // namespace

bool peerIsSameUser(const QLocalSocket *socket)
{
    const std::optional<ucred> credentials = peerCredentials(socket);
    // Unknown credentials count as another user.
    return credentials && credentials->uid == ::getuid();
}

launchreport::Instance peerProcess(const QLocalSocket *socket)
{
    const std::optional<ucred> credentials = peerCredentials(socket);
    if (!credentials)
        return {};
    // A process id can be used again after its process ends; the start time tells the two
    // processes apart.
    return {credentials->pid, timekeeper::processStartTicks(credentials->pid)};
}

QString quitAnswer(const launchreport::Instance &receiver)
{
    return QStringLiteral("quit:") + QString::fromLatin1(launchreport::toText(receiver));
}

launchreport::Instance receiverOfQuit(const QString &answer)
{
    // The colon is required: a bare "quit" still ends a launch in handOverEarly, but names no
    // instance and gives process id 0.
    if (!answer.startsWith(QLatin1String("quit:")))
        return {};
    return launchreport::instanceFromText(answer.mid(5).toLatin1());
}

} // namespace intercom
