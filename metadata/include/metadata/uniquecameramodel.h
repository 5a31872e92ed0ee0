#pragma once

#include <metadata/metadata_export.h>

#include <QList>
#include <QMap>
#include <QString>

class VMetadata;

// Finds the name under which a camera's colour profile is stored in ":/profiles".
class METADATA_EXPORT UniqueCameraModel
{
public:
    // The matching profile's file name without ".gz", or an empty string.
    static QString get(const VMetadata &metadata, const QString &uniqueCameraModel);
    // Normalised name (spaces removed, lower case) -> name as listed; later names win.
    static QMap<QString, QString> createProfileMap(const QList<QString> &fileNames);
};
