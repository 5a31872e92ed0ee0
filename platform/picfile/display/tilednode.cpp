/*
 * Turns converted tiles into textured child nodes and stretches them over a target rectangle. The
 * child nodes and m_rects stay in the same order, so one index serves both. Tiles appended by
 * setTiles or updateTiles get their position only from the next place call.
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
    for (const DisplayTile &tile : tiles.tiles)
        appendTile(window, tile, mipmaps);
}

void TiledImageNode::updateTiles(QQuickWindow *window, QSize size, const QVector<DisplayTile> &added,
                                 const QVector<QRect> &keep)
{
    m_size = size;
    QSGNode *child = firstChild();
    for (int i = 0; child;) {
        // Read before the child may be deleted; after a removal i stays put, because the next
        // rectangle moves into its slot.
        QSGNode *next = child->nextSibling();
        if (keep.contains(m_rects.at(i))) {
            ++i;
        } else {
            removeChildNode(child);
            delete child;
            m_rects.remove(i);
        }
        child = next;
    }
    for (const DisplayTile &tile : added) {
        // Skips a tile that has left the view since it was requested, or is already held.
        if (keep.contains(tile.rect) && !m_rects.contains(tile.rect))
            appendTile(window, tile, false);
    }
}

void TiledImageNode::appendTile(QQuickWindow *window, const DisplayTile &tile, bool mipmaps)
{
    QSGTexture *texture = window->createTextureFromImage(
        tile.image, mipmaps ? QQuickWindow::TextureHasMipmaps : QQuickWindow::CreateTextureOptions());
    QSGImageNode *node = window->createImageNode();
    node->setTexture(texture);
    // Deleting the node then frees its texture too.
    node->setOwnsTexture(true);
    node->setSourceRect(QRectF(tile.inset, tile.rect.size()));
    node->setFiltering(QSGTexture::Linear);
    node->setMipmapFiltering(mipmaps ? QSGTexture::Linear : QSGTexture::None);
    appendChildNode(node);
    m_rects.append(tile.rect);
}

void TiledImageNode::place(const QRectF &target)
{
    // An empty picture would divide by zero below.
    if (m_size.isEmpty())
        return;
    const qreal sx = target.width() / m_size.width();
    const qreal sy = target.height() / m_size.height();
    int i = 0;
    for (QSGNode *child = firstChild(); child; child = child->nextSibling(), ++i) {
        // With a 4000-pixel-wide picture on a target 1000 wide, sx is 0.25: a tile at x 1024, 512
        // wide, lands 256 from the target's left, 128 wide.
        const QRect &r = m_rects.at(i);
        static_cast<QSGImageNode *>(child)->setRect(
            QRectF(target.x() + r.x() * sx, target.y() + r.y() * sy, r.width() * sx, r.height() * sy));
    }
}
