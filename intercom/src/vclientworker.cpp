/*
 * Connects a later launch to the running server, writes its messages as encoded lines and turns
 * the answers into signals. The constructor blocks until the socket is connected or given up,
 * before VIntercom moves the worker to its thread. From then on readyRead handles what arrives,
 * and a closed connection ends in serverClosed, which leads VIntercom to a new election.
 */
#include "vclientworker.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

VClientWorker::VClientWorker(VIntercom *intercom, const QString &serverName)
    : VIntercomWorker(intercom), m_socket(new QLocalSocket(this))
{
    const QString name = intercom::socketPath(serverName);
    qCInfo(lcIntercom) << "Connecting to local server" << name;
    connect(m_socket, &QLocalSocket::readyRead, this, &VClientWorker::readyRead);
    // A server elected a moment ago may not listen yet: try again within the same 1000 ms.
    const QDeadlineTimer deadline(1000);
    while (true) {
        m_socket->connectToServer(name, QIODevice::ReadWrite);
        if (m_socket->waitForConnected(int(deadline.remainingTime())))
            break;
        const auto error = m_socket->error();
        const bool notListening = error == QLocalSocket::ServerNotFoundError
                                  || error == QLocalSocket::ConnectionRefusedError;
        // With 50 ms or less left, the pause would use up the deadline: at 40 ms the loop gives
        // up, at 200 ms it pauses and leaves about 150 ms for the next attempt.
        if (!notListening || deadline.remainingTime() <= 50) {
            qCWarning(lcIntercom) << "Socket Timeout:" << error << m_socket->errorString();
            break;
        }
        // connectToServer needs an unconnected socket.
        m_socket->abort();
        QThread::msleep(50);
    }
    // The launch carries the user's files: it goes to a server of this user only.
    if (m_socket->state() == QLocalSocket::ConnectedState && !intercom::peerIsSameUser(m_socket)) {
        qCWarning(lcIntercom) << "Refusing the local server of another user";
        m_socket->abort();
    }
    // Connected only now, so that the failed attempts and the refusal above do not emit
    // serverClosed.
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { emit serverClosed(m_answered); });
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError error) {
                qCWarning(lcIntercom) << "Socket Error:" << error << m_socket->errorString();
            });
}

VClientWorker::~VClientWorker()
{
    // No re-election for a socket closed on purpose.
    m_socket->disconnect();
    m_socket->abort();
}

void VClientWorker::readyRead()
{
    // One read may end inside a line or bring several, so the reader is kept across calls.
    const QList<QByteArray> lines = m_reader.feed(m_socket->readAll());
    for (const QByteArray &line : lines) {
        // Any line counts as an answer, even one that no branch below matches: VIntercom then
        // reconnects without a pause.
        m_answered = true;
        const QString message = intercom::decodeLine(line);
        qCInfo(lcIntercom) << "Received message from local server:" << intercom::forLog(message);
        if (message.startsWith(QLatin1String("quit"))) {
            // Stored before quit is emitted, because waitForContinue reads both once that signal
            // has ended its loop.
            m_quitAnswer = message;
            m_quitReceived = true;
            emit quit();
        } else if (message.startsWith(QLatin1String("cont"))) {
            emit cont();
        } else if (message.startsWith(QLatin1String("merge"))) {
            // Skips "merge:", so "merge:a::b" passes on "a::b".
            emit mergeInstance(message.mid(6));
            emit raiseToFront();
        }
    }
}

void VClientWorker::send(const QString &message, int timeout)
{
    if (!m_socket->isValid())
        return;
    qCInfo(lcIntercom) << "Sending message to local server:" << intercom::forLog(message);
    QString text = message;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QByteArray line = intercom::encodeLine(text);
    if (line.isEmpty()) {
        qCWarning(lcIntercom).noquote()
            << QStringLiteral("Cannot hand this launch over to the running instance: its message of "
                              "%1 characters is longer than the %2 bytes it accepts; going on as an "
                              "instance of its own")
                   .arg(text.size())
                   .arg(intercom::kMaxMessageBytes);
        // Ends waitForContinue at once, which would otherwise sit out its 5000 ms.
        emit cont();
        return;
    }
    if (m_socket->write(line) == line.size()) {
        m_socket->flush();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // The default 5000 ms allows at most 50 further tries, and the worker's thread handles no
    // events meanwhile.
    while (clock.elapsed() < timeout) {
        qCWarning(lcIntercom) << "Could not send socket data. Waiting 100 ms.";
        QThread::msleep(100);
        if (m_socket->write(line) == line.size()) {
            m_socket->flush();
            return;
        }
    }
}
