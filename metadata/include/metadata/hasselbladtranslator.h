/*
 * Supplies only a name table, reached through the inherited translate step.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT HasselbladTranslator final : public CameraModelTranslator
{
public:
    explicit HasselbladTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
};
