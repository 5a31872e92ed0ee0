#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT SamsungTranslator final : public CameraModelTranslator
{
public:
    explicit SamsungTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
    QMap<QString, QMap<QString, QString>> focalMap() const override;

    // The 18 model names SM-{S,G}<number><regional suffix>, each mapped to a copy of focalLengths.
    QMap<QString, QMap<QString, QString>> mapGalaxyModel(QString number, QMap<QString, QString> focalLengths) const;
};
