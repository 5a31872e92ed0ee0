/*
 * Adds no tables, so models pass through the inherited translate unchanged.
 */
#pragma once

#include <metadata/cameramodeltranslator.h>

class METADATA_EXPORT PhaseOneTranslator final : public CameraModelTranslator
{
public:
    explicit PhaseOneTranslator(const VMetadata &metadata);
};
