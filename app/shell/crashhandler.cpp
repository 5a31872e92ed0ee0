#include "crashhandler.h"
#include "applog.h"

#include <crashpad/crashpadclient.h>
#include <crashpad/crashreportdatabase.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <varnel/version.h>

#include "shellsettings.h"
#include "vlogger.h"

namespace {

// The report endpoint is a deployment value: "<endpoint><token>/minidump", or nothing at all.
QString uploadAddress(const QString &endpoint, const QString &token)
{
    if (endpoint.isEmpty() || token.isEmpty())
        return {};
    return endpoint + token + QStringLiteral("/minidump");
}

// Where the handler is looked for when the program's own tree has none. Elsewhere the tree can
// lie under any prefix, so only the program's folder counts.
QString fallbackHandlerPath()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("/Applications/Varnel Lumvex.app/Contents/Resources/crashpad/crashpad_handler");
#else
    return {};
#endif
}

} // namespace

bool startCrashpadHandler(const QString &logDirectory, const QString &programFile)
{
    const QString url = uploadAddress(shellsettings::value(shellsettings::crashReportEndpoint),
                                      shellsettings::value(shellsettings::crashReportToken));

    QDir programDir(QFileInfo(programFile).absolutePath());
    programDir.cdUp();
    QString handlerPath = programDir.absolutePath() + QStringLiteral("/Resources/crashpad/crashpad_handler");
    if (!QFileInfo::exists(handlerPath) && !fallbackHandlerPath().isEmpty())
        handlerPath = fallbackHandlerPath();

    const QString databasePath = logDirectory + QStringLiteral("/../crashpad");
    const QString attachment = VLogger::currentLogFile();

    if (!QFileInfo::exists(handlerPath)) {
        qCCritical(lcApp) << "Crashpad handler executable does not exist, cannot start crashpad.";
        qCCritical(lcApp) << "Crashpad handler expected to be found at:" << handlerPath;
        return false;
    }

    const std::map<std::string, std::string> annotations = {
        {"appName", "Varnel Lumvex"},
        {"appVersion", VARNEL_VERSION},
        {"format", "minidump"},
        {"token", shellsettings::value(shellsettings::crashReportToken).toStdString()},
    };
    const std::vector<std::string> arguments = {"--no-rate-limit"};

    const base::FilePath database(databasePath.toStdString());
    const auto reportDatabase = crashpad::CrashReportDatabase::Initialize(database);
    if (!reportDatabase)
        return false;
    crashpad::Settings *settings = reportDatabase->GetSettings();
    if (!settings)
        return false;

    std::vector<base::FilePath> attachments;
    if (!attachment.isEmpty())
        attachments.emplace_back(attachment.toStdString());

    qCInfo(lcApp) << "Starting Crashpad handler";
    settings->SetUploadsEnabled(true);
    crashpad::CrashpadClient client;
    // The start does not wait for the handler: a crash before it is ready waits in its socket.
    return client.StartHandler(base::FilePath(handlerPath.toStdString()), database, database,
                               url.toStdString(), annotations, arguments, false, true, attachments);
}
