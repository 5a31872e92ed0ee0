#pragma once

#include <QList>
#include <QString>
#include <QImage>

// Writes 8-bit indexed frames of one size as a looping animated GIF. The frames share the colour
// table of the first frame (at most 256 entries); entry 0 is transparent. Each frame is shown for
// delayCentiseconds and then cleared. Returns false when the file cannot be written.
bool writeAnimatedGif(const QString &path, const QList<QImage> &frames, int delayCentiseconds);
