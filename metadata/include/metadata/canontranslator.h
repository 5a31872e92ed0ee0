/*
 * Replaces the translate step and supplies a name table; the inherited focal table stays empty.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT CanonTranslator final : public CameraModelTranslator
{
public:
    explicit CanonTranslator(const VMetadata &metadata);
    QString translate(QString model) override;
    QMap<QString, QString> translationMap() const override;
};
