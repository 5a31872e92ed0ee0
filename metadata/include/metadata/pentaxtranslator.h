/*
 * Supplies only a name table and keeps the inherited order of lookups.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT PentaxTranslator final : public CameraModelTranslator
{
public:
    explicit PentaxTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
};
