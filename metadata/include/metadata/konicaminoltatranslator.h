#ifndef METADATA_KONICAMINOLTATRANSLATOR_H
#define METADATA_KONICAMINOLTATRANSLATOR_H

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT KonicaMinoltaTranslator final : public CameraModelTranslator
{
public:
    explicit KonicaMinoltaTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
};

#endif // METADATA_KONICAMINOLTATRANSLATOR_H
