#pragma once

#include <metadata/cameramodeltranslator.h>

#include <memory>

class METADATA_EXPORT CameraModelTranslatorFactory
{
public:
    // The maker's translator, or null when no maker matches. May rewrite make to its canonical form.
    static std::shared_ptr<CameraModelTranslator> get(QString &make, const VMetadata &metadata);
};
