/*
 * Paints a mask overlay from three picture layers and a circle for the brush. Setters on the GUI
 * thread store a value, emit its signal, and either rebuild the affected layers as CPU tiles or
 * just ask for a repaint. A rebuilt layer waits in its unique_ptr until updatePaintNode hands it
 * to the matching scene graph node and clears the pointer. A null pointer therefore means
 * unchanged, while an empty DisplayTiles means the layer is to be cleared.
 */
#include "maskpreview.h"

#include "displaytiles.h"
#include "picturegeometry.h"
#include "tilednode.h"

#include <pixbuffer/imagedata.h>
#include <pixkit/subjectbrush.h>

#include <QPainter>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A variant of another type, a null pointer and an empty image all give nullptr, so callers need a
// single check.
std::shared_ptr<ImageData> imageOf(const QVariant &value)
{
    auto image = value.value<std::shared_ptr<ImageData>>();
    return image && !image->empty() ? image : nullptr;
}

// The mask's coverage as the alpha of the overlay colour.
DisplayTiles colouredMask(const cv::Mat &mask, const QColor &colour)
{
    cv::Mat grey = mask.channels() == 1 ? mask : cv::Mat();
    if (grey.empty())
        cv::cvtColor(mask, grey, mask.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    // A flat sheet of the overlay colour, the same size as the mask so that fromMat accepts the
    // mask as its alpha. With red and an 8-bit mask value of 128, the premultiplied pixel is (128,
    // 0, 0, 128).
    const cv::Mat rgb(grey.size(), CV_8UC3, cv::Scalar(colour.red(), colour.green(), colour.blue()));
    return displaytiles::fromMat(rgb, grey);
}

// The superpixel `label` inside `bounds`, filled with `colour`, elsewhere transparent.
QImage labelPatch(const cv::Mat &labels, int label, const QRect &bounds, const QColor &colour)
{
    // Not premultiplied, and its bytes lie in the order R, G, B, A on every platform, which the
    // byte writes below rely on.
    QImage patch(bounds.size(), QImage::Format_RGBA8888);
    patch.fill(Qt::transparent);
    const QRgb fill = qRgba(colour.red(), colour.green(), colour.blue(), colour.alpha());
    for (int y = 0; y < bounds.height(); ++y) {
        // The labels must be 32-bit integers and the bounds must lie inside them;
        // rebuildHighlights checks both. For bounds at (100, 40), patch pixel (2, 3) reads column
        // 102 of row 43.
        const int *row = labels.ptr<int>(bounds.y() + y) + bounds.x();
        uchar *out = patch.scanLine(y);
        for (int x = 0; x < bounds.width(); ++x) {
            if (row[x] == label) {
                out[4 * x] = qRed(fill);
                out[4 * x + 1] = qGreen(fill);
                out[4 * x + 2] = qBlue(fill);
                out[4 * x + 3] = qAlpha(fill);
            }
        }
    }
    return patch;
}

// The brush outline, a closed line of 48 segments. Geometry and material are members and the node
// is not flagged as their owner, so they are destroyed with it and must not be deleted separately.
class CursorNode : public QSGGeometryNode
{
public:
    CursorNode()
        : m_geometry(QSGGeometry::defaultAttributes_Point2D(), segments + 1)
    {
        m_geometry.setDrawingMode(QSGGeometry::DrawLineStrip);
        m_geometry.setLineWidth(1);
        setGeometry(&m_geometry);
        m_material.setColor(Qt::white);
        setMaterial(&m_material);
    }

    // Moves the outline by rewriting its vertices in item coordinates. A radius of 0 puts every
    // point on the centre, which is how the cursor is hidden.
    void place(const QPointF &centre, qreal radius)
    {
        QSGGeometry::Point2D *points = m_geometry.vertexDataAsPoint2D();
        for (int i = 0; i <= segments; ++i) {
            // The last point, i = 48, is a full turn and meets the first, closing the strip; i =
            // 12 is a quarter turn, at centre.y + radius.
            const qreal angle = 2 * M_PI * i / segments;
            points[i].set(float(centre.x() + radius * std::cos(angle)), float(centre.y() + radius * std::sin(angle)));
        }
        // The scene graph does not notice vertex writes by itself; without this the old circle
        // would stay.
        markDirty(DirtyGeometry);
    }

private:
    static constexpr int segments = 48;
    QSGGeometry m_geometry;
    QSGFlatColorMaterial m_material;
};

// Children of the root, in drawing order.
enum Layer { MaskLayer, HighlightLayer, StrokeLayer, CursorLayer };

} // namespace

MaskPreview::MaskPreview(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
}

// Defined here, where DisplayTiles is a complete type, as the unique_ptr members need in order to
// delete it.
MaskPreview::~MaskPreview() = default;

void MaskPreview::setMask(const QVariant &mask)
{
    m_mask = mask;
    emit maskChanged();
    rebuildMask();
}

// Clearing the processed mask brings the plain mask back, because rebuildMask falls back to it.
void MaskPreview::setProcessedMask(const QVariant &mask)
{
    m_processedMask = mask;
    emit processedMaskChanged();
    rebuildMask();
}

void MaskPreview::setSuperpixels(const QVariant &superpixels)
{
    m_superpixels = superpixels;
    emit superpixelsChanged();
    rebuildHighlights();
}

// Entry i is the rectangle of label i. Labels and bounds arrive through separate setters and may
// disagree in between; the range check and the clipping in rebuildHighlights keep reads inside the
// matrix meanwhile.
void MaskPreview::setSuperpixelsBounds(const QVariantList &bounds)
{
    m_superpixelsBounds = bounds;
    emit superpixelsBoundsChanged();
    rebuildHighlights();
}

// The mode decides just the cursor's size here, so a repaint is enough and no layer is rebuilt.
void MaskPreview::setMode(const QString &mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
    update();
}

void MaskPreview::setCurrentStroke(const QVariantMap &stroke)
{
    m_currentStroke = stroke;
    emit currentStrokeChanged();
    rebuildHighlights();
}

void MaskPreview::setCurrentBasicStroke(const QVariantMap &stroke)
{
    m_currentBasicStroke = stroke;
    emit currentBasicStrokeChanged();
    rebuildBasicStroke();
}

void MaskPreview::setHoveredIndex(int index)
{
    if (index == m_hoveredIndex)
        return;
    m_hoveredIndex = index;
    emit hoveredIndexChanged();
    rebuildHighlights();
}

void MaskPreview::setBrushSize(qreal size)
{
    if (qFuzzyCompare(size, m_brushSize))
        return;
    m_brushSize = size;
    emit brushSizeChanged();
    update();
}

void MaskPreview::setBasicBrushSize(qreal size)
{
    if (qFuzzyCompare(size, m_basicBrushSize))
        return;
    m_basicBrushSize = size;
    emit basicBrushSizeChanged();
    update();
}

void MaskPreview::setPreviewBrushSize(bool preview)
{
    if (preview == m_previewBrushSize)
        return;
    m_previewBrushSize = preview;
    emit previewBrushSizeChanged();
    update();
}

void MaskPreview::setOverlayColor(const QColor &colour)
{
    if (colour == m_overlayColor)
        return;
    m_overlayColor = colour;
    emit overlayColorChanged();
    // The colour is baked into the pixels of all three layers, so each has to be made again.
    rebuildMask();
    rebuildHighlights();
    rebuildBasicStroke();
}

void MaskPreview::setPreviewCenter(const QPointF &centre)
{
    if (centre == m_previewCenter)
        return;
    m_previewCenter = centre;
    emit previewCenterChanged();
    update();
}

void MaskPreview::setHoveredPosition(const QPointF &position)
{
    if (position == m_hoveredPosition)
        return;
    m_hoveredPosition = position;
    emit hoveredPositionChanged();
    update();
}

QSize MaskPreview::pictureSize() const
{
    // The first layer that holds an image gives the size, superpixels before masks. With none, the
    // result is an invalid QSize, which counts as empty.
    for (const QVariant *layer : {&m_superpixels, &m_processedMask, &m_mask}) {
        if (const auto image = imageOf(*layer))
            return image->size();
    }
    return {};
}

void MaskPreview::rebuildMask()
{
    // Handed over even when there is no mask: the empty layer replaces the tiles on screen, where
    // a null one would leave them.
    auto layer = std::make_unique<DisplayTiles>();
    const auto mask = imageOf(m_processedMask) ? imageOf(m_processedMask) : imageOf(m_mask);
    if (mask)
        *layer = colouredMask(mask->mat(), m_overlayColor);
    m_maskLayer = std::move(layer);
    update();
}

void MaskPreview::rebuildHighlights()
{
    auto layer = std::make_unique<DisplayTiles>();
    const auto labels = imageOf(m_superpixels);
    // labelPatch reads the rows as int, so any other matrix type gives no highlights.
    if (labels && labels->mat().type() == CV_32SC1) {
        const cv::Mat m = labels->mat();
        layer->size = QSize(m.cols, m.rows);
        const QRect whole(0, 0, m.cols, m.rows);
        const bool subtract = m_currentStroke.value(QStringLiteral("mode")).toString() == QLatin1String("sub");
        QColor strokeColour = subtract ? QColor(0, 0, 0, 140) : m_overlayColor;
        if (!subtract)
            strokeColour.setAlpha(170);
        auto addPatch = [&](int label, const QColor &colour) {
            if (label < 0 || label >= m_superpixelsBounds.size())
                return;
            // The rectangle comes from outside, so it is cut to the label matrix before pixels are
            // read through it.
            const QRect bounds = m_superpixelsBounds.at(label).toRect() & whole;
            if (!bounds.isEmpty())
                layer->tiles.append({bounds, labelPatch(m, label, bounds, colour)});
        };
        for (const QVariant &index : m_currentStroke.value(QStringLiteral("indices")).toList())
            addPatch(index.toInt(), strokeColour);
        // An index of -1, for nothing hovered, is dropped by addPatch. A hovered superpixel that
        // is also in the stroke gets both patches.
        addPatch(m_hoveredIndex, QColor(255, 255, 255, 90));
    }
    m_highlightLayer = std::move(layer);
    update();
}

void MaskPreview::rebuildBasicStroke()
{
    auto layer = std::make_unique<DisplayTiles>();
    const QSize size = pictureSize();
    const QVariantList points = m_currentBasicStroke.value(QStringLiteral("points")).toList();
    if (!size.isEmpty() && !points.isEmpty()) {
        // A stroke without its own size takes the item's current basic brush size.
        const qreal brushSize = m_currentBasicStroke.value(QStringLiteral("size"), m_basicBrushSize).toReal();
        const qreal radius = SubjectBrush::basicDiameter(brushSize, std::max(size.width(), size.height())) / 2;
        QRectF extent;
        for (const QVariant &p : points) {
            const QPointF point = p.toPointF();
            // Grows by the brush's square around each point: points (100, 100) and (140, 100) with
            // radius 10 span x 90 to 150 and y 90 to 110.
            extent |= QRectF(point.x() - radius, point.y() - radius, 2 * radius, 2 * radius);
        }
        // Only this part of the picture gets an image, so a short stroke on a large picture stays
        // cheap.
        const QRect bounds = extent.toAlignedRect() & QRect(QPoint(0, 0), size);
        if (!bounds.isEmpty()) {
            QImage patch(bounds.size(), QImage::Format_RGBA8888);
            patch.fill(Qt::transparent);
            QPainter painter(&patch);
            painter.setRenderHint(QPainter::Antialiasing);
            const bool subtract = m_currentBasicStroke.value(QStringLiteral("mode")).toString() == QLatin1String("sub");
            QColor colour = subtract ? QColor(0, 0, 0) : m_overlayColor;
            colour.setAlpha(150);
            // One round-tipped line through the pointer's samples, so that a fast drag shows no gaps.
            painter.setPen(QPen(colour, 2 * radius, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPolygonF path;
            for (const QVariant &p : points)
                path << p.toPointF() - QPointF(bounds.topLeft());
            // A polyline needs two points; a single click is drawn as a point, which the round cap
            // turns into a disc of the brush's width.
            if (path.size() == 1)
                painter.drawPoint(path.first());
            else
                painter.drawPolyline(path);
            // Copying a QImage that is still being painted on makes a deep copy, so painting ends
            // before the patch goes into the layer.
            painter.end();
            layer->size = size;
            layer->tiles.append({bounds, patch});
        }
    }
    m_strokeLayer = std::move(layer);
    update();
}

// The radius in image pixels. The basic brush is measured against the picture's longer side, the
// other one against its shorter side; the brush size preview forces the basic one in any mode. The
// caller uses it only when there is a picture.
qreal MaskPreview::cursorRadius() const
{
    const QSize size = pictureSize();
    if (m_mode.startsWith(QLatin1String("basic-")) || m_previewBrushSize)
        return SubjectBrush::basicDiameter(m_basicBrushSize, std::max(size.width(), size.height())) / 2;
    return SubjectBrush::aiCellSize(m_brushSize, std::min(size.width(), size.height())) / 2;
}

// Runs on the render thread while the GUI thread is blocked, which is why it can read and reset
// the members without a lock.
QSGNode *MaskPreview::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    QSGNode *root = oldNode;
    if (!root) {
        // The children must be added in the order of the Layer enum, since they are looked up by
        // its values and cast to the type expected there.
        root = new QSGNode;
        root->appendChildNode(new TiledImageNode);
        root->appendChildNode(new TiledImageNode);
        root->appendChildNode(new TiledImageNode);
        root->appendChildNode(new CursorNode);
    }
    // Also in Layer order, so that one index picks both the pending tiles and their node.
    std::unique_ptr<DisplayTiles> *pending[] = {&m_maskLayer, &m_highlightLayer, &m_strokeLayer};
    const QSize size = pictureSize();
    // The logical size of one screen pixel. At a ratio of 2 it is 0.5, and a 4000 pixel wide
    // picture covers 2000 logical units.
    const qreal pixel = 1.0 / devicePixelRatio(window());
    const QRectF target = centredPicture(QRectF(0, 0, width(), height()), size, pixel);
    for (int layer = MaskLayer; layer <= StrokeLayer; ++layer) {
        auto *node = static_cast<TiledImageNode *>(root->childAtIndex(layer));
        if (*pending[layer]) {
            node->setTiles(window(), **pending[layer]);
            pending[layer]->reset();
        }
        // Layers share the picture's geometry even when one of them is drawn from a smaller patch set.
        if (!node->pictureSize().isEmpty())
            node->place(centredPicture(QRectF(0, 0, width(), height()), node->pictureSize(), pixel));
    }
    auto *cursor = static_cast<CursorNode *>(root->childAtIndex(CursorLayer));
    const bool hovering = m_hoveredPosition.x() >= 0 && m_hoveredPosition.y() >= 0 && !size.isEmpty();
    // The hovered position is in image pixels. In an item 3000 wide, that 2000 wide picture starts
    // at 500, so a hovered x of 100 lands at 550.
    const QPointF centre = target.topLeft() + m_hoveredPosition * pixel;
    cursor->place(centre, hovering ? cursorRadius() * pixel : 0);
    return root;
}
