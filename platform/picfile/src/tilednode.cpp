/*
 * Keeps one image node per tile, with m_rects holding the tile rectangles in the same order as the
 * children; place() relies on that pairing to scale each tile onto the target.
 */
#include "tilednode.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

void TiledImageNode::setTiles(QQuickWindow *window, const DisplayTiles &tiles, bool mipmaps)
{
    while (QSGNode *child = firstChild()) {
        removeChildNode(child);
        delete child;
    }
    m_size = tiles.size;
    m_rects.clear();
    for (const DisplayTile &tile : tiles.tiles) {
        QSGTexture *texture = window->createTextureFromImage(
            tile.image, mipmaps ? QQuickWindow::TextureHasMipmaps : QQuickWindow::CreateTextureOptions());
        QSGImageNode *node = window->createImageNode();
        node->setTexture(texture);
        // The node deletes its texture along with itself, so deleting the children above frees the
        // old textures too.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        node->setMipmapFiltering(mipmaps ? QSGTexture::Linear : QSGTexture::None);
        appendChildNode(node);
        m_rects.append(tile.rect);
    }
}

void TiledImageNode::place(const QRectF &target)
{
    // An empty picture has no tiles to place, and its size would be a zero divisor below.
    if (m_size.isEmpty())
        return;
    // A picture 4000 wide on a target 1000 wide gives sx = 0.25: a tile at x 2048 starts 512 from
    // the target's left edge.
    const qreal sx = target.width() / m_size.width();
    const qreal sy = target.height() / m_size.height();
    int i = 0;
    for (QSGNode *child = firstChild(); child; child = child->nextSibling(), ++i) {
        const QRect &r = m_rects.at(i);
        static_cast<QSGImageNode *>(child)->setRect(
            QRectF(target.x() + r.x() * sx, target.y() + r.y() * sy, r.width() * sx, r.height() * sy));
    }
}
