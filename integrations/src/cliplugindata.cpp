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

const QString kApplePhotos = QStringLiteral("Apple Photos");

QString readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// "/editor/<name>" of a varnel: URL, or a null string for any other URL.
QString editorFromUrl(const QUrl &url)
{
    const QString prefix = QStringLiteral("/editor/");
    if (url.scheme() != QLatin1String("varnel"))
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(prefix))
        return {};
    return path.mid(prefix.size());
}

} // namespace

CLIPluginData::CLIPluginData(const QStringList &arguments)
    : readerWorker(new VImageReaderWorker(nullptr))
    , writer(new VImageWriter(nullptr))
    , utilities(nullptr)
    , supportedFormats(VImageUtils::supportedFileFormats())
{
    for (const QString &argument : arguments) {
        qCInfo(lcIntegrations) << "Processing argument" << argument;
        if (argument.startsWith(QLatin1String("--editor"))) {
            m_forcedEditor = argument.size() > 8 && argument.at(8) == QLatin1Char('=') ? argument.mid(9) : argument;
            if (m_forcedEditor.startsWith(QLatin1Char('"')) || m_forcedEditor.startsWith(QLatin1Char('\'')))
                m_forcedEditor.remove(0, 1);
            if (m_forcedEditor.endsWith(QLatin1Char('"')) || m_forcedEditor.endsWith(QLatin1Char('\'')))
                m_forcedEditor.chop(1);
            qCInfo(lcIntegrations) << "Set external editor from CLI argument:" << m_forcedEditor;
        } else if (argument.startsWith(QLatin1String("varnel:"), Qt::CaseInsensitive)) {
            // On Linux the URL event arrives as an argument.
            const QUrl url(argument);
            qCInfo(lcIntegrations) << "Received URL:" << url;
            const QString editor = editorFromUrl(url);
            if (!editor.isNull())
                m_forcedEditor = editor;
        } else if (&argument == &arguments.first()) {
            addNewFile(argument); // the program's own name
        } else {
            addNamedFile(argument);
        }
    }
    parentPid = getParentPID();
    detectExternalEditor();
    qCInfo(lcIntegrations) << "Parent process ID:" << parentPid << m_processName << externalEditor;
    if (pendingFiles.isEmpty()) {
        qCInfo(lcIntegrations) << "No valid files passed, not running as external editor mode.";
        externalEditor.clear();
    }

    readerWorker->moveToThread(&readerThread);
    connect(&readerThread, &QThread::finished, readerWorker, &QObject::deleteLater);
    connect(this, &CLIPluginData::startLoadImage, readerWorker, &VImageReaderWorker::loadImage);
    connect(readerWorker, &VImageReaderWorker::imageLoaded, this, &CLIPluginData::processLoadedImage);
    connect(readerWorker, &VImageReaderWorker::error, this, &CLIPluginData::loadError);
    connect(readerWorker, &VImageReaderWorker::statusChanged, this, &CLIPluginData::setStatus);
    connect(writer, &VImageWriter::imageSaved, this, &CLIPluginData::handleImageSaved);
    connect(writer, &VImageWriter::writeProgress, this, &CLIPluginData::imageSavingProgress);
    connect(writer, &VImageWriter::errorSaving, this, &CLIPluginData::handleSavingError);
    readerThread.start(QThread::InheritPriority);
}

CLIPluginData::~CLIPluginData()
{
    qCInfo(lcIntegrations) << "Stopping CLIPluginData thread";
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
    delete exifTool;
}

// ---- intake -------------------------------------------------------------------------------------

CLIPluginData::Intake CLIPluginData::addNewFile(const QString &name)
{
    if (name.isEmpty())
        return Intake::Unsupported;
    // Resolved here: a name handed to another process must not depend on its working folder.
    const QString path = QDir::current().absoluteFilePath(name);
    QMutexLocker lock(&m_mutex);
    // A name that was not valid text (decoded with replacement characters) names no file.
    if (path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path))
        return Intake::Missing;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!supportedFormats.contains(suffix))
        return Intake::Unsupported;
    if (pendingSet.contains(path))
        return Intake::AlreadyPending;
    if (!QFileInfo::exists(path))
        return Intake::Missing;
    pendingFiles.append(path);
    pendingSet.insert(path);
    return Intake::Taken;
}

void CLIPluginData::addNamedFile(const QString &name)
{
    if (addNewFile(name) != Intake::Missing)
        return;
    QMutexLocker lock(&m_mutex);
    const QString path = QDir::current().absoluteFilePath(name);
    if (!invalidFiles.contains(path))
        invalidFiles.append(path);
}

void CLIPluginData::reportInvalidFiles()
{
    QMutexLocker lock(&m_mutex);
    if (!started || invalidFiles.isEmpty())
        return;
    qCWarning(lcIntegrations) << "Cannot open" << invalidFiles;
    emit invalidImages(invalidFiles);
    invalidFiles.clear();
}

void CLIPluginData::addNewDir(const QString &path)
{
    if (path.isEmpty())
        return;
    QDirIterator it(path, {QStringLiteral("*.*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        addNewFile(it.next());
}

quint64 CLIPluginData::getParentPID()
{
    const QString stat = readProcFile(QStringLiteral("/proc/self/stat"));
    const int close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return 0;
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // After the command name: state, ppid, pgrp, session, ... nice is the 17th.
    if (fields.size() < 17)
        return 0;
    const int open = stat.indexOf(QLatin1Char('('));
    const QString comm = stat.mid(open + 1, close - open - 1);
    const quint64 ppid = fields.at(1).toULongLong();
    qCInfo(lcIntegrations).noquote() << "Proc PID Info:"
                                     << "\nPID:" << getpid() << "\nParent PID:" << ppid
                                     << "\nComm:" << comm << "\nName:" << processNameOf(getpid())
                                     << "\nGID:" << getgid() << "\nPGID:" << fields.at(2)
                                     << "\nNice:" << fields.at(16);
    return ppid;
}

QString CLIPluginData::processNameOf(quint64 pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    QString exe = QFileInfo(base + QStringLiteral("exe")).symLinkTarget();
    exe.remove(QStringLiteral(" (deleted)"));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    const QString cmdline = readProcFile(base + QStringLiteral("cmdline"));
    const QString first = cmdline.section(QChar(0), 0, 0);
    if (!first.isEmpty())
        return QFileInfo(first).fileName();
    return readProcFile(base + QStringLiteral("comm")).trimmed();
}

bool CLIPluginData::isSystemLauncher(const QString &processName)
{
    static const QStringList launchers{
        QStringLiteral("systemd"), QStringLiteral("init"), QStringLiteral("gnome-shell"),
        QStringLiteral("gnome-session-binary"), QStringLiteral("plasmashell"), QStringLiteral("kwin"),
        QStringLiteral("kwin_x11"), QStringLiteral("kwin_wayland"), QStringLiteral("krunner"),
        QStringLiteral("kded5"), QStringLiteral("kded6"), QStringLiteral("xdg-desktop-portal"),
        QStringLiteral("xdg-desktop-portal-gnome"), QStringLiteral("xdg-desktop-portal-kde"),
        QStringLiteral("xdg-desktop-portal-gtk"), QStringLiteral("gio-launch-desktop"),
        QStringLiteral("nautilus"), QStringLiteral("dolphin"), QStringLiteral("nemo"),
        QStringLiteral("thunar"), QStringLiteral("caja"), QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt"), QStringLiteral("xfdesktop"), QStringLiteral("xfce4-panel"),
        QStringLiteral("lxqt-panel"), QStringLiteral("cinnamon"), QStringLiteral("mate-panel"),
        QStringLiteral("budgie-panel")};
    return launchers.contains(processName.toLower());
}

QString CLIPluginData::editorForProcessName(const QString &processName)
{
    if (processName.contains(QLatin1String("lightroom"), Qt::CaseInsensitive))
        return QStringLiteral("Adobe Lightroom Classic");
    if (processName.contains(QLatin1String("P1.C1.PluginHostProcess"), Qt::CaseInsensitive))
        return QStringLiteral("Capture One");
    return QStringLiteral("External Editor");
}

void CLIPluginData::detectExternalEditor()
{
    QMutexLocker lock(&m_mutex);
    if (!m_forcedEditor.isEmpty()) {
        qCInfo(lcIntegrations) << "External editor forced to" << m_forcedEditor;
        externalEditor = m_forcedEditor;
        return;
    }
    // A command typed in a shell is the user's own launch: hosts start their editor without a terminal.
    if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)) {
        qCInfo(lcIntegrations) << "Started from a terminal, not running in external editor mode.";
        return;
    }
    if (parentPid == 1) {
        qCInfo(lcIntegrations) << "Parent ID is system, not running in external editor mode.";
        return;
    }
    if (parentPid == 0) {
        qCWarning(lcIntegrations) << "Could not determine parent process, not setting external editor mode.";
        return;
    }
    m_processName = processNameOf(parentPid);
    if (isSystemLauncher(m_processName)) {
        qCInfo(lcIntegrations) << "Parent ID is system, not running in external editor mode.";
        return;
    }
    qCInfo(lcIntegrations) << "Parent ID is not system, running as external editor mode.";
    externalEditor = editorForProcessName(m_processName);
}

void CLIPluginData::sendFiles(bool merging)
{
    QMutexLocker lock(&m_mutex);
    if (pendingFiles.isEmpty() || !started)
        return;
    const QStringList files = pendingFiles;
    fileCount += files.size();
    pendingFiles.clear();
    pendingSet.clear();
    emit imagesAdded(files, merging);
    trackPluginMode();
}

void CLIPluginData::trackPluginMode()
{
    QMutexLocker lock(&m_mutex);
    if (pluginModeTracked || fileCount == 0 || externalEditor.isEmpty())
        return;
    pluginModeTracked = true;
    emit trackEvent(QStringLiteral("CLI Plugin Info"),
                    {{QStringLiteral("processName"), m_processName},
                     {QStringLiteral("externalEditor"), externalEditor},
                     {QStringLiteral("fileCount"), fileCount},
                     {QStringLiteral("os"), QStringLiteral("Linux")}});
}

void CLIPluginData::start()
{
    QMutexLocker lock(&m_mutex);
    started = true;
    qCInfo(lcIntegrations) << "Starting with files" << pendingFiles;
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
    // Names that cannot be opened go too, so that the receiving window reports them.
    return VMergeData::join(pendingFiles + invalidFiles);
}

void CLIPluginData::mergeInstance(const QString &data)
{
    QMutexLocker lock(&m_mutex);
    for (const QString &name : VMergeData::split(data))
        addNamedFile(name);
    qCInfo(lcIntegrations) << "Loading images from merged instance" << pendingFiles.size() << "files";
    sendFiles(true);
    reportInvalidFiles();
}

void CLIPluginData::handleEditorUrl(const QString &editor)
{
    QMutexLocker lock(&m_mutex);
    m_forcedEditor = editor;
    if (!isPluginMode()) {
        detectExternalEditor();
        emit isPluginModeChanged(isPluginMode());
    }
    trackPluginMode();
}

bool CLIPluginData::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Drop)
        return handleDrop(event);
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
    folder += QStringLiteral("/varnel-lumvex");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

bool CLIPluginData::handleDrop(QEvent *event)
{
    if (isPluginMode())
        return false;
    const QMimeData *mime = static_cast<QDropEvent *>(event)->mimeData();
    if (!mime)
        return false;
    if (mime->hasImage()) {
        qCInfo(lcIntegrations) << "Dropped image";
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString path = temporaryFolder() + QLatin1Char('/') + QString::number(qHash(png, 0)) + QStringLiteral(".png");
        QSaveFile file(path);
        if (!png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size())
            file.commit();
        addNewFile(path);
        sendFiles(false);
        return false;
    }
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        for (qsizetype i = urls.size() - 1; i >= 0; --i) {
            QUrl url = urls.at(i);
            qCInfo(lcIntegrations) << "Dropped URL:" << i << url;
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
    const QString editor = editorFromUrl(url);
    if (!editor.isNull()) {
        handleEditorUrl(editor);
        return true;
    }
    QString file = open->file();
    if (file.isEmpty() && url.scheme() != QLatin1String("varnel"))
        file = url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(url.toString().toUtf8());
    qCInfo(lcIntegrations) << "File open event:" << file;
    addNamedFile(file);
    QMutexLocker lock(&m_mutex);
    if (!pendingFiles.isEmpty()) {
        if (!isPluginMode()) {
            detectExternalEditor();
            emit isPluginModeChanged(isPluginMode());
        }
        sendFiles(false);
    }
    reportInvalidFiles();
    return true;
}

// ---- queries ------------------------------------------------------------------------------------

QString CLIPluginData::getMergableInstanceKey() const
{
    QMutexLocker lock(&m_mutex);
    return externalEditor;
}

QString CLIPluginData::getPluginDisplayName() const
{
    QMutexLocker lock(&m_mutex);
    return externalEditor;
}

bool CLIPluginData::isResizingSupported() const
{
    return true;
}

bool CLIPluginData::isSilent() const
{
    return false;
}

bool CLIPluginData::isPluginMode() const
{
    QMutexLocker lock(&m_mutex);
    return !externalEditor.isEmpty();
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
    return m_forcedEditor;
}

QString CLIPluginData::processName() const
{
    QMutexLocker lock(&m_mutex);
    return m_processName;
}

QVariantMap CLIPluginData::loadSettings(const QString &)
{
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
    if (!exifTool) {
        exifTool = new VExifTool(nullptr);
        connect(exifTool, &VExifTool::readFinished, this, &CLIPluginData::prepareLoadImage);
    }
    return exifTool;
}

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
        requestedImage = id;
        qCDebug(lcIntegrations) << "CLIPluginData::loadImage" << id;
        setStatusLocked(QStringLiteral("Reading metadata"), statusChanged);
        loading = true;
        applyCameraProfile = !isExportingRaw;
    }
    if (statusChanged)
        emit loadingStatusChanged();
    emit isLoadingChanged(true);
    getExiftool()->readMetadata(id);
}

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
    {
        QMutexLocker lock(&m_mutex);
        lastInputPath = inputPath;
        qCDebug(lcIntegrations) << "CLIPluginData::saveImage, image size:" << image->size();
        if (m_forcedEditor == kApplePhotos) {
            QTemporaryFile file(temporaryFolder() + QLatin1Char('/') + QFileInfo(outputPath).completeBaseName()
                                + QStringLiteral("-XXXXXX.jpeg"));
            file.setAutoRemove(false);
            if (!file.open()) {
                lock.unlock();
                emit imageSavingError(inputPath, QStringLiteral("Failed to save back to Apple Photos"));
                return;
            }
            target = file.fileName();
            photosInputs.insert(target, inputPath);
        }
    }
    // The writer belongs to the thread that built the bridge; its calls run there.
    VImageWriter *out = writer;
    QMetaObject::invokeMethod(out, [out, image, inputPath, target, imageData, saveOptions] {
        out->saveImage(image, inputPath, target, imageData, saveOptions);
    });
}

void CLIPluginData::handleImageSaved(const QString &path, qint64)
{
    QString inputPath;
    {
        QMutexLocker lock(&m_mutex);
        if (m_forcedEditor != kApplePhotos || !photosInputs.contains(path)) {
            lock.unlock();
            emit imageSaved(path);
            return;
        }
        inputPath = photosInputs.take(path);
    }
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
    result.close();
    QFile::remove(path);
    if (!error.isEmpty()) {
        qCWarning(lcIntegrations) << "Failed to copy image to original location:" << error;
        emit imageSavingError(inputPath, QStringLiteral("Failed to save back to Apple Photos"));
        return;
    }
    const QString exportExtension = VImageUtils::getExportExtension(utilities.getExtension(inputPath), QStringLiteral("preserve"));
    emit imageSaved(inputPath.left(inputPath.lastIndexOf(QLatin1Char('.'))) + QLatin1Char('.') + exportExtension);
}

void CLIPluginData::handleSavingError(const QString &path, const QString &error)
{
    {
        QMutexLocker lock(&m_mutex);
        if (photosInputs.remove(path) > 0)
            QFile::remove(path);
    }
    emit imageSavingError(path, error);
}
