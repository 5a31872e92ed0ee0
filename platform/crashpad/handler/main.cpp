// Crash handler: started by a client process, it waits on the socket it was given. When the
// client reports a crash it writes a report into the database and acknowledges; when the client
// ends normally the socket closes and the handler exits.
#include <crashpad/crashreportdatabase.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "../src/protocol.h"
#include "symbolizer.h"

using namespace crashpad::protocol;

namespace {

// Never written into a report.
const std::string kSecretAnnotation = "token";

// An empty database or a negative clientFd means the argument was not given; main exits with 1 on
// either.
struct Options
{
    QString database;
    int clientFd = -1;
};

// Filled before a crash is awaited, so the crash records need to carry none of it.
struct Configuration
{
    // When this is empty the report stays local, as main skips the upload.
    std::string url;
    // A key sent twice keeps its last value. The secret entry stays in this map for the upload and
    // is left out only when the report is written.
    std::map<std::string, std::string> annotations;
    std::vector<std::string> attachments;
};

// Loops because a read from a socket may return less than was asked: a request for 16 bytes
// answered with 10 goes on for the remaining 6. End of stream or an error gives false, and the
// buffer may then be partly filled.
bool readAll(int fd, void *data, size_t size)
{
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t count = ::read(fd, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        size -= size_t(count);
    }
    return true;
}

// Whether the client closed its end with nothing more sent: it ended without a crash before the
// handler was ready, so there is nothing to keep and no folder to make.
bool clientEndedQuietly(int fd)
{
    // MSG_PEEK leaves a waiting byte in the socket for receiveCrash, and MSG_DONTWAIT returns at
    // once when the client is alive but silent. That case gives -1, so only 0, the end of the
    // stream, counts as ended.
    char byte = 0;
    ssize_t peeked;
    do {
        peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (peeked < 0 && errno == EINTR);
    return peeked == 0;
}

// Reads the fixed header, then as many payload bytes as it announces. The length is checked before
// the resize, so a damaged header cannot ask for more memory than kMaxRecordLength. A closed
// socket, a read error and an oversized record all give false. The payload is overwritten on the
// next call, so callers copy what they keep.
bool readRecord(int fd, RecordHeader *header, QByteArray *payload)
{
    if (!readAll(fd, header, sizeof *header) || header->length > kMaxRecordLength)
        return false;
    payload->resize(int(header->length));
    return header->length == 0 || readAll(fd, payload->data(), header->length);
}

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (const QString &argument : arguments.mid(1)) {
        // Taking everything after the first equals sign keeps later ones: --database=/a=b gives
        // /a=b.
        if (argument.startsWith(QLatin1String("--database=")))
            options.database = argument.section(QLatin1Char('='), 1);
        else if (argument.startsWith(QLatin1String("--initial-client-fd=")))
            options.clientFd = argument.section(QLatin1Char('='), 1).toInt();
        // --metrics-dir and --no-rate-limit need nothing here: no metrics are kept, and reports
        // are never dropped for coming too often.
    }
    return options;
}

// Succeeds only on ConfigEnd. A socket that closes early or an unknown record type gives false,
// and main then exits before it opens the database.
bool readConfiguration(int fd, Configuration *configuration)
{
    RecordHeader header{};
    QByteArray payload;
    while (readRecord(fd, &header, &payload)) {
        switch (header.type) {
        case Url:
            configuration->url = payload.toStdString();
            break;
        case Annotation: {
            // The payload is a key, a zero byte and a value. Without the zero byte the record is
            // ignored and reading goes on.
            const int split = payload.indexOf('\0');
            if (split >= 0)
                configuration->annotations[payload.left(split).toStdString()] = payload.mid(split + 1).toStdString();
            break;
        }
        case Attachment:
            configuration->attachments.push_back(payload.toStdString());
            break;
        case ConfigEnd:
            return true;
        default:
            return false;
        }
    }
    return false;
}

QString signalName(int signo)
{
    switch (signo) {
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGABRT: return QStringLiteral("SIGABRT");
    case SIGTRAP: return QStringLiteral("SIGTRAP");
    case SIGSYS: return QStringLiteral("SIGSYS");
    default: return QStringLiteral("signal %1").arg(signo);
    }
}

// Addresses go into the JSON as text, because a JSON number handled as a double cannot hold every
// 64-bit value exactly.
QString hex(uint64_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

// Writes the report; returns its folder, or nothing when it could not be written.
QString writeReport(const crashpad::CrashReportDatabase &database, const Configuration &configuration,
                    const CrashInfo &crash, const QByteArray &threadName, const QByteArray &maps)
{
    // A fresh UUID names the folder, so a new report does not land in the folder of an earlier
    // one.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = QString::fromStdString(database.ReportsPath().value()) + QLatin1Char('/') + id;
    if (!QDir().mkpath(folder))
        return {};

    const Symbolizer symbolizer(maps);
    QJsonArray frames;
    // The count arrives over the socket, so it is capped before it bounds an index.
    const uint32_t frameCount = std::min<uint32_t>(crash.frameCount, kMaxFrames);
    for (uint32_t i = 0; i < frameCount; ++i) {
        // Entry 0 is looked up as the exact address; the ones after it are treated as return
        // addresses.
        const Symbolizer::Frame frame = symbolizer.resolve(crash.frames[i], i > 0);
        QJsonObject entry{{QStringLiteral("index"), int(i)},
                          {QStringLiteral("address"), hex(frame.address)},
                          {QStringLiteral("module"), frame.module},
                          {QStringLiteral("offset"), hex(frame.offset)}};
        // Without a known function the entry keeps its module and offset, which can still be
        // matched to symbols later.
        if (!frame.function.isEmpty())
            entry.insert(QStringLiteral("function"),
                         QStringLiteral("%1+%2").arg(frame.function, hex(frame.functionOffset)));
        frames.append(entry);
    }

    QJsonObject annotations;
    for (const auto &[key, value] : configuration.annotations) {
        if (key != kSecretAnnotation)
            annotations.insert(QString::fromStdString(key), QString::fromStdString(value));
    }

    QJsonArray attachments;
    for (const std::string &attachment : configuration.attachments) {
        // QFile::copy does not replace an existing file, so of two attachments with the same file
        // name the first is kept. A failed copy is left out of the list but does not stop the
        // report.
        const QFileInfo source(QString::fromStdString(attachment));
        const QString target = folder + QStringLiteral("/attachments/") + source.fileName();
        QDir().mkpath(folder + QStringLiteral("/attachments"));
        // A copy takes the source's permissions, which may be open to others.
        if (QFile::copy(source.absoluteFilePath(), target)
            && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner))
            attachments.append(QStringLiteral("attachments/") + source.fileName());
    }

    // The uploaded entry starts as false; uploadReport changes it through updateReport once the
    // server has accepted the report.
    const QJsonObject report{
        {QStringLiteral("id"), id},
        {QStringLiteral("time"), QDateTime::fromSecsSinceEpoch(crash.timeSeconds).toString(Qt::ISODate)},
        {QStringLiteral("pid"), crash.pid},
        {QStringLiteral("tid"), crash.tid},
        {QStringLiteral("threadName"), QString::fromUtf8(threadName.trimmed())},
        {QStringLiteral("signal"), crash.signo},
        {QStringLiteral("signalName"), signalName(crash.signo)},
        {QStringLiteral("code"), crash.code},
        {QStringLiteral("faultAddress"), hex(crash.faultAddress)},
        {QStringLiteral("annotations"), annotations},
        {QStringLiteral("frames"), frames},
        {QStringLiteral("attachments"), attachments},
        {QStringLiteral("uploaded"), false},
    };
    // QSaveFile writes to a temporary file and renames it on commit, so a reader finds either no
    // report.json or a complete one.
    QSaveFile file(folder + QStringLiteral("/report.json"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(report).toJson());
    // An empty result makes main skip the upload.
    return file.commit() ? folder : QString();
}

// Reads the report back, adds or replaces the given keys and saves the whole file again; other
// keys keep their values. A report that cannot be opened for reading is left alone.
void updateReport(const QString &folder, const QJsonObject &changes)
{
    QFile in(folder + QStringLiteral("/report.json"));
    if (!in.open(QIODevice::ReadOnly))
        return;
    QJsonObject report = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        report.insert(it.key(), it.value());
    QSaveFile out(in.fileName());
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(report).toJson());
        out.commit();
    }
}

// The address carries the submission token: it goes only over an encrypted connection (or to
// this machine), and never into a report or an error text.
bool isAcceptableEndpoint(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // QHostAddress parses numeric addresses and does not look up names, so localhost needs its own
    // comparison.
    const QHostAddress host(url.host());
    return url.scheme() == QLatin1String("http")
        && (host.isLoopback() || url.host() == QLatin1String("localhost"));
}

void addFilePart(QHttpMultiPart *multipart, const QString &name, const QString &path)
{
    // The body is read from this device while the request is being sent, so the file is a child of
    // the multipart and lives as long as it does.
    auto *file = new QFile(path, multipart);
    // A file that cannot be opened is left out, and the rest of the form is still sent.
    if (!file->open(QIODevice::ReadOnly))
        return;
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, QFileInfo(path).fileName()));
    part.setBodyDevice(file);
    multipart->append(part);
}

// Posts the annotations, report.json and the copied attachments as one form, waits for the answer
// and records the outcome in report.json: either uploaded becomes true or uploadError gets a text.
// It blocks, so main calls it only after the client has been released.
void uploadReport(const QString &folder, const Configuration &configuration)
{
    const QUrl url(QString::fromStdString(configuration.url));
    if (!isAcceptableEndpoint(url)) {
        updateReport(folder, {{QStringLiteral("uploadError"), QStringLiteral("endpoint refused")}});
        return;
    }

    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Unlike the report, the form carries the secret annotation too if one is set, so the endpoint
    // check above must stay ahead of this.
    for (const auto &[key, value] : configuration.annotations) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(QString::fromStdString(key)));
        part.setBody(QByteArray::fromStdString(value));
        multipart->append(part);
    }
    // The copy that is sent still says uploaded is false, since the file is updated only after the
    // answer.
    addFilePart(multipart, QStringLiteral("upload_file_minidump"), folder + QStringLiteral("/report.json"));
    const QDir attachments(folder + QStringLiteral("/attachments"));
    for (const QString &name : attachments.entryList(QDir::Files, QDir::Name))
        addFilePart(multipart, QStringLiteral("attachment_") + name, attachments.filePath(name));

    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // The limit is in milliseconds: after 60 seconds without any data moving the request is
    // aborted, so the wait below ends even when the server goes silent.
    request.setTransferTimeout(60000);
    // A redirect is followed only to an address the endpoint itself could be.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = network.post(request, multipart);
    // The network manager does not take over the multipart. As a child of the reply it stays alive
    // during the transfer and is deleted along with the reply.
    multipart->setParent(reply);
    bool redirectRefused = false;
    // Under this policy the reply waits for redirectAllowed before it follows a redirect. A
    // refusal aborts the request, which also emits finished, and the flag lets the code below tell
    // it from an ordinary network error.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, &redirectRefused](const QUrl &target) {
        if (isAcceptableEndpoint(target)) {
            emit reply->redirectAllowed();
        } else {
            redirectRefused = true;
            reply->abort();
        }
    });
    // No application event loop is running, so this local one drives the transfer. The finished
    // signal comes on success, error, timeout and abort alike.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();

    // This is 0 when no HTTP answer arrived, for instance after a failed connection.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (redirectRefused) {
        updateReport(folder, {{QStringLiteral("uploadError"), QStringLiteral("endpoint refused")}});
    } else if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        updateReport(folder, {{QStringLiteral("uploaded"), true}});
    } else {
        // The reply's error text may repeat the address, so only codes are kept.
        updateReport(folder, {{QStringLiteral("uploadError"),
                               QStringLiteral("network error %1, HTTP status %2").arg(int(reply->error())).arg(status)}});
    }
    reply->deleteLater();
}

// Reads one crash from the client; false when the socket closed without one.
bool receiveCrash(int fd, CrashInfo *crash, QByteArray *threadName, QByteArray *maps)
{
    // Thread name and maps are appended, so a text longer than one record can come in several. The
    // crash information is overwritten if it comes again.
    RecordHeader header{};
    QByteArray payload;
    bool haveCrash = false;
    while (readRecord(fd, &header, &payload)) {
        switch (header.type) {
        case CrashInfoRecord:
            // The bytes are copied straight into the struct, so client and handler must agree on
            // its exact layout. Any other size ends the exchange without a crash.
            if (payload.size() != int(sizeof *crash))
                return false;
            std::memcpy(crash, payload.constData(), sizeof *crash);
            haveCrash = true;
            break;
        case ThreadName:
            threadName->append(payload);
            break;
        case MapsChunk:
            maps->append(payload);
            break;
        case CrashEnd:
            // An end marker with no crash information before it counts as no crash.
            return haveCrash;
        default:
            return false;
        }
    }
    // A client that died in the middle of its report still gets what arrived.
    return haveCrash;
}

} // namespace

// The order matters: configuration, check for a client that has already ended, database, ready
// byte, crash, report, acknowledgement, upload. Exit code 1 means the handler could not be set up;
// 0 covers both a client that ended without a crash and a crash that was received, even if its
// report or upload failed.
int main(int argc, char **argv)
{
    // Everything written here (reports, copies of logs) is for the user's eyes only.
    ::umask(077);
    // A write to a closed pipe or socket should fail with an error, not end the handler. An
    // interrupt typed in a terminal reaches the whole foreground process group, so it is ignored
    // here to let the handler outlast the client.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    QCoreApplication application(argc, argv);
    const Options options = parseOptions(application.arguments());
    if (options.clientFd < 0 || options.database.isEmpty())
        return 1;

    Configuration configuration;
    if (!readConfiguration(options.clientFd, &configuration))
        return 1;
    if (clientEndedQuietly(options.clientFd))
        return 0;
    const auto database = crashpad::CrashReportDatabase::Initialize(base::FilePath(options.database.toStdString()));
    if (!database)
        return 1;
    // Sent only once the configuration is read and the database is open, so the byte tells the
    // client that a crash can now be recorded.
    if (::send(options.clientFd, &kReady, 1, MSG_NOSIGNAL) != 1)
        return 1;

    CrashInfo crash{};
    QByteArray threadName;
    QByteArray maps;
    if (!receiveCrash(options.clientFd, &crash, &threadName, &maps))
        return 0;
    // The acknowledgement after this goes out even when writing failed, so a client that waits for
    // it is not held up. It also comes before the upload, which may take long.
    const QString report = writeReport(*database, configuration, crash, threadName, maps);
    (void)::send(options.clientFd, &kReportWritten, 1, MSG_NOSIGNAL);
    ::close(options.clientFd);

    // Uploading needs a written report, an address and a setting that was both read successfully
    // and switched on; in other cases the report just stays in the database.
    bool uploadsEnabled = false;
    crashpad::Settings *settings = database->GetSettings();
    if (!report.isEmpty() && !configuration.url.empty() && settings
        && settings->GetUploadsEnabled(&uploadsEnabled) && uploadsEnabled)
        uploadReport(report, configuration);
    return 0;
}
