/*
 * Maps Hasselblad camera models to the names their profiles go by, which need not resemble the
 * model at all.
 */
#include <metadata/hasselbladtranslator.h>

HasselbladTranslator::HasselbladTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

QMap<QString, QString> HasselbladTranslator::translationMap() const
{
    // "X1D II 50C" and "Hasselblad X1D" share one profile name. "Stellar" maps to a value with its
    // own make, which fits the lookup's candidate without a make in front, "Sony DSC-RX100.gz".
    return {
        {QStringLiteral("Hasselblad A6D"), QStringLiteral("100-17-Coated5")},
        {QStringLiteral("X1D II 50C"), QStringLiteral("50-15-Coated5")},
        {QStringLiteral("Hasselblad X1D"), QStringLiteral("50-15-Coated5")},
        {QStringLiteral("X2D 100C"), QStringLiteral("100-20-Coated6")},
        {QStringLiteral("Stellar"), QStringLiteral("Sony DSC-RX100")},
        {QStringLiteral("Hasselblad H3D"), QStringLiteral("31-Coated")},
        {QStringLiteral("Hasselblad H3DII-39"), QStringLiteral("39-Coated")},
        {QStringLiteral("Hasselblad H4D"), QStringLiteral("50-Coated")},
    };
}
