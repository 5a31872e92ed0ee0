#include <metadata/phaseonetranslator.h>

// Phase One models need no translation; the translator exists for the canonical make.
PhaseOneTranslator::PhaseOneTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}
