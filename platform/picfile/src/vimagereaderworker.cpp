/*
 * Reads an image or its reduced preview within the call and reports by signals; an image read ends
 * in either imageLoaded or error, each preceded by a matching status.
 */
#include "vimagereaderworker.h"
#include "imageread.h"
#include "previewread.h"

#include <pixbuffer/imagemap.h>

VImageReaderWorker::VImageReaderWorker(QObject *parent)
    : QObject(parent)
{
}

void VImageReaderWorker::loadImage(const QString &filePath, const QVariantMap &metadata,
                                   const QVariantMap &options)
{
    // An option left out reads as false, a region left out as a null rectangle.
    const bool applyCameraProfile = options.value(QStringLiteral("applyCameraProfile")).toBool();
    const QRect region = options.value(QStringLiteral("region")).toRect();
    emit statusChanged(QStringLiteral("Loading %1").arg(filePath));
    // Lens correction is off here whatever the options hold.
    const picfile::ReadResult result = picfile::readImage(filePath, metadata, applyCameraProfile, false, region);
    if (!result.error.isEmpty()) {
        emit statusChanged(QStringLiteral("Failed"));
        emit error(result.error);
        return;
    }
    emit statusChanged(QStringLiteral("Loaded"));
    emit imageLoaded(result.map);
}

void VImageReaderWorker::loadPreview(const QString &filePath)
{
    // Without a reduced preview nothing is emitted, not even an error.
    if (auto preview = picfile::readReducedPreview(filePath))
        emit previewLoaded(filePath, QVariant::fromValue(preview));
}
