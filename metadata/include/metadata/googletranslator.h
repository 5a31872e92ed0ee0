#ifndef METADATA_GOOGLETRANSLATOR_H
#define METADATA_GOOGLETRANSLATOR_H

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT GoogleTranslator final : public CameraModelTranslator
{
public:
    explicit GoogleTranslator(const VMetadata &metadata);
    QMap<QString, QMap<QString, QString>> focalMap() const override;
};

#endif // METADATA_GOOGLETRANSLATOR_H
