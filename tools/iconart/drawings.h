#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The interface's artwork, drawn from shapes at any pixel size.

// One icon as a premultiplied ARGB image of the given size; a null image for an unknown name.
QImage drawIcon(const QString &name, QSize size);

// The frames of an animation as 8-bit indexed images sharing one colour table whose entry 0 is
// transparent, and the time each frame shows; no frames for an unknown name.
struct Animation {
    QList<QImage> frames;
    int frameCentiseconds = 0;
};
Animation drawAnimation(const QString &name, QSize size);
