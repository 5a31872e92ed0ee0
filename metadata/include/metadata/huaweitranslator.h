/*
 * Supplies both tables; the name table is searched only when the focal lookup changes nothing.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT HuaweiTranslator final : public CameraModelTranslator
{
public:
    explicit HuaweiTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
    QMap<QString, QMap<QString, QString>> focalMap() const override;
};
