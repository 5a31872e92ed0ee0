#include <workspace/workspace.h>

#include <workspace/runningapplication.h>

#include "desktopentry.h"
#include "launchreportchannel.h"
#include "processend.h"

#include <childprocess/programsearch.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <future>
#include <thread>

Q_LOGGING_CATEGORY(lcWorkspace, "varnel.workspace")

Workspace &Workspace::shared()
{
    static Workspace workspace;
    return workspace;
}

QUrl Workspace::urlForApplication(const QString &bundleIdentifier) const
{
    if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/')))
        return {};
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                 bundleIdentifier + QStringLiteral(".desktop"));
    return entry.isEmpty() ? QUrl() : QUrl::fromLocalFile(entry);
}

QString Workspace::argumentForUrl(const QUrl &url)
{
    // Absolute paths, so that no file name can pass for an option.
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).absoluteFilePath();
    if (url.scheme().isEmpty())
        return QFileInfo(url.path(QUrl::FullyDecoded)).absoluteFilePath();
    return url.toString(QUrl::FullyEncoded);
}

std::shared_ptr<RunningApplication> Workspace::openUrls(const QList<QUrl> &urls, const QUrl &applicationUrl,
                                                        const OpenConfiguration &configuration, QString *error)
{
    const auto fail = [error](const QString &message) -> std::shared_ptr<RunningApplication> {
        qCWarning(lcWorkspace).noquote() << message;
        if (error)
            *error = message;
        return nullptr;
    };
    const std::optional<QStringList> command = desktopEntryCommand(applicationUrl.toLocalFile());
    if (!command)
        return fail(QStringLiteral("No application command in %1").arg(applicationUrl.toString()));

    const QString program = childprocess::findProgram(command->first());
    if (program.isEmpty())
        return fail(QStringLiteral("Cannot start %1: no such program").arg(command->first()));
    QStringList arguments = command->mid(1) + configuration.arguments;
    for (const QUrl &url : urls)
        arguments << argumentForUrl(url);

    // The process is waited for on a thread of its own, which outlives this call and is never joined:
    // the application runs on after its caller is gone and is never killed on its behalf. A launch
    // that handed its URLs to a running instance names that instance, which is then waited for.
    auto application = std::make_shared<RunningApplication>();
    std::promise<QString> started;
    std::future<QString> startError = started.get_future();
    std::thread([application, program, arguments, started = std::move(started)]() mutable {
        LaunchReportChannel report;
        if (!report.isOpen()) {
            const QString reason = qt_error_string();
            started.set_value(QStringLiteral("Cannot start %1: %2").arg(program, reason));
            return;
        }
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        report.handTo(process);
        process.start();
        report.closeLaunchEnd();
        if (!process.waitForStarted(-1)) {
            started.set_value(QStringLiteral("Cannot start %1: %2").arg(program, process.errorString()));
            return;
        }
        application->m_processIdentifier = process.processId();
        started.set_value(QString());
        while (process.state() != QProcess::NotRunning)
            process.waitForFinished(-1);
        // The instance's start time came with its id: an instance that has ended since is not
        // mistaken for a later process under the same id.
        const launchreport::Instance receiver = report.receiver();
        if (receiver.processId) {
            qCInfo(lcWorkspace) << "Process" << application->processIdentifier() << "handed over to process"
                                << receiver.processId;
            application->m_processIdentifier = receiver.processId;
            waitForProcessEnd(receiver.processId, receiver.startTicks);
        }
        application->markTerminated();
    }).detach();

    const QString message = startError.get();
    if (!message.isEmpty())
        return fail(message);
    qCInfo(lcWorkspace) << "Started" << command->first() << "as process" << application->processIdentifier();
    return application;
}
