#pragma once

#include <QGuiApplication>
#include <QQuickWindow>
#include <QRectF>
#include <QSize>

// Where a picture of `size` pixels lies when each pixel takes `pixelScale` logical pixels, centred in `area`.
inline QRectF centredPicture(const QRectF &area, const QSize &size, qreal pixelScale)
{
    const qreal w = size.width() * pixelScale, h = size.height() * pixelScale;
    return QRectF(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

inline qreal devicePixelRatio(const QQuickWindow *window)
{
    return window ? window->effectiveDevicePixelRatio() : qApp->devicePixelRatio();
}
