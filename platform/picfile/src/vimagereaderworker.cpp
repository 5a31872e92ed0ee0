#include "vimagereaderworker.h"
#include "imageread.h"

VImageReaderWorker::VImageReaderWorker(QObject *parent)
    : QObject(parent)
{
}

void VImageReaderWorker::loadImage(const QString &filePath, const QVariantMap &metadata,
                                   const QVariantMap &options)
{
    const bool applyCameraProfile = options.value(QStringLiteral("applyCameraProfile")).toBool();
    emit statusChanged(QStringLiteral("Loading %1").arg(filePath));
    const picfile::ReadResult result = picfile::readImage(filePath, metadata, applyCameraProfile);
    if (!result.error.isEmpty()) {
        emit statusChanged(QStringLiteral("Failed"));
        emit error(result.error);
        return;
    }
    emit statusChanged(QStringLiteral("Loaded"));
    emit imageLoaded(result.map);
}
