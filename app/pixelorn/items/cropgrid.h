#pragma once

#include <QBrush>
#include <QPen>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The crop frame: border, inner grid lines and handle marks, each drawn black and wide with a
// narrower white line on top.
class CropGrid : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY rowsChanged REQUIRED)
    Q_PROPERTY(int cols READ cols WRITE setCols NOTIFY colsChanged REQUIRED)
    Q_PROPERTY(int penSize READ penSize WRITE setPenSize NOTIFY penSizeChanged)

public:
    explicit CropGrid(QQuickItem *parent = nullptr);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    int penSize() const { return m_penSize; }
    void setRows(int rows);
    void setCols(int cols);
    void setPenSize(int penSize);

    void paint(QPainter *painter) override;

signals:
    void rowsChanged();
    void colsChanged();
    void penSizeChanged();

private:
    void drawCropGrid(QPainter *painter);
    void drawCropHandles(QPainter *painter);

    int m_rows = 3;
    int m_cols = 3;
    QPen m_outlinePen;
    QPen m_linePen;
    int m_penSize;
    QBrush m_backgroundBrush;
};
