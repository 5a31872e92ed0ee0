/*
 * Creates the bridge that fits the launch arguments and passes image requests to it on a worker
 * thread, with results coming back as queued signals. Plain calls such as start(), cleanup() and
 * loadSettings() run on the caller's thread, so the bridge is used from two threads. The data and
 * preview of the current image are kept here, and results for another image leave them unchanged.
 * The destructor deletes the bridge only after the worker has stopped in time.
 */
#include "integrationslog.h"

#include <integrations/cliplugindata.h>
#include <integrations/psplugindata.h>
#include <integrations/vintegrations.h>
#include <pixbuffer/imagemap.h>

#include <QApplication>

VIntegrations::VIntegrations(const QStringList &arguments)
{
    // Queued connections store copies of their arguments in an event, which requires the type to
    // be known under the name the signal uses.
    qRegisterMetaType<std::shared_ptr<ImageData>>("std::shared_ptr<ImageData>");
    if (LaunchRequest::isHostPluginLaunch(arguments)) {
        m_pluginType = PSFilter;
        plugin = new PSPluginData(PSPluginData::launchNamePrefix());
    } else {
        m_pluginType = CLI;
        plugin = new CLIPluginData(arguments);
    }
    // After the move, queued slots run in the worker's event loop and wait there until start()
    // runs the thread.
    plugin->moveToThread(&m_workerThread);

    connect(&m_workerThread, &QThread::finished, plugin, &QObject::deleteLater, Qt::QueuedConnection);
    connect(this, &VIntegrations::mergeInstance, plugin, &PluginData::mergeInstance, Qt::QueuedConnection);
    connect(this, &VIntegrations::loadImage, plugin, &PluginData::loadImage, Qt::QueuedConnection);
    connect(this, &VIntegrations::saveImage, plugin, &PluginData::saveImage, Qt::QueuedConnection);
    connect(this, &VIntegrations::cancelSave, plugin, &PluginData::cancelSave, Qt::QueuedConnection);
    // Direct, unlike the requests above: the bridge has the settings when the signal returns, even
    // if the worker is busy with a long load, so a cleanup() that follows can pass them on.
    connect(this, &VIntegrations::saveSettings, plugin, &PluginData::saveSettings, Qt::DirectConnection);
    // Without a given type, Qt queues the call if the signal comes from a thread other than the
    // receiver's.
    connect(plugin, &PluginData::isPluginModeChanged, this, &VIntegrations::isPluginModeChanged);
    connect(plugin, &PluginData::isLoadingChanged, this, &VIntegrations::loadingChanged);
    connect(plugin, &PluginData::imageSaved, this, &VIntegrations::pluginImageSaved, Qt::QueuedConnection);
    connect(plugin, &PluginData::imageLoaded, this, &VIntegrations::handleImageLoaded, Qt::QueuedConnection);
    connect(plugin, &PluginData::previewLoaded, this, &VIntegrations::handlePreviewLoaded, Qt::QueuedConnection);
    connect(plugin, &PluginData::imagesAdded, this, &VIntegrations::pluginImagesAdded, Qt::QueuedConnection);
    connect(plugin, &PluginData::imageSavingProgress, this, &VIntegrations::pluginImageSavingProgress, Qt::QueuedConnection);
    connect(plugin, &PluginData::imageSavingError, this, &VIntegrations::pluginImageSavingError, Qt::QueuedConnection);
    connect(plugin, &PluginData::trackEvent, this, &VIntegrations::trackEvent, Qt::QueuedConnection);
    connect(plugin, &PluginData::loadingErrorChanged, this, &VIntegrations::loadingErrorChanged, Qt::QueuedConnection);
    // An empty error text means there is no error at present, and the preview stays.
    connect(this, &VIntegrations::loadingErrorChanged, this, [this] {
        if (m_preview.isValid() && !loadingError().isEmpty()) {
            m_preview.clear(); // nothing to stand in for
            emit previewChanged();
        }
    });
    connect(plugin, &PluginData::loadingStatusChanged, this, &VIntegrations::loadingStatusChanged, Qt::QueuedConnection);
    connect(plugin, &PluginData::invalidImages, this, &VIntegrations::invalidImages, Qt::QueuedConnection);
}

VIntegrations::~VIntegrations()
{
    qCInfo(lcIntegrations) << "Stopping VIntegrations worker thread";
    // quit() takes effect once the running slot has returned, so a load or save in progress can
    // use up part of the five seconds. For a thread that was never started, wait() succeeds at
    // once.
    m_workerThread.quit();
    if (m_workerThread.wait(5000)) {
        qCInfo(lcIntegrations) << "VIntegrations worker thread stopped";
        // The thread's event loop has ended, so the queued deleteLater can no longer run.
        delete plugin;
        plugin = nullptr;
        return;
    }
    qCWarning(lcIntegrations) << "VIntegrations thread timed out. Attempting to terminate.";
    // Termination can stop the thread at any point, even while it holds a mutex, so the bridge is
    // not deleted on this path.
    m_workerThread.terminate();
    if (m_workerThread.wait(5000))
        qCInfo(lcIntegrations) << "VIntegrations thread terminated";
    else
        qCCritical(lcIntegrations) << "VIntegrations thread could not terminate in time. Time to crash.";
}

void VIntegrations::setup(QApplication *app, VIntercom *intercom)
{
    if (!plugin)
        return;
    plugin->setup(app, intercom);
    // A filter on the application object sees events meant for other objects too, and
    // eventFilter() passes each of them to the bridge.
    if (app)
        app->installEventFilter(this);
}

void VIntegrations::cleanup()
{
    // Runs on the caller's thread. With the host bridge it can block until a save on the worker
    // has finished writing.
    if (plugin)
        plugin->cleanup();
}

bool VIntegrations::eventFilter(QObject *watched, QEvent *event)
{
    return plugin ? plugin->eventFilter(watched, event) : false;
}

bool VIntegrations::isPluginMode() const
{
    return plugin ? plugin->isPluginMode() : false;
}

bool VIntegrations::loading() const
{
    return plugin ? plugin->isLoading() : false;
}

QString VIntegrations::loadingError() const
{
    return plugin ? plugin->loadingError() : QString();
}

QString VIntegrations::loadingStatus() const
{
    return plugin ? plugin->loadingStatus() : QString();
}

QString VIntegrations::mergableInstanceKey() const
{
    return plugin ? plugin->getMergableInstanceKey() : QString();
}

QString VIntegrations::pluginDisplayName() const
{
    return plugin ? plugin->getPluginDisplayName() : QString();
}

bool VIntegrations::resizingSupported() const
{
    // Without a bridge there is no host that fixes the size, so resizing counts as supported.
    return plugin ? plugin->isResizingSupported() : true;
}

bool VIntegrations::isSilent() const
{
    return plugin ? plugin->isSilent() : false;
}

void VIntegrations::setCurrentImage(const QString &path)
{
    if (m_currentImage == path)
        return;
    // m_imagedata still belongs to the earlier image until the new one has loaded, which is why
    // m_imagedataId is kept separately.
    m_currentImage = path;
    if (m_preview.isValid()) {
        m_preview.clear(); // another image's
        emit previewChanged();
    }
}

void VIntegrations::start()
{
    m_workerThread.start(QThread::InheritPriority);
    // Runs here and not on the worker; the host bridge can block in it while it waits for the
    // host's locks.
    if (plugin)
        plugin->start();
}

QVariantMap VIntegrations::loadSettings(const QString &id)
{
    return plugin ? plugin->loadSettings(id) : QVariantMap();
}

QSize VIntegrations::imageSize(const QString &id)
{
    return plugin ? plugin->imageSize(id) : QSize(-1, -1);
}

void VIntegrations::setCropRect(const QRectF &cropRoi)
{
    // The crop belongs to the current image: the image of the one shown before it keeps its own.
    if (m_imagedataId != m_currentImage)
        return;
    // A width or height of zero or less means no crop and is passed on as a null rectangle.
    const QRectF crop = cropRoi.width() > 0 && cropRoi.height() > 0 ? cropRoi : QRectF();
    const QVariantMap cropped = croppedMap(m_imagedata, crop);
    // An equal uid is taken to mean that the crop changed nothing, so no signal goes out.
    if (cropped.value(QStringLiteral("uid")) == m_imagedata.value(QStringLiteral("uid")))
        return;
    m_imagedata = cropped;
    emit imagedataChanged();
}

void VIntegrations::handlePreviewLoaded(const QString &id, const QVariant &image)
{
    // Drops a late result: if the current image changes from A to B while A is loading, A's
    // preview is ignored.
    if (id != m_currentImage)
        return;
    m_preview = image;
    emit previewChanged();
}

void VIntegrations::handleImageLoaded(const QString &id, const QVariantMap &imageData)
{
    // Receivers hear of every loaded image, but the data kept here changes only for the current
    // one. The id is stored with it so that setCropRect() can tell whose data it is.
    emit pluginImageLoaded(id, imageData);
    if (id == m_currentImage) {
        m_imagedata = imageData;
        m_imagedataId = id;
        emit imagedataChanged();
    }
}
