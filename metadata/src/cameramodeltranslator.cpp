/*
 * Looks a camera model up in two tables that subclasses supply, and returns it unchanged when
 * neither matches. The focal-length table is tried first; the name table follows only if that
 * changed nothing.
 */
#include <metadata/cameramodeltranslator.h>
#include "metadatalog.h"

#include <metadata/vmetadata.h>

#include <QDebug>

// Keeps a reference, so the metadata must outlive the translator.
CameraModelTranslator::CameraModelTranslator(const VMetadata &metadata)
    : m_metadata(metadata)
{
}

QString CameraModelTranslator::translate(QString model)
{
    return mapTranslation(model);
}

QMap<QString, QString> CameraModelTranslator::translationMap() const
{
    return {};
}

QMap<QString, QMap<QString, QString>> CameraModelTranslator::focalMap() const
{
    return {};
}

QString CameraModelTranslator::translateFocal(QString model) const
{
    const QMap<QString, QMap<QString, QString>> table = focalMap();
    const auto modules = table.constFind(model);
    if (modules == table.constEnd())
        return model;
    // The value is compared as text, so table keys must be spelled exactly as it converts to a
    // string.
    const QString focal = m_metadata.getKey(QStringLiteral("Composite:FocalLength35efl")).toString();
    const auto module = modules->constFind(focal);
    if (module != modules->constEnd())
        return module.value();
    return model;
}

QString CameraModelTranslator::mapTranslation(const QString &model)
{
    const QString focalResult = translateFocal(model);
    // An entry that maps to the model itself counts as no match here.
    if (focalResult != model)
        return focalResult;

    const QMap<QString, QString> table = translationMap();
    if (table.isEmpty())
        return model;

    qCInfo(lcMetadata) << "Searching for camera profile translation:" << model;
    // Scans every key because QMap's own lookup is case-sensitive.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (QString::compare(it.key(), model, Qt::CaseInsensitive) == 0) {
            qCInfo(lcMetadata) << "Camera profile used localized model name. Changing" << model << "to" << it.value();
            return it.value();
        }
    }
    return model;
}
