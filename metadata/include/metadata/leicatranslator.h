/*
 * Overrides no lookup, so the inherited translate returns the model unchanged.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT LeicaTranslator final : public CameraModelTranslator
{
public:
    explicit LeicaTranslator(const VMetadata &metadata);
};
