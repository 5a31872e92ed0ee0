#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Interface classes are visible across libraries, so a host and a plug-in agree on their types.
#define CO_SDK_VISIBLE __attribute__((visibility("default")))

// Keys of a plug-in's processing settings.
inline const QString COSupportedFileFormatsKey = QStringLiteral("COSupportedFileFormatsKey");
inline const QString COProcessFileFormatKey = QStringLiteral("COProcessFileFormatKey");

// An action a plug-in offers on the selected files.
struct COPluginAction
{
    QString displayName;
    QImage image;
    QString identifier;
};

// Work the host asked a plug-in to do; the host may cancel it from any thread.
class CO_SDK_VISIBLE COPluginTask
{
public:
    virtual ~COPluginTask() = default;
    bool isCancelled() const { return m_cancelled; }
    void cancel() { m_cancelled = true; }

private:
    std::atomic<bool> m_cancelled{false};
};

// A task over files, made by the plug-in for an action.
class CO_SDK_VISIBLE COFileHandlingPluginTask : public COPluginTask
{
public:
    COFileHandlingPluginTask(COPluginAction action, QStringList files)
        : m_action(std::move(action)), m_files(std::move(files))
    {
    }
    const COPluginAction &action() const { return m_action; }
    const QStringList &files() const { return m_files; }

private:
    COPluginAction m_action;
    QStringList m_files;
};

// The files an editing task hands back to the host.
struct COPluginActionImageResult
{
    QStringList files;
};

// Progress of a task: files done, total files, message.
using COProgressHandler = std::function<void(const COPluginTask &task, int done, int total, const QString &message)>;
