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
    ++m_picture;
    m_requestedSize = QSize();
    m_convertedSize = QSize();
    m_detail = false;
    m_baseDrawn = false;
    m_wantedTiles.clear();
    m_pendingDetail.clear();
    m_detailChanged = true;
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
    if (size.isEmpty())
        return;
    // At full size, a picture larger than the window is converted whole only as a backdrop, at half
    // the size that fits the window: the tiles in view cover it, it shows only until they come.
    const int fitReduction = windowFitReduction();
    m_detail = size == m_imageSize && m_fitSize.isEmpty() && !m_source->hasAlpha() && fitReduction > 1;
    const QSize converted = m_detail ? displaytiles::reducedSize(m_imageSize, 2 * fitReduction) : size;
    if (converted != m_requestedSize) {
        // Converted on a worker thread; the interface thread only swaps the result in. What is
        // shown stays until then.
        const quint64 generation = ++m_generation;
        m_requestedSize = converted;
        const cv::Mat colour = m_source->mat();
        const cv::Mat alpha = m_source->hasAlpha() ? m_source->alphaMat() : cv::Mat();
        QtConcurrent::run(displaytiles::fromMat, colour, alpha, converted)
            .then(this, [this, generation, converted](DisplayTiles tiles) {
                if (generation != m_generation) // a newer picture or size is on its way
                    return;
                m_convertedSize = converted;
                setPendingTiles(std::move(tiles), true);
            });
    } else if (converted == m_convertedSize) {
        setTilesSize(m_detail ? m_imageSize : converted);
    }
    followVisibleTiles(m_detail);
}

int QImageView::windowFitReduction() const
{
    if (!window() || window()->width() <= 0 || window()->height() <= 0)
        return 1;
    const double dpr = devicePixelRatio(window());
    return displaytiles::reductionFor(
        std::min(window()->width() * dpr / m_imageSize.width(), window()->height() * dpr / m_imageSize.height()));
}

QRectF QImageView::drawableSceneRect() const
{
    QRectF area(0, 0, window()->width(), window()->height());
    for (const QQuickItem *item = this; item; item = item->parentItem()) {
        if (item->clip())
            area &= item->mapRectToScene(item->clipRect());
    }
    return area;
}

QRect QImageView::visibleImageRect() const
{
    const QRectF picture = pictureRect();
    const QRectF seen = mapRectFromScene(drawableSceneRect()) & picture;
    if (seen.isEmpty())
        return {};
    const double sx = m_imageSize.width() / picture.width(), sy = m_imageSize.height() / picture.height();
    return QRectF((seen.x() - picture.x()) * sx, (seen.y() - picture.y()) * sy, seen.width() * sx, seen.height() * sy)
        .toAlignedRect();
}

void QImageView::followVisibleTiles(bool detail)
{
    // A margin around the view, so a small move shows tiles already made.
    constexpr int margin = displaytiles::detailTileSize / 2;
    const QRect seen = detail ? visibleImageRect() : QRect();
    const QVector<QRect> wanted = seen.isEmpty() ? QVector<QRect>()
                                                 : displaytiles::cellsMeeting(m_imageSize, seen.adjusted(-margin, -margin, margin, margin));
    if (wanted == m_wantedTiles)
        return;
    QVector<QRect> missing;
    for (const QRect &cell : wanted) {
        if (!m_wantedTiles.contains(cell))
            missing.append(cell);
    }
    m_wantedTiles = wanted;
    m_detailChanged = true;
    update();
    if (missing.isEmpty())
        return;
    QtConcurrent::run(displaytiles::cellTiles, m_source->mat(), missing)
        .then(this, [this, picture = m_picture](QVector<DisplayTile> tiles) {
            if (picture != m_picture)
                return;
            m_pendingDetail += tiles;
            m_detailChanged = true;
            update();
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
    setTilesSize(m_detail ? m_imageSize : tiles.size);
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

void QImageView::reportDrawn()
{
    if (m_detailDrawn != m_detailTileCount) {
        m_detailTileCount = m_detailDrawn;
        emit detailTileCountChanged();
    }
    if (m_baseDrawn && m_detailDrawn == m_wantedTiles.size())
        setUpdated(true);
}

QSGNode *QImageView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // The picture's conversion, and over it the full-size tiles in view.
    QSGNode *root = oldNode;
    if (!root) {
        root = new QSGNode;
        root->appendChildNode(new TiledImageNode);
        root->appendChildNode(new TiledImageNode);
    }
    auto *base = static_cast<TiledImageNode *>(root->firstChild());
    auto *detail = static_cast<TiledImageNode *>(root->lastChild());
    bool drawn = false;
    if (m_tilesChanged && m_pending) {
        base->setTiles(window(), *m_pending, false); // built for the size shown: no mipmaps needed
        m_pending.reset();
        m_tilesChanged = false;
        m_baseDrawn = m_pendingComplete;
        drawn = true;
    }
    if (m_detailChanged) {
        detail->updateTiles(window(), m_imageSize, m_pendingDetail, m_wantedTiles);
        m_pendingDetail.clear();
        m_detailChanged = false;
        m_detailDrawn = detail->tileCount();
        drawn = true;
    }
    // Runs while the GUI thread waits for the sync; report once it goes on.
    if (drawn) {
        QMetaObject::invokeMethod(
            this, [this, picture = m_picture] { if (picture == m_picture) reportDrawn(); }, Qt::QueuedConnection);
    }
    base->place(pictureRect());
    detail->place(pictureRect());
    return root;
}
