/*
 * Takes in image files from the command line, drops, file-open events and merged instances, and
 * carries out their loading and saving for the application. Accepted names gather in the launch
 * request and are announced only after start(). A load reads the metadata first and then decodes
 * on the reader's thread; a save goes to the writer, and for Apple Photos through a temporary file
 * that is then written back over the host's photo. One mutex guards the shared state, and it must
 * be recursive, because methods holding it call others that lock it again.
 */
#include "integrationslog.h"

#include <integrations/cliplugindata.h>

#include <picfile/vimagereaderworker.h>
#include <picfile/vimagewriter.h>
#include <pixbuffer/imagemap.h>
#include <vexiftool/vexiftool.h>
#include <intercom/vmergedata.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QImage>
#include <QMimeData>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <unistd.h>

namespace {

// Compared with the forced editor to decide whether a save needs the write-back, so it must match
// the name from the editor URL exactly.
const QString kApplePhotos = QStringLiteral("Apple Photos");

} // namespace

CLIPluginData::CLIPluginData(const QStringList &arguments)
    : launch(arguments)
    , readerWorker(new VImageReaderWorker(nullptr))
    , writer(new VImageWriter(nullptr))
    , utilities(nullptr)
{
    // Works only because the worker was created without a parent: Qt refuses to move an object
    // that has one.
    readerWorker->moveToThread(&readerThread);
    // The worker lives in the reader's thread and has no parent, so it is deleted there when the
    // thread finishes.
    connect(&readerThread, &QThread::finished, readerWorker, &QObject::deleteLater);
    // The worker lives in another thread, so these calls are queued to it and its results are
    // queued back.
    connect(this, &CLIPluginData::startLoadImage, readerWorker, &VImageReaderWorker::loadImage);
    connect(this, &CLIPluginData::startLoadPreview, readerWorker, &VImageReaderWorker::loadPreview);
    connect(readerWorker, &VImageReaderWorker::previewLoaded, this, &PluginData::previewLoaded);
    connect(readerWorker, &VImageReaderWorker::imageLoaded, this, &CLIPluginData::processLoadedImage);
    connect(readerWorker, &VImageReaderWorker::error, this, &CLIPluginData::loadError);
    connect(readerWorker, &VImageReaderWorker::statusChanged, this, &CLIPluginData::setStatus);
    connect(writer, &VImageWriter::imageSaved, this, &CLIPluginData::handleImageSaved);
    connect(writer, &VImageWriter::writeProgress, this, &CLIPluginData::handleSavingProgress);
    connect(writer, &VImageWriter::errorSaving, this, &CLIPluginData::handleSavingError);
    // Started after the connections are in place, so no signal of the worker can be missed.
    readerThread.start(QThread::InheritPriority);
}

CLIPluginData::~CLIPluginData()
{
    // A save still running stops and removes its temporary; the host's photo stays as it was.
    delete writer;
    qCInfo(lcIntegrations) << "Stopping CLIPluginData thread";
    // quit() only ends the event loop, so a decode in progress still runs to its end. Each wait
    // lasts up to 5 seconds, which makes 10 at worst.
    readerThread.quit();
    if (readerThread.wait(5000)) {
        qCInfo(lcIntegrations) << "CLIPluginData thread stopped";
    } else {
        qCWarning(lcIntegrations) << "CLIPluginData thread timed out. Attempting to terminate.";
        readerThread.terminate();
        if (readerThread.wait(5000))
            qCInfo(lcIntegrations) << "CLIPluginData thread terminated";
        else
            qCCritical(lcIntegrations) << "CLIPluginData thread could not terminate in time. Time to crash.";
    }
    // Exists only once an image has been loaded; deleting a null pointer does nothing.
    delete exifTool;
}

// ---- intake -------------------------------------------------------------------------------------

LaunchRequest::Intake CLIPluginData::addNewFile(const QString &name)
{
    // Only queues the name; the caller announces the batch with sendFiles(), so a whole folder
    // goes out as one signal.
    QMutexLocker lock(&m_mutex);
    return launch.addFile(name);
}

void CLIPluginData::addNamedFile(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    launch.addNamedFile(name);
}

void CLIPluginData::reportInvalidFiles()
{
    QMutexLocker lock(&m_mutex);
    // Names refused before start() stay in the list until start() reports them; clearing it
    // afterwards reports each batch once.
    if (!started || launch.invalidFiles.isEmpty())
        return;
    qCWarning(lcIntegrations) << "Cannot open" << launch.invalidFiles;
    emit invalidImages(launch.invalidFiles);
    launch.invalidFiles.clear();
}

void CLIPluginData::addNewDir(const QString &path)
{
    if (path.isEmpty())
        return;
    // The pattern requires a dot: "a.jpg" is found at any depth, "README" is not. Hidden files are
    // left out, since QDir::Hidden is not set.
    QDirIterator it(path, {QStringLiteral("*.*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        addNewFile(it.next());
}

void CLIPluginData::detectExternalEditor()
{
    QMutexLocker lock(&m_mutex);
    launch.detectExternalEditor();
}

void CLIPluginData::sendFiles(bool merging)
{
    QMutexLocker lock(&m_mutex);
    // Before start() the files stay queued, and start() sends them.
    if (launch.files.isEmpty() || !started)
        return;
    // The list is copied and emptied before the signal, because a directly connected slot may
    // re-enter this object and would otherwise send the same files again.
    const QStringList files = launch.files;
    fileCount += files.size();
    launch.files.clear();
    launch.fileSet.clear();
    emit imagesAdded(files, merging);
    trackPluginMode();
}

void CLIPluginData::trackPluginMode()
{
    QMutexLocker lock(&m_mutex);
    // Sent once per process object, when both a file and an editor are known. Either may come
    // first, so sendFiles() and handleEditorUrl() both call this. With two files sent at start and
    // three merged later, the event says 2 if the editor was known at the start.
    if (pluginModeTracked || fileCount == 0 || launch.externalEditor.isEmpty())
        return;
    pluginModeTracked = true;
    emit trackEvent(QStringLiteral("CLI Plugin Info"),
                    {{QStringLiteral("processName"), launch.processName},
                     {QStringLiteral("externalEditor"), launch.externalEditor},
                     {QStringLiteral("fileCount"), fileCount},
                     {QStringLiteral("os"), QStringLiteral("Linux")}});
}

void CLIPluginData::start()
{
    QMutexLocker lock(&m_mutex);
    // Must be set before the two calls below, which return early while it is false.
    started = true;
    qCInfo(lcIntegrations) << "Starting with files" << launch.files;
    sendFiles(false);
    reportInvalidFiles();
}

void CLIPluginData::setup(QApplication *, VIntercom *intercomObject)
{
    intercom = intercomObject;
}

QString CLIPluginData::getDataForMerging()
{
    QMutexLocker lock(&m_mutex);
    // The receiving instance takes this apart again in mergeInstance(), so join and split have to
    // agree on the format.
    return VMergeData::join(launch.handedOver());
}

void CLIPluginData::mergeInstance(const QString &data)
{
    QMutexLocker lock(&m_mutex);
    for (const QString &name : VMergeData::split(data))
        launch.addHandedOverFile(name);
    qCInfo(lcIntegrations) << "Loading images from merged instance" << launch.files.size() << "files";
    // If start() has not run yet, nothing is sent here, and start() later announces these files as
    // an ordinary batch, not a merged one.
    sendFiles(true);
    reportInvalidFiles();
}

void CLIPluginData::handleEditorUrl(const QString &editor)
{
    QMutexLocker lock(&m_mutex);
    // Recorded even if an editor is already known, because saving depends on it; detection runs
    // again only when none is known.
    launch.forcedEditor = editor;
    if (!isPluginMode()) {
        detectExternalEditor();
        emit isPluginModeChanged(isPluginMode());
    }
    // Files may have been sent before the editor was known, in which case sendFiles() could not
    // report them.
    trackPluginMode();
}

bool CLIPluginData::eventFilter(QObject *watched, QEvent *event)
{
    // A drop reaches the window and then the item under it: it is taken once, from the window.
    if (event->type() == QEvent::Drop)
        return watched && watched->isWindowType() && handleDrop(event);
    if (event->type() == QEvent::FileOpen)
        return handleFileOpen(event);
    return false;
}

QString CLIPluginData::temporaryFolder()
{
    // Per-user (mode 0700), never the shared /tmp.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Callers append the slash themselves.
    folder += QStringLiteral("/varnel-lumvex");
    QDir().mkpath(folder);
    // Repeated on each call, because mkpath leaves the mode of an existing folder as it is.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// Every path returns false, so the drop also travels on to the window's own handling. In plugin
// mode dropped files are ignored.
bool CLIPluginData::handleDrop(QEvent *event)
{
    if (isPluginMode())
        return false;
    const QMimeData *mime = static_cast<QDropEvent *>(event)->mimeData();
    if (!mime)
        return false;
    // Image data takes precedence: a drop that carries both an image and URLs adds only the image.
    if (mime->hasImage()) {
        qCInfo(lcIntegrations) << "Dropped image";
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The name comes from the content with a fixed seed, so dropping the same picture again
        // reuses the same path.
        const QString path = temporaryFolder() + QLatin1Char('/') + QString::number(qHash(png, 0)) + QStringLiteral(".png");
        // Bytes reach the final name only on commit(), so a failed write leaves no half-written
        // PNG there.
        QSaveFile file(path);
        if (!png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size())
            file.commit();
        addNewFile(path);
        sendFiles(false);
        return false;
    }
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        // Runs from the last URL to the first, so three URLs are added as 2, 1, 0. The index is
        // signed, and an empty list starts at -1 and skips the loop.
        for (qsizetype i = urls.size() - 1; i >= 0; --i) {
            QUrl url = urls.at(i);
            qCInfo(lcIntegrations) << "Dropped URL:" << i << url;
            // toLocalFile() returns an empty path unless the scheme is "file", so a bare path
            // needs one.
            if (url.scheme().isEmpty())
                url.setScheme(QStringLiteral("file"));
            const QFileInfo info(url.toLocalFile());
            if (info.isFile())
                addNewFile(info.filePath());
            else if (info.isDir())
                addNewDir(info.filePath());
        }
        sendFiles(false);
    }
    return false;
}

bool CLIPluginData::handleFileOpen(QEvent *event)
{
    const auto *open = static_cast<QFileOpenEvent *>(event);
    const QUrl url = open->url();
    qCInfo(lcIntegrations) << "Received URL:" << url;
    const QString editor = LaunchRequest::editorFromUrl(url);
    // Only a null name means that the URL does not select an editor; an empty but non-null one is
    // still handled as an editor.
    if (!editor.isNull()) {
        handleEditorUrl(editor);
        return true;
    }
    QString file = open->file();
    // Non-local URLs leave the event's file empty and are passed on in decoded form, except for
    // the application's own scheme.
    if (file.isEmpty() && url.scheme() != QLatin1String("varnel"))
        file = url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(url.toString().toUtf8());
    qCInfo(lcIntegrations) << "File open event:" << file;
    addNamedFile(file);
    QMutexLocker lock(&m_mutex);
    if (!launch.files.isEmpty()) {
        // Detection comes before sendFiles(), so that the usage event sent from there already
        // knows the editor.
        if (!isPluginMode()) {
            detectExternalEditor();
            emit isPluginModeChanged(isPluginMode());
        }
        sendFiles(false);
    }
    reportInvalidFiles();
    // The event counts as handled even when no file was accepted.
    return true;
}

// ---- queries ------------------------------------------------------------------------------------

QString CLIPluginData::getMergableInstanceKey() const
{
    QMutexLocker lock(&m_mutex);
    return launch.externalEditor;
}

QString CLIPluginData::getPluginDisplayName() const
{
    QMutexLocker lock(&m_mutex);
    return launch.externalEditor;
}

bool CLIPluginData::isResizingSupported() const
{
    return true;
}

bool CLIPluginData::isSilent() const
{
    return false;
}

QString CLIPluginData::firstPendingFile() const
{
    QMutexLocker lock(&m_mutex);
    // Empty once started, even if files are queued: the condition covers both cases before the
    // first file is read.
    return started || launch.files.isEmpty() ? QString() : launch.files.first();
}

bool CLIPluginData::isPluginMode() const
{
    QMutexLocker lock(&m_mutex);
    // Plugin mode has no flag of its own; it follows from a known editor name.
    return !launch.externalEditor.isEmpty();
}

bool CLIPluginData::isLoading() const
{
    QMutexLocker lock(&m_mutex);
    return loading;
}

QString CLIPluginData::loadingError() const
{
    QMutexLocker lock(&m_mutex);
    return m_loadingError;
}

QString CLIPluginData::loadingStatus() const
{
    QMutexLocker lock(&m_mutex);
    return m_loadingStatus;
}

QString CLIPluginData::forcedEditor() const
{
    QMutexLocker lock(&m_mutex);
    return launch.forcedEditor;
}

QString CLIPluginData::processName() const
{
    QMutexLocker lock(&m_mutex);
    return launch.processName;
}

QVariantMap CLIPluginData::loadSettings(const QString &)
{
    // Settings are not kept here: saveSettings() drops them, and this returns the same map for any
    // argument.
    return {{QStringLiteral("version"), 0}};
}

void CLIPluginData::saveSettings(const QString &, const QVariantMap &)
{
}

QSize CLIPluginData::imageSize(const QString &id)
{
    return utilities.imageSize(id);
}

// ---- load and save ------------------------------------------------------------------------------

VExifTool *CLIPluginData::getExiftool()
{
    // Created at the first load, and connected only then, so each finished read calls
    // prepareLoadImage() once.
    if (!exifTool) {
        exifTool = new VExifTool(nullptr);
        connect(exifTool, &VExifTool::readFinished, this, &CLIPluginData::prepareLoadImage);
    }
    return exifTool;
}

// The caller must hold the mutex. The change is handed back so that the caller can emit the signal
// after unlocking.
void CLIPluginData::setStatusLocked(const QString &status, bool &changed)
{
    changed = status != m_loadingStatus;
    if (changed)
        m_loadingStatus = status;
}

void CLIPluginData::loadImage(const QString &id, bool isExportingRaw)
{
    bool statusChanged = false;
    {
        QMutexLocker lock(&m_mutex);
        // Marks the newest request; processLoadedImage() drops results for any other path.
        requestedImage = id;
        qCDebug(lcIntegrations) << "CLIPluginData::loadImage" << id;
        setStatusLocked(QStringLiteral("Reading metadata"), statusChanged);
        loading = true;
        applyCameraProfile = !isExportingRaw;
    }
    if (statusChanged)
        emit loadingStatusChanged();
    emit isLoadingChanged(true);
    // Decoded on the reader's thread while exiftool reads; answered before the image, which the
    // reader takes up after it.
    emit startLoadPreview(id);
    getExiftool()->readMetadata(id);
}

// Second half of loadImage(), reached when the metadata has been read. The flag is that of the
// latest request.
void CLIPluginData::prepareLoadImage(const QString &path, const QVariantMap &metadata)
{
    bool apply = false;
    {
        QMutexLocker lock(&m_mutex);
        apply = applyCameraProfile;
    }
    emit startLoadImage(path, metadata, {{QStringLiteral("applyCameraProfile"), apply}});
}

void CLIPluginData::setStatus(const QString &status)
{
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        setStatusLocked(status, changed);
    }
    if (changed)
        emit loadingStatusChanged();
}

void CLIPluginData::processLoadedImage(QVariantMap imageData)
{
    setStatus(QString());
    const QString path = imageData.value(QStringLiteral("filepath")).toString();
    {
        QMutexLocker lock(&m_mutex);
        // If A and then B are requested, A's late result ends here and loading stays true until B
        // is done.
        if (path != requestedImage)
            return;
        imageData.insert(QStringLiteral("applyCameraProfile"), applyCameraProfile);
    }
    const auto image = imageOf(imageData);
    if (!image) {
        loadError(QStringLiteral("No image decoded from %1").arg(path));
        return;
    }
    imageData.insert(QStringLiteral("fullSize"), image->fullSize());
    // Emitted before loading turns false, so a listener that reacts to the end of loading already
    // has the image.
    emit imageLoaded(path, imageData);
    {
        QMutexLocker lock(&m_mutex);
        loading = false;
    }
    emit isLoadingChanged(false);
}

void CLIPluginData::loadError(const QString &error)
{
    setStatus(QString());
    qCCritical(lcIntegrations) << "Error loading image:" << error;
    {
        QMutexLocker lock(&m_mutex);
        // Stored before the signals, so that slots calling loadingError() or isLoading() read the
        // new state.
        m_loadingError = error;
        loading = false;
    }
    emit loadingErrorChanged();
    emit isLoadingChanged(false);
}

void CLIPluginData::saveImage(const std::shared_ptr<ImageData> &image, const QString &inputPath,
                              const QString &outputPath, const QVariantMap &imageData,
                              const QVariantMap &saveOptions)
{
    if (!image) {
        qCCritical(lcIntegrations) << "Image pointer is null, cannot save image";
        return;
    }
    QString target = outputPath;
    QVariantMap options = saveOptions;
    {
        QMutexLocker lock(&m_mutex);
        lastInputPath = inputPath;
        qCDebug(lcIntegrations) << "CLIPluginData::saveImage, image size:" << image->size();
        if (launch.forcedEditor == kApplePhotos) {
            // For an output named "a.b.jpg" the template is "a.b-XXXXXX.jpeg", where Qt replaces
            // the X's to make the name unique.
            QTemporaryFile file(temporaryFolder() + QLatin1Char('/') + QFileInfo(outputPath).completeBaseName()
                                + QStringLiteral("-XXXXXX.jpeg"));
            // The file must outlive this object, as the writer fills it later; handleImageSaved()
            // or handleSavingError() removes it.
            file.setAutoRemove(false);
            if (!file.open()) {
                lock.unlock();
                emit imageSavingError(inputPath, QStringLiteral("Failed to save back to Apple Photos"));
                return;
            }
            target = file.fileName();
            // Keyed by the temporary path, which is what the writer reports, and stored before the
            // writer is called, so its handlers find the entry.
            photosSaves.insert(target, {inputPath, outputPath});
            // The temporary file made here is the save's own target.
            options.insert(QStringLiteral("overwrite"), true);
        }
    }
    // The writer belongs to the thread that built the bridge; its calls run there.
    VImageWriter *out = writer;
    // The lambda holds copies, and the shared pointer keeps the image alive until a queued call
    // has run. Deleting the writer discards calls still pending.
    QMetaObject::invokeMethod(out, [out, image, inputPath, target, imageData, options] {
        out->saveImage(image, inputPath, target, imageData, options);
    });
}

void CLIPluginData::handleImageSaved(const QString &path, qint64, const QString &requestedPath)
{
    PhotosSave save;
    {
        QMutexLocker lock(&m_mutex);
        // An ordinary save is passed on as it is, with the lock released before the signal.
        if (launch.forcedEditor != kApplePhotos || !photosSaves.contains(path)) {
            lock.unlock();
            emit imageSaved(path, requestedPath);
            return;
        }
        save = photosSaves.take(path);
    }
    const QString &inputPath = save.hostPath;
    // Write-back: the new bytes go to a temporary file beside the original and replace it by rename,
    // so the original survives any failure.
    QString error;
    QFile result(path);
    QSaveFile original(inputPath);
    if (!result.open(QIODevice::ReadOnly))
        error = result.errorString();
    else if (!original.open(QIODevice::WriteOnly))
        error = original.errorString();
    else if (original.write(result.readAll()) < 0 || !original.commit())
        error = original.errorString();
    // The temporary file is closed and removed whether or not the write-back succeeded, because
    // its automatic removal was switched off.
    result.close();
    QFile::remove(path);
    if (!error.isEmpty()) {
        qCWarning(lcIntegrations) << "Failed to copy image to original location:" << error;
        emit imageSavingError(inputPath, QStringLiteral("Failed to save back to Apple Photos"));
        return;
    }
    // Under the name the save was asked for, as the export queue knows it.
    emit imageSaved(save.outputPath, save.outputPath);
}

// An Apple Photos save is reported under the host's photo, not its temporary target.
void CLIPluginData::handleSavingProgress(const QString &path, float progress)
{
    QString reported = path;
    {
        QMutexLocker lock(&m_mutex);
        // Only looked up, not taken: the entry is still needed when the save ends.
        if (const auto save = photosSaves.constFind(path); save != photosSaves.cend())
            reported = save->hostPath;
    }
    emit imageSavingProgress(reported, progress);
}

void CLIPluginData::handleSavingError(const QString &path, const QString &error)
{
    QString reported = path;
    {
        QMutexLocker lock(&m_mutex);
        // Taking the entry ends the write-back for this save; the photo itself has not been
        // touched at this point.
        if (photosSaves.contains(path)) {
            reported = photosSaves.take(path).hostPath;
            QFile::remove(path);
        }
    }
    emit imageSavingError(reported, error);
}

void CLIPluginData::cancelSave(const QString &outputPath)
{
    QStringList targets;
    {
        QMutexLocker lock(&m_mutex);
        // Callers know the requested output, the writer only the temporary target. The map is
        // keyed by the latter, so it is searched, and several saves may match.
        for (auto save = photosSaves.cbegin(); save != photosSaves.cend(); ++save) {
            if (save->outputPath == outputPath)
                targets << save.key();
        }
    }
    // No match means an ordinary save, whose target is the output path itself.
    if (targets.isEmpty())
        targets << outputPath;
    VImageWriter *out = writer;
    // Queued like the save, so a cancel posted from the same thread cannot overtake the save it is
    // meant for.
    QMetaObject::invokeMethod(out, [out, targets] {
        for (const QString &target : targets)
            out->cancelExport(target);
    });
}
