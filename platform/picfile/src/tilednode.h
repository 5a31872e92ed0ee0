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
    // Maps the picture onto `target` (item coordinates).
    void place(const QRectF &target);
    QSize pictureSize() const { return m_size; }

private:
    QSize m_size;
    QVector<QRect> m_rects;
};
