#include "vimagereader.h"
#include "imagecodec.h"
#include "imageread.h"
#include "picfilelog.h"
#include "previewread.h"
#include "readahead.h"

#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>
#include <pixbuffer/lenscorrection.h>
#include <vexiftool/vexiftool.h>

#include <QMetaMethod>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <future>

// Lives on the reader's thread, which decodes one file at a time. Metadata reads, and the settling
// of reads handed on early, run in the order asked on a queue of their own, so that a decode need
// not wait for the file before's metadata and the metadata bridge is used by one thread at a time.
struct VImageReader::Worker : QObject
{
    VImageReader::MetadataSource metadataSource; // in place of the bridge, when set
    std::unique_ptr<VExifTool> exifTool;
    // Declared last: it goes first, once its tasks have run.
    QThreadPool metadataQueue;

    Worker() { metadataQueue.setMaxThreadCount(1); }

    // The metadata bridge, started on first use.
    VExifTool &tool()
    {
        if (!exifTool)
            exifTool = std::make_unique<VExifTool>();
        return *exifTool;
    }

    QVariantMap readMetadata(const QString &path)
    {
        return metadataSource ? metadataSource(path) : tool().cachedMetadata(path);
    }

    // The file's metadata, read once the tasks queued before it have run.
    picfile::PendingMetadata queueMetadataRead(const QString &path)
    {
        auto promise = std::make_shared<std::promise<QVariantMap>>();
        metadataQueue.start([this, promise, path] { promise->set_value(readMetadata(path)); });
        return promise->get_future().share();
    }
};

VImageReader::VImageReader(QObject *parent)
    : VImageReader(BridgeStart::Now, parent)
{
}

VImageReader::VImageReader(BridgeStart start, QObject *parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("VImageReader"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    if (start == BridgeStart::FirstRead)
        return;
    // The metadata bridge's interpreter starts now, so that it is ready by the first read. A photo
    // being read ahead has its metadata read into the bridge's cache as well and, when it names a
    // camera, the lens database (slow to load) loads beside.
    Worker *worker = m_worker;
    worker->metadataQueue.start([worker] {
        const QString ahead = picfile::readAheadPath();
        if (ahead.isEmpty())
            worker->tool();
        else if (picfile::namesCamera(worker->readMetadata(ahead)))
            QThreadPool::globalInstance()->start(&LensCorrection::createDatabase);
    });
}

VImageReader::VImageReader(MetadataSource source, QObject *parent)
    : VImageReader(BridgeStart::FirstRead, parent)
{
    m_worker->metadataSource = std::move(source);
}

VImageReader::~VImageReader()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString VImageReader::filepath() const
{
    return m_filepath;
}

void VImageReader::setFilepath(const QString &path)
{
    if (path == m_filepath)
        return;
    m_filepath = path;
    emit filepathChanged();
    if (!path.isEmpty())
        startRead();
}

QVariantMap VImageReader::imagedata() const
{
    return m_imagedata;
}

QVariant VImageReader::preview() const
{
    return m_preview;
}

bool VImageReader::loading() const
{
    return m_loading;
}

QString VImageReader::status() const
{
    return m_status;
}

QString VImageReader::error() const
{
    return m_error;
}

bool VImageReader::applyCameraProfile() const
{
    return m_applyCameraProfile;
}

void VImageReader::setApplyCameraProfile(bool apply)
{
    if (apply == m_applyCameraProfile)
        return;
    m_applyCameraProfile = apply;
    emit applyCameraProfileChanged();
}

bool VImageReader::applyLensCorrection() const
{
    return m_applyLensCorrection;
}

void VImageReader::setApplyLensCorrection(bool apply)
{
    if (apply == m_applyLensCorrection)
        return;
    m_applyLensCorrection = apply;
    emit applyLensCorrectionChanged();
}

bool VImageReader::handsOnEarly() const
{
    return m_handsOnEarly;
}

void VImageReader::setHandsOnEarly(bool early)
{
    m_handsOnEarly = early;
}

QRectF VImageReader::cropRect() const
{
    return m_cropRect;
}

void VImageReader::setCropRect(const QRectF &rect)
{
    if (rect == m_cropRect)
        return;
    m_cropRect = rect;
    applyCrop();
    emit cropRectChanged(m_cropRect);
}

void VImageReader::readAhead(const QString &path)
{
    picfile::startReadAhead(path);
}

void VImageReader::reload()
{
    if (!m_filepath.isEmpty())
        startRead();
}

void VImageReader::clear()
{
    m_latest->store(++m_generation); // a read still running is dropped when it ends
    const bool hadPath = !m_filepath.isEmpty();
    m_filepath.clear();
    m_imagedata.clear();
    setPreview(QVariant());
    setLoading(false);
    setStatus(QString());
    setError(QString());
    if (hadPath)
        emit filepathChanged();
    emit imagedataChanged();
}

void VImageReader::startRead()
{
    const quint64 generation = ++m_generation;
    const QString path = m_filepath;
    const bool applyCameraProfile = m_applyCameraProfile;
    const bool applyLensCorrection = m_applyLensCorrection;
    const bool handOnEarly = m_handsOnEarly;
    // Nobody shows the preview of a reader whose previewChanged has no receiver (the batch tool).
    const bool wantsPreview = isSignalConnected(QMetaMethod::fromSignal(&VImageReader::previewChanged));
    setError(QString());
    setPreview(QVariant());
    setLoading(true);
    setStatus(QStringLiteral("Loading"));

    m_latest->store(generation);
    Worker *worker = m_worker;
    const std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    QMetaObject::invokeMethod(worker, [this, worker, latest, generation, path, applyCameraProfile,
                                       applyLensCorrection, handOnEarly, wantsPreview] {
        if (latest->load() != generation)
            return; // superseded before it started
        // A photo being read ahead is soon whole: no reduced copy of it. Another's is made while the
        // whole is read.
        const bool makePreview = wantsPreview && picfile::readAheadPath() != path;
        // The metadata is read beside the decode, which waits for it only where it needs it.
        const picfile::PendingMetadata metadata = worker->queueMetadataRead(path);
        std::future<picfile::ReadResult> whole = std::async(std::launch::async, [path, metadata, applyCameraProfile,
                                                                                 applyLensCorrection, handOnEarly] {
            return picfile::readImage(path, metadata, applyCameraProfile, applyLensCorrection, QRect(), handOnEarly);
        });
        if (auto reduced = makePreview ? picfile::readReducedPreview(path) : nullptr) {
            QMetaObject::invokeMethod(this, [this, generation, reduced] {
                if (generation == m_generation)
                    setPreview(QVariant::fromValue(reduced));
            }, Qt::QueuedConnection);
        }
        const picfile::ReadResult result = whole.get();
        // Back on the reader's thread; dropped with the reader if it is gone by then.
        QMetaObject::invokeMethod(this, [this, generation, map = result.map, error = result.error] {
            finishRead(generation, map, error);
        }, Qt::QueuedConnection);
        if (!handOnEarly || !result.error.isEmpty())
            return;
        // Queued behind the file's metadata read, so it finds the metadata read; the next file's
        // decode goes on meanwhile.
        worker->metadataQueue.start([this, generation, metadata, result] {
            const QVariantMap settled = result.settle ? result.settle(metadata.get()).map : result.map;
            QMetaObject::invokeMethod(this, [this, generation, uid = result.map.value(QStringLiteral("uid")).toString(), settled] {
                finishSettle(generation, uid, settled);
            }, Qt::QueuedConnection);
        });
    }, Qt::QueuedConnection);
}

void VImageReader::finishRead(quint64 generation, const QVariantMap &map, const QString &error)
{
    if (generation != m_generation)
        return; // a newer read or a clear came after this one
    if (!error.isEmpty())
        setPreview(QVariant()); // nothing to stand in for
    setLoading(false);
    setStatus(error.isEmpty() ? QStringLiteral("Loaded") : QStringLiteral("Failed"));
    setError(error);
    // The error's receivers may have moved on to another file (an export going to its next
    // image): this read's map is then no one's input.
    if (generation != m_generation)
        return;
    m_imagedata = croppedMap(map, m_cropRect);
    emit imagedataChanged();
}

void VImageReader::finishSettle(quint64 generation, const QString &uid, const QVariantMap &map)
{
    if (generation == m_generation && m_imagedata.value(QStringLiteral("uid")).toString() == uid)
        m_imagedata = map;
    emit metadataSettled(uid, map);
}

void VImageReader::setPreview(const QVariant &preview)
{
    if (!preview.isValid() && !m_preview.isValid())
        return;
    m_preview = preview;
    emit previewChanged();
}

void VImageReader::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void VImageReader::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void VImageReader::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void VImageReader::applyCrop()
{
    // The rectangle belongs to the current file: an image of the file read before it keeps its own.
    if (m_imagedata.value(QStringLiteral("filepath")).toString() != m_filepath)
        return;
    const QVariantMap cropped = croppedMap(m_imagedata, m_cropRect);
    if (cropped.value(QStringLiteral("uid")) == m_imagedata.value(QStringLiteral("uid")))
        return;
    m_imagedata = cropped;
    emit imagedataChanged();
}
