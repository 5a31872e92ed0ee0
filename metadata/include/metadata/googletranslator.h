/*
 * Supplies only a focal-length table; a model without a match there stays unchanged.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT GoogleTranslator final : public CameraModelTranslator
{
public:
    explicit GoogleTranslator(const VMetadata &metadata);
    QMap<QString, QMap<QString, QString>> focalMap() const override;
};
