/*
 * Lists lens names by model code and then by a number kept as text, so a lookup needs the exact
 * spelling.
 */
#include <metadata/xiaomitranslator.h>

XiaomiTranslator::XiaomiTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

QMap<QString, QMap<QString, QString>> XiaomiTranslator::focalMap() const
{
    return {
        {QStringLiteral("M2101K9AG"), {{QStringLiteral("1.65"), QStringLiteral("Mi 11 Lite Rear Ultrawide Camera")}}},
        {QStringLiteral("2210132G"), {{QStringLiteral("23"), QStringLiteral("13 Pro Rear Wide Camera")}}},
    };
}
