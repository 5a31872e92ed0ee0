/*
 * Turns pointer positions into mask strokes, which hold either free points or the labels of
 * superpixels, as basicBrush() decides. startStroke opens a map for the current kind, addPoint
 * fills it while mouseMoved reports positions, and endStroke clears the live state and emits
 * addStroke with the result; cancelStroke only clears. A change of mode, AI size or superpixels
 * that a running stroke depends on ends that stroke first.
 */
#include <filterworks/vmaskcontroller.h>

#include <pixbuffer/imagedata.h>
#include <pixkit/subjectbrush.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The AI brush sizes from the smallest brush ("Tiny") to the largest ("Large").
constexpr qreal kAiSizes[] = {1.0, 0.5, 0.25, 0.125};

bool isOutside(const QPointF &point)
{
    // The raw coordinates are tested because int() cuts towards zero: -0.4 would become 0 and read
    // the first row or column.
    return point.x() < 0 || point.y() < 0;
}

} // namespace

VMaskController::VMaskController(QObject *parent)
    : QObject(parent)
{
}

void VMaskController::setBrushSize(qreal size)
{
    qreal best = kAiSizes[0];
    // Distances are taken in log2, so that each halving counts the same: 0.36 becomes 0.5,
    // although 0.25 is nearer by plain difference. Zero and negative sizes count as 1e-6 and end
    // at 0.125; a tie keeps the earlier step.
    for (qreal step : kAiSizes) {
        if (std::abs(std::log2(std::max(size, 1e-6)) - std::log2(step)) < std::abs(std::log2(std::max(size, 1e-6)) - std::log2(best)))
            best = step;
    }
    // Compared after snapping, so a size that lands on the current step leaves a running stroke
    // alone.
    if (qFuzzyCompare(best, m_brushSize))
        return;
    // An AI stroke's cells are those of the superpixels of its size.
    if (!basicBrush())
        endStroke();
    m_brushSize = best;
    emit brushSizeChanged();
    emit brushStepsChanged();
}

void VMaskController::setBasicBrushSize(qreal size)
{
    size = std::clamp(size, SubjectBrush::kMinBasicSize, SubjectBrush::kMaxBasicSize);
    if (qFuzzyCompare(size, m_basicBrushSize))
        return;
    // A basic stroke already begun keeps the size startStroke put into its map, so it need not end
    // here.
    m_basicBrushSize = size;
    emit basicBrushSizeChanged();
    emit brushStepsChanged();
}

void VMaskController::setMode(const QString &mode)
{
    static const QStringList modes = {QStringLiteral("add"), QStringLiteral("sub"), QStringLiteral("basic-add"),
                                      QStringLiteral("basic-sub")};
    if (!modes.contains(mode) || mode == m_mode)
        return;
    // A stroke is of one kind and action from start to end.
    endStroke();
    m_mode = mode;
    emit modeChanged();
    emit brushStepsChanged();
}

bool VMaskController::canIncreaseBrushSize() const
{
    if (basicBrush())
        return m_basicBrushSize < SubjectBrush::kMaxBasicSize;
    // AI sizes fall as the brush grows, so a larger brush is left while the number is above 0.125.
    return m_brushSize > kAiSizes[std::size(kAiSizes) - 1];
}

bool VMaskController::canDecreaseBrushSize() const
{
    if (basicBrush())
        return m_basicBrushSize > SubjectBrush::kMinBasicSize;
    return m_brushSize < kAiSizes[0];
}

void VMaskController::setProcessedMask(const QVariant &mask)
{
    m_processedMask = mask;
    emit processedMaskChanged();
}

void VMaskController::setSuperpixels(const QVariant &superpixels)
{
    // The labels in a running AI stroke belong to the old map, so it is sent before that map is
    // replaced.
    if (!basicBrush())
        endStroke();
    m_superpixels = superpixels;
    emit superpixelsChanged();
}

int VMaskController::labelAt(const QPointF &point) const
{
    if (isOutside(point))
        return -1;
    const auto labels = m_superpixels.value<std::shared_ptr<ImageData>>();
    if (!labels)
        return -1;
    const cv::Mat m = labels->mat();
    const int x = int(point.x()), y = int(point.y());
    if (m.type() != CV_32SC1 || x >= m.cols || y >= m.rows)
        return -1;
    return m.at<int>(y, x);
}

void VMaskController::setHoveredIndex(int index)
{
    if (index == m_hoveredIndex)
        return;
    m_hoveredIndex = index;
    emit hoveredIndexChanged();
}

void VMaskController::addPoint(const QPointF &point)
{
    if (isOutside(point))
        return;
    if (basicBrush()) {
        QVariantList points = m_currentBasicStroke.value(QStringLiteral("points")).toList();
        points.append(point);
        m_currentBasicStroke.insert(QStringLiteral("points"), points);
        emit currentBasicStrokeChanged();
        return;
    }
    const int label = labelAt(point);
    if (label < 0)
        return;
    QVariantList indices = m_currentStroke.value(QStringLiteral("indices")).toList();
    // A superpixel enters a stroke once, and moving on inside it emits nothing.
    if (indices.contains(label))
        return;
    indices.append(label);
    m_currentStroke.insert(QStringLiteral("indices"), indices);
    emit currentStrokeChanged();
}

void VMaskController::startStroke(const QPointF &point, bool subtract)
{
    if (isOutside(point))
        return;
    m_subtract = subtract;
    const bool basic = basicBrush();
    // The two flags cancel out: `subtract` in a mode ending in "sub" gives true != true, so the
    // stroke adds.
    const bool sub = subtract != m_mode.endsWith(QLatin1String("sub"));
    const QString strokeMode = sub ? QStringLiteral("sub") : QStringLiteral("add");
    if (basic) {
        m_currentBasicStroke = {{QStringLiteral("mode"), strokeMode},
                                {QStringLiteral("size"), m_basicBrushSize},
                                {QStringLiteral("points"), QVariantList{}}};
        emit currentBasicStrokeChanged();
    } else {
        m_currentStroke = {{QStringLiteral("mode"), strokeMode},
                           {QStringLiteral("brushSize"), m_brushSize},
                           {QStringLiteral("indices"), QVariantList{}}};
        emit currentStrokeChanged();
    }
    m_isBrushing = true;
    emit isBrushingChanged();
    addPoint(point);
}

void VMaskController::mouseMoved(const QPointF &point)
{
    setHoveredIndex(labelAt(point));
    if (m_isBrushing)
        addPoint(point);
}

void VMaskController::endStroke()
{
    if (!m_isBrushing)
        return;
    const bool basic = basicBrush();
    const QVariantMap stroke = basic ? m_currentBasicStroke : m_currentStroke;
    // cancelStroke clears both maps, hence the copy above. addStroke goes out after it, so its
    // receivers find brushing already over; a stroke without points or labels is not sent.
    cancelStroke();
    if (!stroke.value(basic ? QStringLiteral("points") : QStringLiteral("indices")).toList().isEmpty())
        emit addStroke(stroke);
}

void VMaskController::cancelStroke()
{
    if (!m_isBrushing)
        return;
    // Lowered before the signals, so a handler that calls endStroke or cancelStroke returns at
    // once.
    m_isBrushing = false;
    emit isBrushingChanged();
    m_currentStroke.clear();
    emit currentStrokeChanged();
    m_currentBasicStroke.clear();
    emit currentBasicStrokeChanged();
}
