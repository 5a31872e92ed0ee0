/*
 * Supplies the Fujifilm model names that differ from the profile names, mostly in spacing or a
 * missing "FinePix".
 */
#include <metadata/fujifilmtranslator.h>

FujifilmTranslator::FujifilmTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

// "FinePix S9600" is a real change of model number, to "FinePix S9100"; the other rows adjust the
// spelling.
QMap<QString, QString> FujifilmTranslator::translationMap() const
{
    return {
        {QStringLiteral("GFX50S II"), QStringLiteral("GFX 50S II")},
        {QStringLiteral("GFX100S"), QStringLiteral("GFX 100S")},
        {QStringLiteral("FinePix S9600"), QStringLiteral("FinePix S9100")},
        {QStringLiteral("FinePixS2Pro"), QStringLiteral("FinePix S2Pro")},
        {QStringLiteral("X10"), QStringLiteral("FinePix X10")},
    };
}
