/*
 * Supplies only a name table; the inherited translate step searches it ignoring case.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT FujifilmTranslator final : public CameraModelTranslator
{
public:
    explicit FujifilmTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
};
