/*
 * Names the individual camera of a Pixel phone, since one phone model has several lenses with
 * profiles of their own. focalMap is a two-level table: the phone model selects an inner map, and
 * a focal length in text form selects the camera name in it. This class adds no plain
 * model-to-model table.
 */
#include <metadata/googletranslator.h>

GoogleTranslator::GoogleTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

// The inner keys are strings, so "27" and "27.0" would be different keys; a new row must use the
// exact text the metadata gives.
QMap<QString, QMap<QString, QString>> GoogleTranslator::focalMap() const
{
    // Several focal lengths can lead to one camera: on the Pixel 7, both "24" and "48" give "Pixel
    // 7 Wide Camera". The outer key is still needed, because "24" on the Pixel 7 Pro gives "Pixel
    // 7 Pro Wide Camera".
    return {
        {QStringLiteral("Pixel 3"), {{QStringLiteral("27"), QStringLiteral("Pixel 3 Rear Camera")}}},
        {QStringLiteral("Pixel 4"),
         {{QStringLiteral("21"), QStringLiteral("Pixel 4 Front Camera")},
          {QStringLiteral("27"), QStringLiteral("Pixel 4 Rear Wide Camera")},
          {QStringLiteral("43"), QStringLiteral("Pixel 4 Rear Telephoto Camera")}}},
        {QStringLiteral("Pixel 5"), {{QStringLiteral("27"), QStringLiteral("Pixel 5 Rear Main Camera")}}},
        {QStringLiteral("Pixel 6"),
         {{QStringLiteral("16"), QStringLiteral("Pixel 6 Rear Main Camera")},
          {QStringLiteral("24"), QStringLiteral("Pixel 6 Rear Ultrawide Camera")}}},
        {QStringLiteral("Pixel 6 Pro"),
         {{QStringLiteral("20"), QStringLiteral("Pixel 6 Pro Front Camera")},
          {QStringLiteral("6.81"), QStringLiteral("Pixel 6 Pro Rear Main Camera")},
          {QStringLiteral("24"), QStringLiteral("Pixel 6 Pro Rear Main Camera")},
          {QStringLiteral("16"), QStringLiteral("Pixel 6 Pro Rear Main Camera")},
          {QStringLiteral("104"), QStringLiteral("Pixel 6 Pro Rear Telephoto Camera")},
          {QStringLiteral("19"), QStringLiteral("Pixel 6 Pro Rear Telephoto Camera")}}},
        {QStringLiteral("Pixel 7"),
         {{QStringLiteral("21"), QStringLiteral("Pixel 7 Front Camera")},
          {QStringLiteral("24"), QStringLiteral("Pixel 7 Wide Camera")},
          {QStringLiteral("48"), QStringLiteral("Pixel 7 Wide Camera")}}},
        {QStringLiteral("Pixel 7 Pro"),
         {{QStringLiteral("117"), QStringLiteral("Pixel 7 Pro Telephoto Camera")},
          {QStringLiteral("234"), QStringLiteral("Pixel 7 Pro Telephoto Camera")},
          {QStringLiteral("24"), QStringLiteral("Pixel 7 Pro Wide Camera")},
          {QStringLiteral("48"), QStringLiteral("Pixel 7 Pro Wide Camera")},
          {QStringLiteral("13"), QStringLiteral("Pixel 7 Pro Ultrawide Camera")}}},
    };
}
