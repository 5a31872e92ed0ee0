#pragma once

// Reduced JPEG decoding through Qt's JPEG reader, which lives in a plug-in library (Qt Gui) loaded
// on first use: only the window asks for reduced previews, and the batch road never loads it.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

namespace jpegpreview {

struct Decoded
{
    cv::Mat rgb; // 8-bit RGB; empty when nothing was decoded
    QByteArray iccProfile;
};

struct Api
{
    // A JPEG file (path) or JPEG bytes (path empty) decoded at 1 / reduction(stored size), the file
    // upright by its own orientation; nothing when the data is no JPEG, the reduction is 0 or the
    // decoder fails.
    Decoded (*read)(const QString &path, const QByteArray &bytes, int (*reduction)(QSize stored));
};

// The plug-in's entries, loaded on the first call; null, with the reason logged, when it cannot be loaded.
const Api *api();

} // namespace jpegpreview
