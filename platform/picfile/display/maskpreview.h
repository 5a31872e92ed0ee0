/*
 * Declares a Qt Quick item that QML drives entirely through properties. Images arrive as variants
 * holding a shared pointer to ImageData, strokes as maps with named keys. Property setters prepare
 * layers on the GUI thread, and updatePaintNode takes them over at the next scene graph sync. The
 * three layer pointers at the end of the class are the handover point between the two.
 */
#pragma once

#include <picfile/picfile_export.h>

#include <QColor>
#include <QPointF>
#include <QQuickItem>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

// A forward declaration is enough for the unique_ptr members and keeps OpenCV out of this header,
// provided the destructor is defined in the source file.
struct DisplayTiles;

// The subject-mask overlay: the mask in the overlay colour, the superpixels of the stroke in
// progress and under the pointer, the basic brush's points and the brush cursor. Drawn at the input
// image's size, centred, like the image it lies on. Layers are rebuilt only when their data changes.
class PICFILE_EXPORT MaskPreview : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant mask READ mask WRITE setMask NOTIFY maskChanged)
    Q_PROPERTY(QVariant processedMask READ processedMask WRITE setProcessedMask NOTIFY processedMaskChanged)
    Q_PROPERTY(QVariant superpixels READ superpixels WRITE setSuperpixels NOTIFY superpixelsChanged)
    Q_PROPERTY(QVariantList superpixelsBounds READ superpixelsBounds WRITE setSuperpixelsBounds NOTIFY superpixelsBoundsChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QVariantMap currentStroke READ currentStroke WRITE setCurrentStroke NOTIFY currentStrokeChanged)
    Q_PROPERTY(QVariantMap currentBasicStroke READ currentBasicStroke WRITE setCurrentBasicStroke NOTIFY currentBasicStrokeChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex WRITE setHoveredIndex NOTIFY hoveredIndexChanged)
    Q_PROPERTY(qreal brushSize READ brushSize WRITE setBrushSize NOTIFY brushSizeChanged)
    Q_PROPERTY(qreal basicBrushSize READ basicBrushSize WRITE setBasicBrushSize NOTIFY basicBrushSizeChanged)
    Q_PROPERTY(bool previewBrushSize READ previewBrushSize WRITE setPreviewBrushSize NOTIFY previewBrushSizeChanged)
    Q_PROPERTY(QColor overlayColor READ overlayColor WRITE setOverlayColor NOTIFY overlayColorChanged)
    Q_PROPERTY(QPointF previewCenter READ previewCenter WRITE setPreviewCenter NOTIFY previewCenterChanged)
    Q_PROPERTY(QPointF hoveredPosition READ hoveredPosition WRITE setHoveredPosition NOTIFY hoveredPositionChanged)

public:
    explicit MaskPreview(QQuickItem *parent = nullptr);
    ~MaskPreview() override;

    QVariant mask() const { return m_mask; }
    void setMask(const QVariant &mask);
    // Shown in place of the mask whenever it holds a non-empty image.
    QVariant processedMask() const { return m_processedMask; }
    void setProcessedMask(const QVariant &mask);
    // Expected as a single-channel 32-bit integer matrix in which each pixel holds the label of
    // its superpixel.
    QVariant superpixels() const { return m_superpixels; }
    void setSuperpixels(const QVariant &superpixels);
    QVariantList superpixelsBounds() const { return m_superpixelsBounds; }
    void setSuperpixelsBounds(const QVariantList &bounds);
    // Values that begin with "basic-" give the cursor the basic brush's size.
    QString mode() const { return m_mode; }
    void setMode(const QString &mode);
    // Reads the keys "indices", a list of superpixel labels, and "mode", where "sub" darkens the
    // patches and any other value uses the overlay colour.
    QVariantMap currentStroke() const { return m_currentStroke; }
    void setCurrentStroke(const QVariantMap &stroke);
    // Reads the keys "points", in image pixels, "mode" as in currentStroke, and an optional
    // "size".
    QVariantMap currentBasicStroke() const { return m_currentBasicStroke; }
    void setCurrentBasicStroke(const QVariantMap &stroke);
    int hoveredIndex() const { return m_hoveredIndex; }
    void setHoveredIndex(int index);
    qreal brushSize() const { return m_brushSize; }
    void setBrushSize(qreal size);
    qreal basicBrushSize() const { return m_basicBrushSize; }
    void setBasicBrushSize(qreal size);
    bool previewBrushSize() const { return m_previewBrushSize; }
    void setPreviewBrushSize(bool preview);
    QColor overlayColor() const { return m_overlayColor; }
    void setOverlayColor(const QColor &colour);
    QPointF previewCenter() const { return m_previewCenter; }
    void setPreviewCenter(const QPointF &centre);
    // In image pixels from the picture's top left corner; a negative coordinate hides the cursor.
    QPointF hoveredPosition() const { return m_hoveredPosition; }
    void setHoveredPosition(const QPointF &position);

signals:
    void maskChanged();
    void processedMaskChanged();
    void superpixelsChanged();
    void superpixelsBoundsChanged();
    void modeChanged();
    void currentStrokeChanged();
    void currentBasicStrokeChanged();
    void hoveredIndexChanged();
    void brushSizeChanged();
    void basicBrushSizeChanged();
    void previewBrushSizeChanged();
    void overlayColorChanged();
    void previewCenterChanged();
    void hoveredPositionChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    // Each rebuild function replaces its whole pending layer and requests a repaint, so several
    // changes before one frame leave just the latest result to upload.
    void rebuildMask();
    void rebuildHighlights();
    void rebuildBasicStroke();
    QSize pictureSize() const;
    qreal cursorRadius() const;

    QVariant m_mask;
    QVariant m_processedMask;
    QVariant m_superpixels;
    QVariantList m_superpixelsBounds;
    // Separate from the "mode" key inside the stroke maps, which decides how a stroke is coloured.
    QString m_mode = QStringLiteral("add");
    QVariantMap m_currentStroke;
    QVariantMap m_currentBasicStroke;
    // Label of the superpixel under the pointer, which is also its index in the bounds list; -1
    // for none.
    int m_hoveredIndex = -1;
    // Goes to SubjectBrush::aiCellSize with the picture's shorter side, unlike the basic size
    // below, which goes to basicDiameter with the longer side.
    qreal m_brushSize = 0.25;
    qreal m_basicBrushSize = 10.0;
    bool m_previewBrushSize = false;
    // Only red, green and blue count: the mask's coverage or a fixed value per stroke layer
    // supplies the alpha.
    QColor m_overlayColor = QColor(255, 0, 0);
    QPointF m_previewCenter;
    // Starts negative, so no cursor is drawn until a position is set.
    QPointF m_hoveredPosition = QPointF(-1, -1);

    // Layers waiting for the next sync; null when unchanged.
    std::unique_ptr<DisplayTiles> m_maskLayer;
    std::unique_ptr<DisplayTiles> m_highlightLayer;
    std::unique_ptr<DisplayTiles> m_strokeLayer;
};
