/*
 * Supplies only a name table; with no focal table, that search decides the result.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT KonicaMinoltaTranslator final : public CameraModelTranslator
{
public:
    explicit KonicaMinoltaTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
};
