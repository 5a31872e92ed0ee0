#pragma once

#include <captureone/coplugintypes.h>

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// Base of every plug-in's principal class.
class CO_SDK_VISIBLE COPluginBase
{
public:
    virtual ~COPluginBase() = default;
};

// Error out-parameters take a message; a plug-in may leave them untouched.
class CO_SDK_VISIBLE COFileHandling
{
public:
    virtual ~COFileHandling() = default;
    virtual QList<std::shared_ptr<COFileHandlingPluginTask>> tasksForAction(const COPluginAction &action,
                                                                            const QStringList &files,
                                                                            QString *error) = 0;
};

class CO_SDK_VISIBLE COVariantProcessing
{
public:
    virtual ~COVariantProcessing() = default;
    virtual QVariantMap processingSettingsForAction(const COPluginAction &action, QString *error) = 0;
    virtual quint64 processingSettingsVisibilityForAction(const COPluginAction &action) = 0;
};

class CO_SDK_VISIBLE COActionSettings
{
public:
    virtual ~COActionSettings() = default;
    // An invalid QVariant: the action has no settings.
    virtual QVariant settingsForAction(const COPluginAction &action, const QVariant &settings, QString *error) = 0;
    virtual bool didUpdateValue(const QVariant &value, const QString &setting, const COPluginAction &action,
                                const QVariant &settings, std::optional<COPluginAction> *callbackAction,
                                QString *error) = 0;
    virtual bool validateSettings(const QVariant &settings, const COPluginAction &action, QString *error) = 0;
};

// A plug-in that edits files: it offers actions, makes tasks and runs them.
class CO_SDK_VISIBLE COEditingPlugin : public COFileHandling, public COVariantProcessing, public COActionSettings
{
public:
    virtual QList<COPluginAction> editingActionsWithFileInfo(const QVariantMap &fileInfo, QString *error) = 0;
    // Runs the task to its end on the calling thread.
    virtual std::shared_ptr<COPluginActionImageResult> startEditingTask(COFileHandlingPluginTask &task, QString *error,
                                                                        const COProgressHandler &progress) = 0;
};

// A plug-in library exports this function; the host owns the object it returns.
using COPrincipalObjectFunction = COPluginBase *(*)();
inline constexpr char COPrincipalObjectSymbol[] = "COPluginPrincipalObject";
