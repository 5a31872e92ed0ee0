#pragma once

#include <metadata/metadata_export.h>

#include <QMap>
#include <QString>

class VMetadata;

// Turns a reported camera model into the model part of its profile name: first through a per-module
// table keyed by the 35 mm equivalent focal length, then through a name table. Translators are made by
// CameraModelTranslatorFactory and destroyed as their concrete type (no virtual destructor).
class METADATA_EXPORT CameraModelTranslator
{
public:
    explicit CameraModelTranslator(const VMetadata &metadata);

    virtual QString translate(QString model);
    // Reported model name -> profile model name, matched ignoring letter case.
    virtual QMap<QString, QString> translationMap() const;
    // Model -> (focal length text -> profile model name of the camera module), matched exactly.
    virtual QMap<QString, QMap<QString, QString>> focalMap() const;

    QString translateFocal(QString model) const;
    QString mapTranslation(const QString &model);

protected:
    CameraModelTranslator(const CameraModelTranslator &) = default;
    ~CameraModelTranslator() = default;

    const VMetadata &m_metadata;
};
