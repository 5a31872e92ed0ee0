#ifndef METADATA_LEICATRANSLATOR_H
#define METADATA_LEICATRANSLATOR_H

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT LeicaTranslator final : public CameraModelTranslator
{
public:
    explicit LeicaTranslator(const VMetadata &metadata);
};

#endif // METADATA_LEICATRANSLATOR_H
