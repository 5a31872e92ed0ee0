#ifndef METADATA_PENTAXTRANSLATOR_H
#define METADATA_PENTAXTRANSLATOR_H

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT PentaxTranslator final : public CameraModelTranslator
{
public:
    explicit PentaxTranslator(const VMetadata &metadata);
    QMap<QString, QString> translationMap() const override;
};

#endif // METADATA_PENTAXTRANSLATOR_H
