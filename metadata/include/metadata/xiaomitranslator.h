/*
 * Supplies only a focal-length table, so the camera module's focal length decides the name.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT XiaomiTranslator final : public CameraModelTranslator
{
public:
    explicit XiaomiTranslator(const VMetadata &metadata);
    QMap<QString, QMap<QString, QString>> focalMap() const override;
};
