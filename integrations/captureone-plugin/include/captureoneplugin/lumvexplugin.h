#pragma once

#include <captureoneplugin/captureoneplugin_export.h>

#include <captureone/coeditingplugin.h>

#include <QList>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class RunningApplication;

// The editing action "Process with Varnel Lumvex": starts the application as the external editor of
// the selected files, waits until it has written every result (or quits, or the host cancels), and
// hands the results back.
class CAPTUREONEPLUGIN_EXPORT LumvexPlugin : public COPluginBase, public COEditingPlugin
{
public:
    LumvexPlugin();
    // Stops observing every application it started; those run on.
    ~LumvexPlugin() override;

    QList<COPluginAction> editingActionsWithFileInfo(const QVariantMap &fileInfo, QString *error) override;
    QList<std::shared_ptr<COFileHandlingPluginTask>> tasksForAction(const COPluginAction &action,
                                                                    const QStringList &files,
                                                                    QString *error) override;
    std::shared_ptr<COPluginActionImageResult> startEditingTask(COFileHandlingPluginTask &task, QString *error,
                                                                const COProgressHandler &progress) override;
    QVariantMap processingSettingsForAction(const COPluginAction &action, QString *error) override;
    quint64 processingSettingsVisibilityForAction(const COPluginAction &action) override;
    QVariant settingsForAction(const COPluginAction &action, const QVariant &settings, QString *error) override;
    bool didUpdateValue(const QVariant &value, const QString &setting, const COPluginAction &action,
                        const QVariant &settings, std::optional<COPluginAction> *callbackAction,
                        QString *error) override;
    bool validateSettings(const QVariant &settings, const COPluginAction &action, QString *error) override;

    // The file of the action's icon, in the plug-in's bundle.
    static QString iconPath();

private:
    // One run's flag: true from the launch request until its wait ends. Each run has its own, so the
    // late termination of an earlier run's application cannot end a later run's wait.
    struct Run
    {
        std::atomic<bool> isRunning{true};
    };
    struct Observation
    {
        std::shared_ptr<RunningApplication> application;
        std::shared_ptr<Run> run;
    };

    void spawnApp(const QList<QUrl> &urls, const std::shared_ptr<Run> &run);
    void applicationTerminated(RunningApplication &application, Run &run);

    std::mutex m_mutex;
    std::vector<Observation> m_observations;
};

// The plug-in library's entry point: a new principal object, owned by the host.
extern "C" CAPTUREONEPLUGIN_EXPORT COPluginBase *COPluginPrincipalObject();
