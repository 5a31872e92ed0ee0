/*
 * Normalises Nikon model names by turning underscores into spaces before the table lookup.
 */
#include <metadata/nikontranslator.h>

NikonTranslator::NikonTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

QString NikonTranslator::translate(QString model)
{
    // "NIKON Z 6_2" becomes "NIKON Z 6 2"; keys in translationMap must therefore contain no
    // underscores.
    model.replace(QLatin1Char('_'), QLatin1Char(' '));
    return mapTranslation(model);
}

QMap<QString, QString> NikonTranslator::translationMap() const
{
    return {
        {QStringLiteral("E5400"), QStringLiteral("Coolpix 5400")},
        {QStringLiteral("E5700"), QStringLiteral("Coolpix 5700")},
        {QStringLiteral("E8800"), QStringLiteral("Coolpix 8800")},
    };
}
