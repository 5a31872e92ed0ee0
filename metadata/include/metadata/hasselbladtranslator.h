#ifndef METADATA_HASSELBLADTRANSLATOR_H
#define METADATA_HASSELBLADTRANSLATOR_H

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT HasselbladTranslator final : public CameraModelTranslator
{
public:
    explicit HasselbladTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
};

#endif // METADATA_HASSELBLADTRANSLATOR_H
