#ifndef METADATA_PHASEONETRANSLATOR_H
#define METADATA_PHASEONETRANSLATOR_H

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT PhaseOneTranslator final : public CameraModelTranslator
{
public:
    explicit PhaseOneTranslator(const VMetadata &metadata);
};

#endif // METADATA_PHASEONETRANSLATOR_H
