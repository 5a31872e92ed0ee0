#include <metadata/leicatranslator.h>

// Leica models need no translation; the translator exists for the canonical make.
LeicaTranslator::LeicaTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}
