#ifndef METADATA_CANONTRANSLATOR_H
#define METADATA_CANONTRANSLATOR_H

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT CanonTranslator final : public CameraModelTranslator
{
public:
    explicit CanonTranslator(const VMetadata &metadata);
    QString translate(QString model) override;
    QMap<QString, QString> translationMap() const override;
};

#endif // METADATA_CANONTRANSLATOR_H
