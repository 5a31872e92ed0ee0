/*
 * Paints the crop frame from a row count, a column count and a pen size. A setter that sees a new
 * value stores it, signals the change and requests a repaint; paint() then draws the grid first
 * and the handles over it. Both drawing steps build one list of lines and stroke it twice, with
 * the wide pen and then the narrow one.
 */
#include "cropgrid.h"

#include <QLineF>
#include <QPainter>
#include <QVector>

namespace {
constexpr int kDefaultPenSize = 3;
}

// The pens are declared before m_penSize and so initialised first: they must take the constant, as
// the member has no value yet.
CropGrid::CropGrid(QQuickItem *parent)
    : QQuickPaintedItem(parent),
      m_outlinePen(QColor(0, 0, 0, 255), 3 * kDefaultPenSize),
      m_linePen(QColor(255, 255, 255, 255), kDefaultPenSize),
      m_penSize(kDefaultPenSize),
      m_backgroundBrush(QColor(0, 0, 0, 0), Qt::SolidPattern)
{
    // Cosmetic pens keep their width whatever scale the painter has.
    m_outlinePen.setCosmetic(true);
    m_linePen.setCosmetic(true);
    setAntialiasing(false);
    setSmooth(false);
}

void CropGrid::setRows(int rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
    update();
}

void CropGrid::setCols(int cols)
{
    if (cols == m_cols)
        return;
    m_cols = cols;
    emit colsChanged();
    update();
}

void CropGrid::setPenSize(int penSize)
{
    if (penSize == m_penSize)
        return;
    m_penSize = penSize;
    // Both pens derive from the size and change with it: size 3 gives widths 3 and 9, a rim of 3
    // on each side.
    m_linePen.setWidth(penSize);
    m_outlinePen.setWidth(3 * penSize);
    emit penSizeChanged();
    update();
}

void CropGrid::paint(QPainter *painter)
{
    painter->setBackground(m_backgroundBrush);
    painter->eraseRect(0, 0, int(width()), int(height()));
    drawCropGrid(painter);
    drawCropHandles(painter);
}

void CropGrid::drawCropGrid(QPainter *painter)
{
    const qreal p = m_penSize;
    const qreal w = width();
    const qreal h = height();
    QVector<QLineF> lines = {
        {p, p, w - p, p},
        {p, p, p, h - p},
        {p, h - p, w - p, h - p},
        {w - p, p, w - p, h - p},
    };
    // At pen size 3 the inner lines stop 10 from the edges, clear of the border's line at 3.
    const qreal gap = 2 * p + 4;
    // Three rows at height 300 give lines at 100 and 200; a count of one or less gives none and
    // never divides by zero.
    for (int i = 1; i < m_rows; ++i) {
        const float y = float(h) * (float(i) / float(m_rows));
        lines.append({gap, y, w - gap, y});
    }
    for (int j = 1; j < m_cols; ++j) {
        const float x = float(w) * (float(j) / float(m_cols));
        lines.append({x, gap, x, h - gap});
    }
    // All outlines come before any white line, so no outline cuts through a white line at a
    // crossing.
    painter->setPen(m_outlinePen);
    painter->drawLines(lines);
    painter->setPen(m_linePen);
    painter->drawLines(lines);
}

void CropGrid::drawCropHandles(QPainter *painter)
{
    const qreal p = m_penSize;
    // An end coordinate, not a length: at pen size 3 the mark runs from 3 to 13.
    const qreal arm = m_penSize + 10;
    const qreal w = width();
    const qreal h = height();
    const QVector<QLineF> lines = {
        // top-left
        {p, p, arm, p},
        {p, p, p, arm},
        // middle left
        {p, h / 2 - 10, p, h / 2 + 10},
        // bottom-left
        {p, h - p, arm, h - p},
        {p, h - p, p, h - p - 10},
        // top-right
        {w - p, p, w - p - 10, p},
        {w - p, p, w - p, p + 10},
        // middle right
        {w - p, h / 2 - 10, w - p, h / 2 + 10},
        // bottom-right
        {w - p, h - p, w - p - 10, h - p},
        {w - p, h - p, w - p, h - p - 10},
        // middle top and bottom
        {w / 2 - 10, p, w / 2 + 10, p},
        {w / 2 - 10, h - p, w / 2 + 10, h - p},
    };
    // Copies, so the grid's own pens keep their widths.
    QPen outline = m_outlinePen;
    outline.setWidth(5 * m_penSize);
    QPen line = m_linePen;
    line.setWidth(3 * m_penSize);
    painter->setPen(outline);
    painter->drawLines(lines);
    painter->setPen(line);
    painter->drawLines(lines);
}
