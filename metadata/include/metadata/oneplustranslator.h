/*
 * Supplies a focal-length table, tried first, and a name table for models it leaves unchanged.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT OnePlusTranslator final : public CameraModelTranslator
{
public:
    explicit OnePlusTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
    QMap<QString, QMap<QString, QString>> focalMap() const override;
};
