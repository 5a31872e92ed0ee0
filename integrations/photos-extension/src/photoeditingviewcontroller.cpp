/*
 * Runs one photo edit through a separate application. The photo is copied into a private folder
 * and hashed, then a launch thread opens the copy together with the editor URL. When the
 * application quits, a second hash tells whether the copy was rewritten, and finishContentEditing
 * reads it into memory and delivers it from a pool thread. The atomic flags m_launching and
 * m_observing mark an edit in progress, while m_mutex guards the paths, hash, images and
 * application handle that the threads share.
 */
#include <photosextension/photoeditingviewcontroller.h>

#include <photosextension/photoeditingview.h>

#include <workspace/runningapplication.h>
#include <workspace/workspace.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <openssl/evp.h>

Q_LOGGING_CATEGORY(lcPhotos, "varnel.photos")

namespace {

const QString kBundleIdentifier = QStringLiteral(VARNEL_BUNDLE_IDENTIFIER);
// LaunchRequest::editorFromUrl cuts off "/editor/", so the application sees "Apple Photos" as its
// external editor.
const QString kEditorPath = QStringLiteral("/editor/Apple Photos");
const QString kTempFilePrefix = QStringLiteral("Apple Photos Image.");
const QString kFailedToStart = QStringLiteral("Failed to start Varnel Lumvex.");
const QString kNotChanged = QStringLiteral("Image is not changed.");
const QString kProcessed = QStringLiteral("Image processed. Press save to commit changes.");
const QString kStillRunning = QStringLiteral("Varnel Lumvex is still running. Quit it before saving.");

// A new folder of its own for each edit, below a per-user (mode 0700) folder.
QString createTemporaryFolder()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    root += QStringLiteral("/Varnel Lumvex Photos Extension");
    QDir().mkpath(root);
    // Set on every call, because mkpath leaves the mode of an existing folder as it was.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folder = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);
    return folder;
}

QUrl editorUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("varnel"));
    url.setPath(kEditorPath);
    return url;
}

} // namespace

// m_view reads m_ownView, so m_ownView has to stay declared before it in the class.
PhotoEditingViewController::PhotoEditingViewController(PhotoEditingView *view, QObject *parent)
    : QObject(parent)
    , m_ownView(view ? nullptr : std::make_unique<PhotoEditingWidget>())
    , m_view(view ? view : m_ownView.get())
{
}

PhotoEditingViewController::~PhotoEditingViewController()
{
    // The launch thread uses this object and a joinable std::thread must not be destroyed, so it
    // is joined before anything else goes.
    endLaunchAndObservation();
    removeTemporaryFolder();
}

QWidget *PhotoEditingViewController::view() const
{
    return m_ownView.get();
}

QUrl PhotoEditingViewController::tempFile() const
{
    std::lock_guard lock(m_mutex);
    return m_tempFile;
}

QString PhotoEditingViewController::adjustmentFormatIdentifier()
{
    return kBundleIdentifier + QStringLiteral(".PhotosExtension");
}

QString PhotoEditingViewController::hashFile(const QString &path)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Reads 64 KiB at a time, so a large photo is never held whole: 150000 bytes go in as
        // 65536, 65536 and 18928. The 16-byte digest gives 32 hexadecimal digits.
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;)
            EVP_DigestUpdate(context, chunk.constData(), static_cast<size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), length).toHex());
}

bool PhotoEditingViewController::canHandleAdjustmentData(const PHAdjustmentData &)
{
    // Refuses every adjustment, including those finishContentEditing labels with
    // adjustmentFormatIdentifier.
    return false;
}

bool PhotoEditingViewController::shouldShowCancelConfirmation() const
{
    // True from the moment a changed file is found after the application quits until the next edit
    // starts.
    return m_hasSaved;
}

void PhotoEditingViewController::startContentEditing(const std::shared_ptr<PHContentEditingInput> &input,
                                                     const QImage &placeholderImage)
{
    if (!input)
        return;
    // A controller serves one edit at a time: an earlier one ends here.
    endLaunchAndObservation();
    // Only after the launch thread has been joined, since that thread hands the old file to the
    // application.
    removeTemporaryFolder();

    const QUrl fullSize = input->fullSizeImageUrl();
    const QString folder = createTemporaryFolder();
    // The suffix is kept because LaunchRequest accepts files by suffix: "IMG_1.png" becomes "Apple
    // Photos Image.png".
    const QUrl tempFile = QUrl::fromLocalFile(folder + QLatin1Char('/') + kTempFilePrefix
                                              + QFileInfo(fullSize.toLocalFile()).suffix());
    {
        std::lock_guard lock(m_mutex);
        m_input = input;
        m_tempFolder = folder;
        m_tempFile = tempFile;
        m_processedImage = QImage();
    }
    showImage(placeholderImage);
    m_hasSaved = false;

    qCInfo(lcPhotos).noquote() << QStringLiteral("Copying from %1 to temp file at %2")
                                      .arg(fullSize.toString(QUrl::FullyEncoded), tempFile.toString(QUrl::FullyEncoded));
    QFile::copy(fullSize.toLocalFile(), tempFile.toLocalFile());

    const QUrl application = Workspace::shared().urlForApplication(kBundleIdentifier);
    // Taken from the copy before the launch, while the application cannot have touched it yet.
    const QString hash = hashFile(tempFile.toLocalFile());
    {
        std::lock_guard lock(m_mutex);
        m_originalHash = hash;
    }
    const QUrl editor = editorUrl();
    qCInfo(lcPhotos).noquote() << QStringLiteral("Created editor info URL: %1").arg(editor.toString(QUrl::FullyEncoded));

    // Set before the thread exists: set inside it, a finishContentEditing call right after this
    // one could find both flags false and go ahead.
    m_launching = true;
    // The assignment needs m_launchThread to be not joinable, or the process would terminate;
    // endLaunchAndObservation above has seen to that.
    m_launchThread = std::thread([this, application, urls = QList<QUrl>{tempFile, editor}] {
        openInApplication(application, urls);
    });
}

void PhotoEditingViewController::openInApplication(const QUrl &application, const QList<QUrl> &urls)
{
    // Stands as the logged reason when the application URL is empty, as openUrls is then not
    // called.
    QString error = QStringLiteral("The application is not installed");
    std::shared_ptr<RunningApplication> app;
    if (!application.isEmpty())
        app = Workspace::shared().openUrls(urls, application, {}, &error);
    if (!app) {
        qCWarning(lcPhotos).noquote() << QStringLiteral("Error opening app: %1").arg(error);
        setLabelText(kFailedToStart);
        m_launching = false;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_app = app;
    }
    // Raised before m_launching falls, so finishContentEditing, which tests them in that order,
    // never sees both false in between. It also precedes the registration: the callback clears it,
    // and setting it afterwards could leave it true for good if the application had quit
    // meanwhile.
    m_observing = true;
    m_launching = false;
    app->addTerminationObserver(this, [this](RunningApplication &sender) { applicationTerminated(sender); });
}

void PhotoEditingViewController::applicationTerminated(RunningApplication &application)
{
    qCInfo(lcPhotos) << "terminated";
    QString tempFile;
    QString originalHash;
    {
        // The lock covers only the copying of the two strings; hashing and decoding the file run
        // without it, so tempFile() on the main thread is not held up.
        std::lock_guard lock(m_mutex);
        tempFile = m_tempFile.toLocalFile();
        originalHash = m_originalHash;
    }
    const QString hash = hashFile(tempFile);
    const bool equal = hash == originalHash;
    qCInfo(lcPhotos).noquote() << QStringLiteral("Comparing hashes %1 %2 (%3)")
                                      .arg(originalHash, hash, equal ? QStringLiteral("EQUAL") : QStringLiteral("NOTEQUAL"));
    if (equal) {
        setLabelText(kNotChanged);
    } else {
        const QImage image(tempFile);
        {
            std::lock_guard lock(m_mutex);
            m_processedImage = image;
        }
        showImage(image);
        m_hasSaved = true;
        setLabelText(kProcessed);
    }
    application.removeTerminationObserver(this);
    // Cleared last: until then finishContentEditing refuses, so the result and m_hasSaved are in
    // place before a save can go through.
    m_observing = false;
}

void PhotoEditingViewController::finishContentEditing(PHContentEditingCompletion completionHandler)
{
    // The application may still be writing the file: handing it over now could give Photos half an
    // image.
    if (m_launching || m_observing) {
        qCWarning(lcPhotos) << "Save refused while the application runs";
        setLabelText(kStillRunning);
        completionHandler(nullptr);
        return;
    }
    // Both flags are down here, so this only joins the launch thread, which stays joinable after
    // its function has returned.
    endLaunchAndObservation();

    std::shared_ptr<PHContentEditingInput> input;
    QString tempFile;
    {
        std::lock_guard lock(m_mutex);
        input = m_input;
        tempFile = m_tempFile.toLocalFile();
    }
    if (!input) {
        completionHandler(nullptr);
        return;
    }
    QFile file(tempFile);
    const bool read = file.open(QIODevice::ReadOnly);
    // Read into memory now because the folder is deleted before the pool thread gets to write the
    // result.
    const QByteArray bytes = read ? file.readAll() : QByteArray();
    file.close();
    removeTemporaryFolder();

    // Captures no pointer to the controller, which may be gone before this runs. The completion
    // handler is therefore called on a pool thread here, but on the caller's thread for the
    // refusals above.
    QThreadPool::globalInstance()->start([input, bytes, read, completionHandler] {
        auto output = std::make_shared<PHContentEditingOutput>(*input);
        output->adjustmentData = PHAdjustmentData{adjustmentFormatIdentifier(), QStringLiteral("1.0"), QByteArray(4, '\0')};
        if (read) {
            // QSaveFile writes beside the target and renames on commit, so a failed write leaves
            // no partial image at the rendered URL.
            QSaveFile rendered(output->renderedContentUrl().toLocalFile());
            if (!rendered.open(QIODevice::WriteOnly) || rendered.write(bytes) != bytes.size() || !rendered.commit())
                qCWarning(lcPhotos) << "Could not write the rendered content:" << rendered.errorString();
        }
        completionHandler(output);
    });
}

void PhotoEditingViewController::cancelContentEditing()
{
    endLaunchAndObservation();
    removeTemporaryFolder();
}

void PhotoEditingViewController::endLaunchAndObservation()
{
    // Joined before the flag is read, because the launch thread is what sets m_observing and
    // m_app.
    if (m_launchThread.joinable())
        m_launchThread.join();
    // The exchange reads and clears in one step, so a repeated call, or one after the termination
    // callback has finished, returns here.
    if (!m_observing.exchange(false))
        return;
    std::shared_ptr<RunningApplication> app;
    {
        // The pointer is copied so that the call into the application object is made without
        // m_mutex, which the termination callback also takes.
        std::lock_guard lock(m_mutex);
        app = m_app;
    }
    if (app)
        app->removeTerminationObserver(this);
}

void PhotoEditingViewController::removeTemporaryFolder()
{
    QString folder;
    {
        std::lock_guard lock(m_mutex);
        // Swapping empties the member under the lock, so a second call finds nothing to delete,
        // and the slow removal runs unlocked.
        folder.swap(m_tempFolder);
    }
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

void PhotoEditingViewController::showImage(const QImage &image)
{
    // The launch and termination paths can arrive on other threads, but widgets belong to the main
    // one. Calls from there are queued with a copy of the image; calls on the controller's own
    // thread take effect before returning. With the controller as context, Qt drops queued calls
    // once it is destroyed.
    QMetaObject::invokeMethod(this, [this, image] { m_view->setImage(image); },
                              thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void PhotoEditingViewController::setLabelText(const QString &text)
{
    // Queued calls run in posting order, so text set after showImage on the same thread also
    // appears after it.
    QMetaObject::invokeMethod(this, [this, text] { m_view->setLabelText(text); },
                              thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

PHContentEditingController *PHExtensionPrincipalObject()
{
    // Created without a parent, so nothing here deletes it; the caller must.
    return new PhotoEditingViewController();
}
