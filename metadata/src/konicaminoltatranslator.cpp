/*
 * Maps DYNAX names to their Maxxum equivalents, for both makes the factory sends here, "Konica
 * Minolta" and "Minolta".
 */
#include <metadata/konicaminoltatranslator.h>

KonicaMinoltaTranslator::KonicaMinoltaTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

QMap<QString, QString> KonicaMinoltaTranslator::translationMap() const
{
    return {
        {QStringLiteral("DYNAX 5D"), QStringLiteral("Maxxum 5D")},
        {QStringLiteral("DYNAX 7D"), QStringLiteral("Maxxum 7D")},
    };
}
