/*
 * Has its own translate step and name table, and inherits the empty focal table.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT OlympusTranslator final : public CameraModelTranslator
{
public:
    explicit OlympusTranslator(const VMetadata &metadata);
    QString translate(QString model) override;
    QMap<QString, QString> translationMap() const override;
};
