/*
 * Hands the host's selected files to the external application and blocks until their results are
 * on disk. startEditingTask fixes the result paths through ExpectedOutputs, launches through
 * spawnApp on a second thread, and polls the disk with a 100 ms pause between rounds. Both threads
 * and the termination callback share one Run flag per launch; a failed launch, the application's
 * end or a full count clears it. m_observations keeps the started applications so the destructor
 * can detach from them, and m_mutex guards that list. The settings methods return fixed answers.
 */
#include <captureoneplugin/lumvexplugin.h>

#include "captureonelog.h"
#include "expectedoutputs.h"

#include <workspace/runningapplication.h>
#include <workspace/workspace.h>

#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace {

const QString kActionName = QStringLiteral("Process with Varnel Lumvex");
const QString kActionIdentifier = QStringLiteral("processWithVarnelLumvex");
const QString kLaunchArgument = QStringLiteral("--editor=\"Capture One\"");
const QString kProgressMessage = QStringLiteral("Processing with Varnel Lumvex");
const QString kBundleIdentifier = QStringLiteral(VARNEL_BUNDLE_IDENTIFIER);
constexpr std::chrono::milliseconds kPollingPeriod{100};

} // namespace

LumvexPlugin::LumvexPlugin() = default;

LumvexPlugin::~LumvexPlugin()
{
    std::vector<Observation> observations;
    {
        // The list is taken out under the lock and walked after its release, because
        // applicationTerminated needs the same mutex.
        std::lock_guard lock(m_mutex);
        observations.swap(m_observations);
    }
    for (const Observation &observation : observations)
        observation.application->removeTerminationObserver(observation.run.get());
}

QString LumvexPlugin::iconPath()
{
#ifdef Q_OS_MACOS
    const QString icon = QStringLiteral("icon.icns");
#else
    const QString icon = QStringLiteral("icon.png");
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Capture One/Plug-ins/VarnelLumvex.coplugin/Contents/Resources/") + icon;
}

QList<COPluginAction> LumvexPlugin::editingActionsWithFileInfo(const QVariantMap &, QString *)
{
    return {{kActionName, QImage(iconPath()), kActionIdentifier}};
}

QList<std::shared_ptr<COFileHandlingPluginTask>> LumvexPlugin::tasksForAction(const COPluginAction &action,
                                                                              const QStringList &files, QString *)
{
    // One task carries the whole selection, so a single launch and a single wait cover all its
    // files.
    return {std::make_shared<COFileHandlingPluginTask>(action, files)};
}

QVariantMap LumvexPlugin::processingSettingsForAction(const COPluginAction &, QString *)
{
    return {{COSupportedFileFormatsKey, QVariantList{1, 2, 6, 7, 100}}, {COProcessFileFormatKey, 7}};
}

quint64 LumvexPlugin::processingSettingsVisibilityForAction(const COPluginAction &)
{
    return std::numeric_limits<quint64>::max();
}

QVariant LumvexPlugin::settingsForAction(const COPluginAction &, const QVariant &, QString *)
{
    return {};
}

bool LumvexPlugin::didUpdateValue(const QVariant &, const QString &, const COPluginAction &, const QVariant &,
                                  std::optional<COPluginAction> *, QString *)
{
    return false;
}

bool LumvexPlugin::validateSettings(const QVariant &, const COPluginAction &, QString *)
{
    return true;
}

std::shared_ptr<COPluginActionImageResult> LumvexPlugin::startEditingTask(COFileHandlingPluginTask &task, QString *,
                                                                          const COProgressHandler &progress)
{
    const QStringList &files = task.files();
    // The escaped path itself, without a scheme; the application decodes it back.
    QList<QUrl> urls;
    // "/" is exempt from encoding, so "/a b/c.tif" becomes "/a%20b/c.tif" and keeps its folders.
    for (const QString &file : files)
        urls << QUrl(QString::fromUtf8(QUrl::toPercentEncoding(file, "/")));

    // Result names are chosen (beside files already there) and the start noted before the launch,
    // so that nothing the application writes can predate the start.
    ExpectedOutputs outputs(files);
    outputs.prepare();

    // Shared with the launch thread and the termination callback, which may outlive this call.
    auto run = std::make_shared<Run>();
    // Launching on its own thread lets the loop below report progress and notice cancellation
    // while openUrls is still at work.
    std::thread spawnThread([this, urls, run] { spawnApp(urls, run); });

    const int total = static_cast<int>(files.size());
    while (run->isRunning) {
        if (task.isCancelled())
            break;
        std::this_thread::sleep_for(kPollingPeriod);
        // Counted after the sleep, so an application that quits during the pause still gets a last
        // count. With no files, 0 == 0 ends the wait on the first round.
        const int done = outputs.countWritten();
        if (progress)
            progress(task, done, total, kProgressMessage);
        if (done == total) {
            run->isRunning = false;
            break;
        }
    }
    // Destroying a joinable thread would terminate the process. After a cancel, this also means
    // waiting for the launch request to return.
    spawnThread.join();

    qCInfo(lcCaptureOne) << "App closed. Checking for saved files";
    auto result = std::make_shared<COPluginActionImageResult>();
    // Collected however the wait ended, so a cancelled or failed run can still return files,
    // including inputs processed in place that exist unchanged.
    result->files = outputs.collect();
    return result;
}

void LumvexPlugin::spawnApp(const QList<QUrl> &urls, const std::shared_ptr<Run> &run)
{
    Workspace &workspace = Workspace::shared();
    const QUrl application = workspace.urlForApplication(kBundleIdentifier);
    std::shared_ptr<RunningApplication> app;
    if (!application.isEmpty())
        app = workspace.openUrls(urls, application, {{kLaunchArgument}});
    if (!app) {
        qCWarning(lcCaptureOne) << "App failed to launch";
        // Ends the wait in startEditingTask, which would otherwise poll until the host cancels.
        run->isRunning = false;
        return;
    }
    qCInfo(lcCaptureOne) << "Started app";
    {
        std::lock_guard lock(m_mutex);
        // Listed before the observer is added, so that a termination reported at once finds its
        // entry to erase. The lock is released first because that callback takes it too.
        m_observations.push_back({app, run});
    }
    // The address of run is the key for removing the observer later, and the captured copy keeps
    // the flag alive until then.
    app->addTerminationObserver(run.get(), [this, run](RunningApplication &sender) {
        applicationTerminated(sender, *run);
    });
}

void LumvexPlugin::applicationTerminated(RunningApplication &application, Run &run)
{
    qCInfo(lcCaptureOne) << "observeValueForKeyPath";
    qCInfo(lcCaptureOne) << "terminated";
    run.isRunning = false;
    application.removeTerminationObserver(&run);
    std::lock_guard lock(m_mutex);
    // Matched by run, not by application, so entries of other runs stay even if they hold the same
    // application.
    m_observations.erase(std::remove_if(m_observations.begin(), m_observations.end(),
                                        [&](const Observation &o) { return o.run.get() == &run; }),
                         m_observations.end());
}

COPluginBase *COPluginPrincipalObject()
{
    return new LumvexPlugin();
}
