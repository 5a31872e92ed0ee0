/*
 * Finds the name of the colour profile for a photo. get translates make and model, builds
 * candidate file names from them and returns the first that the collection holds, without its
 * ending. Both sides are compared through normalised, so case and spaces do not matter.
 */
#include <metadata/uniquecameramodel.h>
#include "metadatalog.h"

#include <metadata/cameramodeltranslatorfactory.h>
#include <metadata/vmetadata.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// "Canon EOS R6.gz" becomes "canoneosr6.gz".
QString normalised(const QString &name)
{
    QString result = name;
    result.remove(QLatin1Char(' '));
    return result.toLower();
}

// The collection's file names by their normalised names, listed on each lookup: the library that
// carries the collection may be loaded, or unloaded, after the first one.
QMap<QString, QString> collectionProfiles()
{
    return UniqueCameraModel::createProfileMap(QDir(QStringLiteral(":/profiles")).entryList());
}

} // namespace

QString UniqueCameraModel::get(const VMetadata &metadata, const QString &uniqueCameraModel)
{
    QString make = metadata.make();
    QString model = metadata.model();

    // The factory may rewrite make, so the candidates must be built after this call.
    if (const std::shared_ptr<CameraModelTranslator> translator = CameraModelTranslatorFactory::get(make, metadata)) {
        qCInfo(lcMetadata) << "Getting UniqueCameraModel:" << make << model;
        model = translator->translate(model);
        qCInfo(lcMetadata) << "UniqueCameraModel:" << model;
        model.remove(QLatin1Char('*'));
    }

    // Order is priority: an explicit unique name beats the translated model, and the bare name
    // beats the one with the make.
    QList<QString> candidates;
    if (!uniqueCameraModel.isEmpty()) {
        candidates << QStringLiteral("%1.gz").arg(uniqueCameraModel)
                   << QStringLiteral("%1 %2.gz").arg(make, uniqueCameraModel);
    }
    candidates << QStringLiteral("%1.gz").arg(model) << QStringLiteral("%1 %2.gz").arg(make, model);
    qCInfo(lcMetadata) << "Checking profile paths:" << candidates;

    const QMap<QString, QString> profiles = collectionProfiles();
    for (const QString &candidate : std::as_const(candidates)) {
        const QString listed = profiles.value(normalised(candidate));
        // completeBaseName drops just the last suffix, so dots within a profile name survive.
        if (!listed.isEmpty())
            return QFileInfo(listed).completeBaseName();
    }

    qCWarning(lcMetadata) << "No camera profile found: Make -" << make << "Model -" << model << "Unique -" << uniqueCameraModel;
    return QString();
}

// If two file names normalise alike, the later one replaces the earlier.
QMap<QString, QString> UniqueCameraModel::createProfileMap(const QList<QString> &fileNames)
{
    QMap<QString, QString> profiles;
    for (const QString &name : fileNames)
        profiles.insert(normalised(name), name);
    return profiles;
}
