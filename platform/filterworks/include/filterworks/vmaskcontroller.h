#pragma once

#include <filterworks/filterworks_export.h>

#include <QObject>
#include <QPointF>
#include <QVariant>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// Brush input for the subject mask. The AI brush collects the superpixels a stroke passes over;
// the basic brush collects the stroke's points with its size.
class FILTERWORKS_EXPORT VMaskController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(qreal brushSize READ brushSize WRITE setBrushSize NOTIFY brushSizeChanged)
    Q_PROPERTY(qreal basicBrushSize READ basicBrushSize WRITE setBasicBrushSize NOTIFY basicBrushSizeChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QVariant processedMask READ processedMask WRITE setProcessedMask NOTIFY processedMaskChanged)
    Q_PROPERTY(QVariant superpixels READ superpixels WRITE setSuperpixels NOTIFY superpixelsChanged)
    Q_PROPERTY(QVariantMap currentStroke READ currentStroke NOTIFY currentStrokeChanged)
    Q_PROPERTY(QVariantMap currentBasicStroke READ currentBasicStroke NOTIFY currentBasicStrokeChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY hoveredIndexChanged)
    Q_PROPERTY(bool isBrushing READ isBrushing NOTIFY isBrushingChanged)
    Q_PROPERTY(bool canIncreaseBrushSize READ canIncreaseBrushSize NOTIFY brushStepsChanged)
    Q_PROPERTY(bool canDecreaseBrushSize READ canDecreaseBrushSize NOTIFY brushStepsChanged)

public:
    explicit VMaskController(QObject *parent = nullptr);

    qreal brushSize() const { return m_brushSize; }
    // One of 1, 0.5, 0.25, 0.125; other values go to the nearest of them.
    void setBrushSize(qreal size);
    qreal basicBrushSize() const { return m_basicBrushSize; }
    void setBasicBrushSize(qreal size);
    QString mode() const { return m_mode; }
    // "add", "sub", "basic-add" or "basic-sub"; anything else is ignored.
    void setMode(const QString &mode);
    QVariant processedMask() const { return m_processedMask; }
    void setProcessedMask(const QVariant &mask);
    QVariant superpixels() const { return m_superpixels; }
    void setSuperpixels(const QVariant &superpixels);

    QVariantMap currentStroke() const { return m_currentStroke; }
    QVariantMap currentBasicStroke() const { return m_currentBasicStroke; }
    int hoveredIndex() const { return m_hoveredIndex; }
    bool isBrushing() const { return m_isBrushing; }
    // Whether the current brush (by the mode) has a larger or a smaller size to step to. The AI
    // brush grows from 1 to 0.125, the basic brush from 0.5 to 100.
    bool canIncreaseBrushSize() const;
    bool canDecreaseBrushSize() const;

    Q_INVOKABLE void startStroke(const QPointF &point, bool subtract);
    Q_INVOKABLE void mouseMoved(const QPointF &point);
    // Delivers the open stroke. The stroke also ends when the mode changes, and an AI stroke when the
    // AI size or the superpixels change.
    Q_INVOKABLE void endStroke();
    // Drops the open stroke, for a press whose release will not come.
    Q_INVOKABLE void cancelStroke();

signals:
    void brushSizeChanged();
    void basicBrushSizeChanged();
    void modeChanged();
    // The brush size or the mode changed, and with them possibly the two flags above.
    void brushStepsChanged();
    void processedMaskChanged();
    void superpixelsChanged();
    void currentStrokeChanged();
    void currentBasicStrokeChanged();
    void hoveredIndexChanged();
    void isBrushingChanged();
    void addStroke(const QVariantMap &stroke);

private:
    bool basicBrush() const { return m_mode.startsWith(QLatin1String("basic-")); }
    int labelAt(const QPointF &point) const;
    void addPoint(const QPointF &point);
    void setHoveredIndex(int index);

    qreal m_brushSize = 0.25;
    qreal m_basicBrushSize = 10.0;
    QString m_mode = QStringLiteral("add");
    QVariant m_processedMask;
    QVariant m_superpixels;
    QVariantMap m_currentStroke;
    QVariantMap m_currentBasicStroke;
    int m_hoveredIndex = -1;
    bool m_isBrushing = false;
    bool m_subtract = false;
};
