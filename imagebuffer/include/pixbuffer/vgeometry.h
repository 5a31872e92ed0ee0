/*
 * Wraps rectangles, points and sizes of doubles that convert implicitly to QRectF, QPointF and
 * QSizeF, so they can be passed straight to Qt calls, and that can be streamed to QDebug.
 */
#pragma once

#include <pixbuffer/pixbuffer_export.h>

#include <QDebug>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

// Plain geometry values of doubles, laid out like their Qt floating-point counterparts.

struct PIXBUFFER_EXPORT VRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    VRect() = default;
    VRect(double x, double y, double width, double height);
    explicit VRect(const QRect &rect);

    QRectF toRectF() const { return QRectF(x, y, width, height); }
    // Whole pixels with the rounding of QRectF::toRect.
    QRect toRect() const { return toRectF().toRect(); }
    operator QRectF() const { return toRectF(); }
    // Explicit because it rounds: going to whole pixels loses the fractions, whereas the
    // conversion to QRectF keeps each value as it is.
    explicit operator QRect() const { return toRect(); }

    bool operator==(const VRect &o) const
    {
        // Exact comparison with no tolerance, so 0.1 + 0.2 and 0.3 count as different widths.
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const VRect &o) const { return !(*this == o); }
};

struct PIXBUFFER_EXPORT VPoint
{
    double x = 0.0;
    double y = 0.0;

    operator QPointF() const { return QPointF(x, y); }
};

struct PIXBUFFER_EXPORT VSize
{
    double width = 0.0;
    double height = 0.0;

    operator QSizeF() const { return QSizeF(width, height); }
};

PIXBUFFER_EXPORT QDebug operator<<(QDebug dbg, const VRect &rect);
PIXBUFFER_EXPORT QDebug operator<<(QDebug dbg, const VPoint &point);
PIXBUFFER_EXPORT QDebug operator<<(QDebug dbg, const VSize &size);
