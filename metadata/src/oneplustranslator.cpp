/*
 * Maps OnePlus device codes to camera names, by model alone or by model and focal length.
 */
#include <metadata/oneplustranslator.h>

OnePlusTranslator::OnePlusTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

QMap<QString, QString> OnePlusTranslator::translationMap() const
{
    return {
        {QStringLiteral("IN2021"), QStringLiteral("OnePlus 8 Pro Rear Main Camera")},
        {QStringLiteral("IN2023"), QStringLiteral("OnePlus 8 Pro Rear Main Camera")},
    };
}

// The value omits the make, so the lookup's candidate with the make in front completes it:
// "OnePlus 7T Rear Main Camera.gz".
QMap<QString, QMap<QString, QString>> OnePlusTranslator::focalMap() const
{
    return {
        {QStringLiteral("HD1907"), {{QStringLiteral("4.75"), QStringLiteral("7T Rear Main Camera")}}},
    };
}
