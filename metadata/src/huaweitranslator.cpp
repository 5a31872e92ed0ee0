/*
 * Translates Huawei device codes into phone names through two tables, one by model alone and one
 * by model and focal length.
 */
#include <metadata/huaweitranslator.h>

HuaweiTranslator::HuaweiTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

QMap<QString, QString> HuaweiTranslator::translationMap() const
{
    return {
        {QStringLiteral("CLT-L09"), QStringLiteral("P20 Pro")},
    };
}

// Focal lengths are text keys inside a model's own map, because the same length recurs: "3.95" is
// the P20 Pro main camera under "CLT-L29" but the Mate 20 Pro under "LYA-L09".
QMap<QString, QMap<QString, QString>> HuaweiTranslator::focalMap() const
{
    return {
        {QStringLiteral("VOG-L29"),
         {{QStringLiteral("2.34"), QStringLiteral("P30 Pro Rear Wide Camera")},
          {QStringLiteral("14.46"), QStringLiteral("P30 Pro Rear Telephoto Camera")}}},
        {QStringLiteral("CLT-L29"), {{QStringLiteral("3.95"), QStringLiteral("P20 Pro Rear Main Camera")}}},
        {QStringLiteral("LYA-L09"),
         {{QStringLiteral("3.95"), QStringLiteral("Mate 20 Pro")},
          {QStringLiteral("2.34"), QStringLiteral("Mate 20 Pro Rear Wide Camera")},
          {QStringLiteral("7.48"), QStringLiteral("Mate 20 Pro Rear Telephoto Camera")}}},
    };
}
