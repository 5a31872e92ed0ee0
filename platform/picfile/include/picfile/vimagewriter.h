#pragma once

#include <picfile/picfile_export.h>

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>

class ImageData;
class QThread;

// Saves images on a worker thread, one at a time, in the order asked. Each save is written to a
// temporary file in the target folder, gets the input's metadata, and is then renamed over the
// target, so a failed save leaves nothing behind. A save whose metadata could not be copied fails. Every request is answered exactly once, from the
// event loop: imageSaved or errorSaving for saves, fileSizeEstimated or errorSaving for estimates.
class PICFILE_EXPORT VImageWriter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY canWriteChanged)

public:
    // Saves waiting or running at which canWrite turns false.
    static constexpr int kQueueCapacity = 2;

    explicit VImageWriter(QObject *parent = nullptr);
    ~VImageWriter() override;

    bool canWrite() const;

    // Accepted even while canWrite is false. The format follows outputPath's suffix; options are
    // the writer attributes ("Compression", "png:compressionLevel", "compression",
    // "oiio:BitsPerSample", "tiff:RowsPerStrip", "tiff:zipquality"); an empty map means defaults.
    // "overwrite" false keeps an existing file: the save then goes to the first free name
    // "<base>-<n>.<suffix>", which imageSaved reports. A file replaced keeps its mode, and its owner
    // and group where this user may give them. An input written over itself through a symbolic
    // link replaces the file the link leads to, and the link stays. "requireMetadata" true fails
    // a save whose input is gone or empty by then, which would leave it without the input's
    // metadata, or replaced or rewritten since it was read (imageData's "fileStamp"), which would
    // give it another picture's. imageData is the input's image map: the output keeps the image's
    // alpha only when the map's image has one too (or the map has none).
    Q_INVOKABLE void saveImage(const std::shared_ptr<ImageData> &image, const QString &inputPath,
                               const QString &outputPath, const QVariantMap &imageData,
                               const QVariantMap &options);
    // Encodes the image map's image as a file of that extension and reports its size in bytes.
    Q_INVOKABLE void estimateFileSize(const QVariantMap &imageData, const QString &extension,
                                      const QVariantMap &options);
    // Drops the saves to outputPath that have not finished; they answer errorSaving.
    Q_INVOKABLE void cancelExport(const QString &outputPath);
    // Has ExifTool load, in the background, what copying the metadata of inputPath into a saved
    // file needs, so that the first save does not wait for it. Does nothing once the writer has
    // used ExifTool.
    void prepareMetadataCopy(const QString &inputPath);

signals:
    void canWriteChanged();
    void writeProgress(const QString &path, float progress);
    // path is where the save went; requestedPath is the outputPath it was asked for.
    void imageSaved(const QString &path, qint64 size, const QString &requestedPath);
    void errorSaving(const QString &path, const QString &error);
    void fileSizeEstimated(const QString &id, const QString &extension, const QVariantMap &options,
                           qint64 fileSize);
    void missingCameraInfo(const QString &make, const QString &model);

private:
    struct Job;
    struct Worker;
    void enqueue(const std::shared_ptr<Job> &job);
    void finishJob(const std::shared_ptr<Job> &job, bool ok, const QString &error, qint64 size);

    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    QList<std::shared_ptr<Job>> m_saves; // saves not yet answered
    bool m_canWrite = true;
};
