/*
 * Replaces the translate step and adds a name table, while the focal table stays empty.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT NikonTranslator final : public CameraModelTranslator
{
public:
    explicit NikonTranslator(const VMetadata &metadata);
    QString translate(QString model) override;
    QMap<QString, QString> translationMap() const override;
};
