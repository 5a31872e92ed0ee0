#pragma once

#include "displaytiles.h"

#include <QSGNode>

class QQuickWindow;

// A scene-graph node holding one textured child per tile; placing it costs no pixel work.
class TiledImageNode : public QSGNode
{
public:
    // Replaces the textures by those of `tiles` (none for an empty picture). Without mipmaps the
    // tiles must not be drawn at less than half their size.
    void setTiles(QQuickWindow *window, const DisplayTiles &tiles, bool mipmaps = true);
    // Keeps the tiles whose rectangles are in `keep` and adds those of `added` not held yet, over a
    // picture of `size`: the tiles in view of a picture too large to convert whole.
    void updateTiles(QQuickWindow *window, QSize size, const QVector<DisplayTile> &added, const QVector<QRect> &keep);
    // Maps the picture onto `target` (item coordinates).
    void place(const QRectF &target);
    QSize pictureSize() const { return m_size; }
    int tileCount() const { return int(m_rects.size()); }

private:
    void appendTile(QQuickWindow *window, const DisplayTile &tile, bool mipmaps);

    QSize m_size;
    QVector<QRect> m_rects;
};
