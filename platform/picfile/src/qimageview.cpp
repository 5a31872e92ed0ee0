#include "qimageview.h"

#include "displaytiles.h"
#include "tilednode.h"

#include <pixbuffer/imagedata.h>

#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include "picturegeometry.h"

QImageView::QImageView(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

QImageView::~QImageView() = default;

void QImageView::setQimage(const QVariant &image)
{
    m_qimage = image;
    const auto data = image.value<std::shared_ptr<ImageData>>();
    m_source = data && !data->empty() ? data : nullptr;
    const QSize size = m_source ? m_source->size() : QSize(0, 0);
    // What is shown goes at once; the new picture's tiles are built for the size it is shown at,
    // known once the next frame is laid out.
    ++m_generation;
    m_requestedSize = QSize();
    setPendingTiles(DisplayTiles(), !m_source);
    // Not drawn yet before the new size shows; the size is in place before the picture's own
    // change signal.
    setUpdated(size.isEmpty());
    if (size != m_imageSize) {
        m_imageSize = size;
        emit imageSizeChanged();
    }
    updateOffset();
    emit qimageChanged();
}

QSize QImageView::shownSize() const
{
    if (m_imageSize.isEmpty())
        return {};
    if (!m_fitSize.isEmpty()) {
        // A fitted picture never needs more pixels than the area it is fitted into.
        const double reduce = std::min(1.0, std::max(m_fitSize.width() / m_imageSize.width(),
                                                     m_fitSize.height() / m_imageSize.height()));
        return QSize(std::max(1, int(m_imageSize.width() * reduce)), std::max(1, int(m_imageSize.height() * reduce)));
    }
    // Screen pixels per image pixel, through every scale of the items around this one.
    const double shownWidth = mapRectToScene(pictureRect()).width() * devicePixelRatio(window());
    if (!(shownWidth > 0))
        return {};
    return displaytiles::reducedSize(m_imageSize, displaytiles::reductionFor(shownWidth / m_imageSize.width()));
}

void QImageView::followShownSize()
{
    if (!m_source)
        return;
    const QSize size = shownSize();
    if (size.isEmpty() || size == m_requestedSize)
        return;
    // Converted on a worker thread; the interface thread only swaps the result in. What is shown
    // stays until then.
    const quint64 generation = ++m_generation;
    m_requestedSize = size;
    const cv::Mat colour = m_source->mat();
    const cv::Mat alpha = m_source->hasAlpha() ? m_source->alphaMat() : cv::Mat();
    QtConcurrent::run(displaytiles::fromMat, colour, alpha, size).then(this, [this, generation](DisplayTiles tiles) {
        if (generation == m_generation) // else a newer picture or size is on its way
            setPendingTiles(std::move(tiles), true);
    });
}

void QImageView::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        disconnect(m_frameConnection);
        // Each frame, after its animations: a zoom anywhere above this item may call for another size.
        if (value.window)
            m_frameConnection = connect(value.window, &QQuickWindow::afterAnimating, this, &QImageView::followShownSize);
    }
    QQuickItem::itemChange(change, value);
}

void QImageView::setPendingTiles(DisplayTiles tiles, bool complete)
{
    setTilesSize(tiles.size);
    m_pending = std::make_unique<DisplayTiles>(std::move(tiles));
    m_pendingComplete = complete;
    m_tilesChanged = true;
    update();
}

void QImageView::setTilesSize(QSize size)
{
    if (size == m_tilesSize)
        return;
    m_tilesSize = size;
    emit tilesSizeChanged();
}

void QImageView::setMetadata(const QVariantMap &metadata)
{
    m_metadata = metadata;
    emit metadataChanged();
}

void QImageView::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void QImageView::setPreview(bool preview)
{
    if (preview == m_preview)
        return;
    m_preview = preview;
    emit previewChanged();
}

void QImageView::setZoom(qreal zoom)
{
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    emit zoomChanged();
}

void QImageView::setFitSize(const QSizeF &size)
{
    if (size == m_fitSize)
        return;
    m_fitSize = size;
    emit fitSizeChanged();
    updateOffset();
    update();
}

void QImageView::setDontHideWhileGenerating(bool dontHide)
{
    if (dontHide == m_dontHideWhileGenerating)
        return;
    m_dontHideWhileGenerating = dontHide;
    emit dontHideWhileGeneratingChanged();
}

void QImageView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    updateOffset();
    update();
}

QRectF QImageView::pictureRect() const
{
    const QRectF area(0, 0, width(), height());
    if (m_imageSize.isEmpty())
        return area;
    if (m_fitSize.isEmpty())
        return centredPicture(area, m_imageSize, m_zoom / devicePixelRatio(window()));
    const QSizeF fitted = QSizeF(m_imageSize).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2, fitted.width(),
                  fitted.height());
}

void QImageView::updateOffset()
{
    const QPointF offset = pictureRect().topLeft();
    if (offset == m_offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}

void QImageView::setUpdated(bool updated)
{
    if (updated == m_updated)
        return;
    m_updated = updated;
    emit updatedChanged();
}

QSGNode *QImageView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<TiledImageNode *>(oldNode);
    if (!node)
        node = new TiledImageNode;
    if (m_tilesChanged && m_pending) {
        node->setTiles(window(), *m_pending, false); // built for the size shown: no mipmaps needed
        m_pending.reset();
        m_tilesChanged = false;
        // Runs while the GUI thread waits for the sync; report once it goes on.
        if (m_pendingComplete) {
            QMetaObject::invokeMethod(
                this, [this, generation = m_generation] { if (generation == m_generation) setUpdated(true); },
                Qt::QueuedConnection);
        }
    }
    node->place(pictureRect());
    return node;
}
