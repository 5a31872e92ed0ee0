#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT SonyTranslator final : public CameraModelTranslator
{
public:
    explicit SonyTranslator(const VMetadata &metadata);
    QString translate(QString model) override;
    QMap<QString, QString> translationMap() const override;
    QMap<QString, QMap<QString, QString>> focalMap() const override;

    // Model name of a maker-note model identifier, or an empty text.
    QString modelIdToString(int id) const;
};
