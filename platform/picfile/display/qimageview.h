#pragma once

#include <picfile/picfile_export.h>

#include <QPointF>
#include <QQuickItem>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <memory>

struct DisplayTile;
struct DisplayTiles;
class ImageData;

// Draws an image handle (std::shared_ptr<ImageData>) over the item's whole area, or fitted and
// centred when `fitSize` is set. The picture is converted to textures on a worker thread, reduced
// to the fitted size or by the power of two that still gives a pixel for every screen pixel at the
// scale it is shown (zooms of the items around it included): a zoom that crosses a power of two
// converts it again, and the textures shown stay until then. An opaque picture larger than the
// window shown at full size is converted whole only reduced below the window's size, as a backdrop; over
// it, full-size tiles are made only where the picture is in view, and dropped once out of view.
// `updated` turns true once the new picture, and its tiles in view, are handed to the scene graph.
// Takes no mouse input.
class PICFILE_EXPORT QImageView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant qimage READ qimage WRITE setQimage NOTIFY qimageChanged)
    Q_PROPERTY(QVariantMap metadata READ metadata WRITE setMetadata NOTIFY metadataChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool preview READ preview WRITE setPreview NOTIFY previewChanged)
    Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(QSizeF fitSize READ fitSize WRITE setFitSize NOTIFY fitSizeChanged)
    Q_PROPERTY(bool dontHideWhileGenerating READ dontHideWhileGenerating WRITE setDontHideWhileGenerating NOTIFY dontHideWhileGeneratingChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageSizeChanged)
    Q_PROPERTY(bool updated READ updated NOTIFY updatedChanged)
    Q_PROPERTY(QPointF offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(QSize tilesSize READ tilesSize NOTIFY tilesSizeChanged)
    Q_PROPERTY(int detailTileCount READ detailTileCount NOTIFY detailTileCountChanged)

public:
    explicit QImageView(QQuickItem *parent = nullptr);
    ~QImageView() override;

    QVariant qimage() const { return m_qimage; }
    void setQimage(const QVariant &image);
    QVariantMap metadata() const { return m_metadata; }
    void setMetadata(const QVariantMap &metadata);
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool preview() const { return m_preview; }
    void setPreview(bool preview);
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    QSizeF fitSize() const { return m_fitSize; }
    void setFitSize(const QSizeF &size);
    bool dontHideWhileGenerating() const { return m_dontHideWhileGenerating; }
    void setDontHideWhileGenerating(bool dontHide);
    QSize imageSize() const { return m_imageSize; }
    bool updated() const { return m_updated; }
    QPointF offset() const { return m_offset; }
    // The pixel size of the picture converted for the scene graph: the image's, or a reduction.
    QSize tilesSize() const { return m_tilesSize; }
    // The full-size tiles drawn over the backdrop: those in view.
    int detailTileCount() const { return m_detailTileCount; }

signals:
    void qimageChanged();
    void metadataChanged();
    void nameChanged();
    void previewChanged();
    void zoomChanged();
    void fitSizeChanged();
    void dontHideWhileGeneratingChanged();
    void imageSizeChanged();
    void updatedChanged();
    void offsetChanged();
    void tilesSizeChanged();
    void detailTileCountChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QRectF pictureRect() const;
    void updateOffset();
    void setUpdated(bool updated);
    // The size the picture's tiles need at the scale it is shown; empty while that is unknown.
    QSize shownSize() const;
    // Converts the picture again when the size it needs is not the one converted last.
    void followShownSize();
    void setTilesSize(QSize size);
    // The power of two by which the picture is reduced to fit the window (1 when it fits already).
    int windowFitReduction() const;
    // The part of the window this item can draw on: the window less what clipping items cut away.
    QRectF drawableSceneRect() const;
    // The part of the picture that can show, in the picture's pixels.
    QRect visibleImageRect() const;
    // Asks for the full-size tiles now in view and lets go of the others (all of them when not `detail`).
    void followVisibleTiles(bool detail);
    void reportDrawn();
    // Complete tiles are the current picture's; others only clear what is shown.
    void setPendingTiles(DisplayTiles tiles, bool complete);

    QVariant m_qimage;
    std::shared_ptr<ImageData> m_source;
    QVariantMap m_metadata;
    QString m_name;
    bool m_preview = false;
    qreal m_zoom = 1.0;
    QSizeF m_fitSize;
    bool m_dontHideWhileGenerating = false;
    QSize m_imageSize;
    bool m_updated = true;
    QPointF m_offset;
    std::unique_ptr<DisplayTiles> m_pending; // tiles converted but not yet turned into textures
    bool m_tilesChanged = false;
    bool m_pendingComplete = false;
    quint64 m_generation = 0; // counts conversions, so a late one or its draw report is ignored
    QSize m_requestedSize;    // of the picture's last conversion
    QSize m_convertedSize;    // of the last conversion handed over
    bool m_detail = false;    // full-size tiles in view over a reduced backdrop
    quint64 m_picture = 0;    // counts pictures, so tiles of an earlier one are ignored
    QVector<QRect> m_wantedTiles;          // full-size tiles in view, drawn or on their way
    QVector<DisplayTile> m_pendingDetail;  // full-size tiles converted but not yet textures
    bool m_detailChanged = false;
    bool m_baseDrawn = false;  // the picture's conversion reached the scene graph
    int m_detailDrawn = 0;     // full-size tiles held by the scene graph
    int m_detailTileCount = 0;
    QSize m_tilesSize{0, 0};
    QMetaObject::Connection m_frameConnection;
};
