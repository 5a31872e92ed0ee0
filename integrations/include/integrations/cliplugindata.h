#pragma once

#include <integrations/integrations_export.h>
#include <integrations/launchrequest.h>
#include <integrations/plugindata.h>

#include <pixkit/vimageutils.h>

#include <QHash>
#include <QSet>
#include <QMutex>
#include <QThread>

class VExifTool;
class VImageReaderWorker;
class VImageWriter;

// The bridge of every launch not made by the image-editor host plug-in: takes image files from the
// command line, open events, drops and merged launches, recognises the external editor that started
// the process, and loads and saves the host's files.
class INTEGRATIONS_EXPORT CLIPluginData : public PluginData
{
    Q_OBJECT

public:
    explicit CLIPluginData(const QStringList &arguments);
    ~CLIPluginData() override;

    void loadImage(const QString &id, bool isExportingRaw) override;
    void saveImage(const std::shared_ptr<ImageData> &image, const QString &inputPath,
                   const QString &outputPath, const QVariantMap &imageData,
                   const QVariantMap &saveOptions) override;
    void cancelSave(const QString &outputPath) override;
    QVariantMap loadSettings(const QString &id) override;
    void saveSettings(const QString &id, const QVariantMap &settings) override;
    QString getMergableInstanceKey() const override;
    QString getPluginDisplayName() const override;
    bool isResizingSupported() const override;
    bool isSilent() const override;
    bool isPluginMode() const override;
    bool isLoading() const override;
    QString loadingError() const override;
    QString loadingStatus() const override;
    QString getDataForMerging() override;
    void mergeInstance(const QString &data) override;
    QSize imageSize(const QString &id) override;
    void setup(QApplication *app, VIntercom *intercom) override;
    void start() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QString forcedEditor() const;
    QString processName() const;
    // The first of the files waiting for start; empty when none is.
    QString firstPendingFile() const;

signals:
    void startLoadImage(QString filePath, QVariantMap metadata, QVariantMap options);
    void startLoadPreview(QString filePath);

private slots:
    void prepareLoadImage(const QString &path, const QVariantMap &metadata);
    void processLoadedImage(QVariantMap imageData);
    void loadError(const QString &error);
    void setStatus(const QString &status);
    void handleImageSaved(const QString &path, qint64 size, const QString &requestedPath);
    void handleSavingProgress(const QString &path, float progress);
    void handleSavingError(const QString &path, const QString &error);

private:
    // Adds an existing file of a supported format once; a relative name is taken in this
    // process's working folder.
    LaunchRequest::Intake addNewFile(const QString &name);
    // The same for a name the user gave: one that names no file is kept in invalidFiles.
    void addNamedFile(const QString &name);
    // Hands invalidFiles to the interface once started, and forgets them.
    void reportInvalidFiles();
    void addNewDir(const QString &path);
    void detectExternalEditor();
    void sendFiles(bool merging);
    void trackPluginMode();
    void handleEditorUrl(const QString &editor);
    bool handleDrop(QEvent *event);
    bool handleFileOpen(QEvent *event);
    VExifTool *getExiftool();
    void setStatusLocked(const QString &status, bool &changed);
    static QString temporaryFolder();

    LaunchRequest launch; // the intake waiting for start, and the external editor
    QString requestedImage;
    QString m_loadingError;
    QString m_loadingStatus;
    QString lastInputPath;
    int fileCount = 0;
    bool applyCameraProfile = false;
    bool loading = false;
    bool started = false;
    bool pluginModeTracked = false;
    VImageReaderWorker *readerWorker = nullptr;
    QThread readerThread;
    VImageWriter *writer = nullptr;
    VExifTool *exifTool = nullptr;
    VIntercom *intercom = nullptr;
    VImageUtils utilities;
    // An Apple Photos save, written to a temporary target first: the host's photo it replaces and
    // the path it was asked for.
    struct PhotosSave
    {
        QString hostPath;
        QString outputPath;
    };
    // Every Apple Photos save still being written, by its temporary target.
    QHash<QString, PhotosSave> photosSaves;
    // Guards the fields that the main thread and the worker thread both use.
    mutable QRecursiveMutex m_mutex;
};
