/*
 * Builds a VRect from numbers or a QRect and prints the geometry types through Qt's own. QRect
 * edges are inclusive, so left 3 and right 7 give width 5.
 */
#include <pixbuffer/vgeometry.h>

VRect::VRect(double x, double y, double width, double height)
    : x(x), y(y), width(width), height(height)
{
}

VRect::VRect(const QRect &rect)
    : x(rect.left()), y(rect.top()), width(rect.right() - rect.left() + 1),
      height(rect.bottom() - rect.top() + 1)
{
}

QDebug operator<<(QDebug dbg, const VRect &rect)
{
    return dbg << rect.toRectF();
}

QDebug operator<<(QDebug dbg, const VPoint &point)
{
    return dbg << QPointF(point.x, point.y);
}

QDebug operator<<(QDebug dbg, const VSize &size)
{
    return dbg << QSizeF(size.width, size.height);
}
