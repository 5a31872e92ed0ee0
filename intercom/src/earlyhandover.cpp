/*
 * Offers a launch to the running instance over its local socket, blocking on the socket's own
 * waits so that no event loop is needed. The message is encoded into lines, the peer's user is
 * checked before anything is written, and answers are read until one decides. Only a "quit" answer
 * yields true; every other way out returns false and leaves the launch to go on by itself.
 */
#include <intercom/earlyhandover.h>

#include "lineprotocol.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>

#include <varnel/version.h>
#include <workspace/launchreport.h>

namespace intercom {

// Hashing gives a file name of 32 hex digits whatever the version text holds, and another version
// gets another socket.
QString serverName()
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayLiteral("Varnel Lumvex" VARNEL_VERSION), QCryptographicHash::Md5)
            .toHex());
}

bool serverSocketPresent()
{
    return QFileInfo::exists(socketPath(serverName()));
}

bool handOverEarly(const QString &message)
{
    const QByteArray line = encodeLine(message);
    // An empty result means the message was too long; even an empty message encodes to one line
    // break.
    if (line.isEmpty())
        return false;
    QLocalSocket socket;
    // No instance, or one still starting: the launch's own start elects and waits as usual.
    socket.connectToServer(socketPath(serverName()), QIODevice::ReadWrite);
    if (!socket.waitForConnected(1000))
        return false;
    // The launch carries the user's files: it goes to a server of this user only.
    if (!peerIsSameUser(&socket)) {
        qCWarning(lcIntercom) << "Refusing the local server of another user";
        return false;
    }
    qCInfo(lcIntercom) << "Sending message to local server:" << forLog(message);
    // One deadline covers both writing and reading, so a slow write shortens the wait for the
    // answer.
    const QDeadlineTimer deadline(5000);
    if (socket.write(line) != line.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    LineReader reader;
    while (socket.waitForReadyRead(int(deadline.remainingTime()))) {
        for (const QByteArray &answer : reader.feed(socket.readAll())) {
            const QString text = decodeLine(answer);
            qCInfo(lcIntercom) << "Received message from local server:" << forLog(text);
            if (text.startsWith(QLatin1String("quit"))) {
                launchreport::handedOverTo(receiverOfQuit(text));
                return true;
            }
            // An explicit refusal ends the wait at once instead of letting the deadline run out.
            if (text.startsWith(QLatin1String("cont")))
                return false;
        }
    }
    return false;
}

} // namespace intercom
