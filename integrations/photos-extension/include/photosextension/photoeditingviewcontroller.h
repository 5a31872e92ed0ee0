#pragma once

#include <photosextension/photosextension_export.h>

#include <photokit/phcontentediting.h>

#include <QObject>
#include <QWidget>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class PhotoEditingView;
class PhotoEditingWidget;
class RunningApplication;

// The Photos editing extension: copies the photo to a temporary file, opens it in the application
// as the editor of Apple Photos, and once the application has quit offers the rewritten file as the
// rendered result. Lives on the host's main thread.
class PHOTOSEXTENSION_EXPORT PhotoEditingViewController : public QObject, public PHContentEditingController
{
    Q_OBJECT
    // The widget that shows the edit, for the host to place; nullptr when a view was given.
    Q_PROPERTY(QWidget *view READ view CONSTANT)

public:
    // Shows the edit in `view` (which must outlive the controller), or in a widget of its own.
    explicit PhotoEditingViewController(PhotoEditingView *view = nullptr, QObject *parent = nullptr);
    // Stops observing the application (which runs on) and removes the temporary folder.
    ~PhotoEditingViewController() override;

    bool canHandleAdjustmentData(const PHAdjustmentData &adjustmentData) override;
    void startContentEditing(const std::shared_ptr<PHContentEditingInput> &input,
                             const QImage &placeholderImage) override;
    // Refused (a message, and no output) while the application still runs.
    void finishContentEditing(PHContentEditingCompletion completionHandler) override;
    void cancelContentEditing() override;
    bool shouldShowCancelConfirmation() const override;

    // MD5 of the file's contents in lower-case hexadecimal; a missing file hashes as empty content.
    static QString hashFile(const QString &path);
    static QString adjustmentFormatIdentifier();

    QWidget *view() const;
    QUrl tempFile() const;

private:
    void openInApplication(const QUrl &application, const QList<QUrl> &urls);
    void applicationTerminated(RunningApplication &application);
    // Waits for a launch in progress, then ends the observation if it still runs.
    void endLaunchAndObservation();
    void removeTemporaryFolder();
    void showImage(const QImage &image);
    void setLabelText(const QString &text);

    std::unique_ptr<PhotoEditingWidget> m_ownView;
    PhotoEditingView *m_view;

    // Guards the objects below, which the launch and termination threads share with the main one.
    mutable std::mutex m_mutex;
    std::shared_ptr<PHContentEditingInput> m_input;
    QUrl m_tempFile;
    QString m_tempFolder;
    QString m_originalHash;
    std::shared_ptr<RunningApplication> m_app;
    QImage m_processedImage;

    std::atomic<bool> m_launching{false};
    std::atomic<bool> m_observing{false};
    std::atomic<bool> m_hasSaved{false};
    std::thread m_launchThread;
};

// The extension library's entry point: a new controller with its own widget, owned by the host.
extern "C" PHOTOSEXTENSION_EXPORT PHContentEditingController *PHExtensionPrincipalObject();
