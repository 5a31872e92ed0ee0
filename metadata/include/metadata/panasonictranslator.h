/*
 * Supplies only a name table; models not listed there pass through unchanged.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT PanasonicTranslator final : public CameraModelTranslator
{
public:
    explicit PanasonicTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
};
