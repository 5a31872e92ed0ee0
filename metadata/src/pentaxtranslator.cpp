/*
 * Closes the gap in two Pentax names; the asterisk stays here, as UniqueCameraModel::get removes
 * it after translation.
 */
#include <metadata/pentaxtranslator.h>

PentaxTranslator::PentaxTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

QMap<QString, QString> PentaxTranslator::translationMap() const
{
    return {
        {QStringLiteral("*ist DL"), QStringLiteral("*istDL")},
        {QStringLiteral("*ist DS"), QStringLiteral("*istDS")},
    };
}
