#ifndef METADATA_XIAOMITRANSLATOR_H
#define METADATA_XIAOMITRANSLATOR_H

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT XiaomiTranslator final : public CameraModelTranslator
{
public:
    explicit XiaomiTranslator(const VMetadata &metadata);
    QMap<QString, QMap<QString, QString>> focalMap() const override;
};

#endif // METADATA_XIAOMITRANSLATOR_H
