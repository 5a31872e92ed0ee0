/*
 * Turns the various market names of Canon cameras into one name per body, so that a Kiss or Rebel
 * variant leads to the same profile as the name chosen for that body. translate strips the make
 * from the model and hands the rest to mapTranslation, while translationMap supplies the name
 * pairs. The result goes into the file names that UniqueCameraModel::get tries, so a value here
 * must spell the model as the profile does, apart from case and spaces.
 */
#include <metadata/canontranslator.h>

CanonTranslator::CanonTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

// The prefix has to go before the lookup, because the keys are written without it: "Canon EOS 300D
// DIGITAL" becomes "EOS 300D DIGITAL", whose entry is "EOS 300D". The trailing space in the
// removed text keeps the remaining name from starting with a blank, and a model without the prefix
// passes through this step unchanged.
QString CanonTranslator::translate(QString model)
{
    // Canon writes its make into the model ("Canon EOS 100D"); the tables carry none.
    model.remove(QStringLiteral("Canon "), Qt::CaseSensitive);
    // model is a by-value copy, so the caller's string keeps its prefix.
    return mapTranslation(model);
}

// Keys are the names a camera may report, values the name used for the profile. Several keys may
// share a value, as "EOS Rebel T7", "EOS Kiss X90" and "EOS 2000D" all give "EOS 1500D". No value
// is also a key, so one lookup yields the final name; keep that true when adding rows, or the
// result would depend on how often the table is applied.
QMap<QString, QString> CanonTranslator::translationMap() const
{
    // QMap orders its entries by key, so the order of these rows carries no meaning, and a
    // repeated key would keep just its last value. Keys differ by case and by their last letters:
    // "EOS Rebel T3" is the EOS 1100D but "EOS Rebel T3i" the EOS 600D, so copy reported names
    // exactly.
    return {
        {QStringLiteral("Digital IXUS v"), QStringLiteral("PowerShot S110")},
        {QStringLiteral("IXY Digital 200"), QStringLiteral("PowerShot S110")},
        {QStringLiteral("EOS Kiss M"), QStringLiteral("EOS M50")},
        {QStringLiteral("PowerShot S100V"), QStringLiteral("PowerShot S100")},
        {QStringLiteral("Digital IXUS"), QStringLiteral("PowerShot S100")},
        {QStringLiteral("IXY Digital"), QStringLiteral("PowerShot S100")},
        {QStringLiteral("EOS Digital Rebel"), QStringLiteral("EOS 300D")},
        {QStringLiteral("EOS Kiss Digital"), QStringLiteral("EOS 300D")},
        {QStringLiteral("EOS 300D DIGITAL"), QStringLiteral("EOS 300D")},
        {QStringLiteral("EOS Kiss X2"), QStringLiteral("EOS 450D")},
        {QStringLiteral("EOS DIGITAL REBEL XSi"), QStringLiteral("EOS 450D")},
        {QStringLiteral("EOS Kiss Digital N"), QStringLiteral("EOS 350D")},
        {QStringLiteral("EOS 350D DIGITAL"), QStringLiteral("EOS 350D")},
        {QStringLiteral("EOS DIGITAL REBEL XT"), QStringLiteral("EOS 350D")},
        {QStringLiteral("EOS Digital Rebel XTi"), QStringLiteral("EOS 400D")},
        {QStringLiteral("EOS Kiss Digital X"), QStringLiteral("EOS 400D")},
        {QStringLiteral("EOS 400D DIGITAL"), QStringLiteral("EOS 400D")},
        {QStringLiteral("EOS Rebel T1i"), QStringLiteral("EOS 500D")},
        {QStringLiteral("EOS Kiss X3"), QStringLiteral("EOS 500D")},
        {QStringLiteral("EOS Rebel XS"), QStringLiteral("EOS 1000D")},
        {QStringLiteral("EOS Kiss F"), QStringLiteral("EOS 1000D")},
        {QStringLiteral("EOS DIGITAL REBEL XS"), QStringLiteral("EOS 1000D")},
        {QStringLiteral("EOS Rebel T2i"), QStringLiteral("EOS 550D")},
        {QStringLiteral("EOS Kiss X4"), QStringLiteral("EOS 550D")},
        {QStringLiteral("EOS Rebel T3i"), QStringLiteral("EOS 600D")},
        {QStringLiteral("EOS Kiss X5"), QStringLiteral("EOS 600D")},
        {QStringLiteral("EOS Rebel T3"), QStringLiteral("EOS 1100D")},
        {QStringLiteral("EOS Kiss X50"), QStringLiteral("EOS 1100D")},
        {QStringLiteral("EOS Rebel T4i"), QStringLiteral("EOS 650D")},
        {QStringLiteral("EOS Kiss X6i"), QStringLiteral("EOS 650D")},
        {QStringLiteral("EOS Rebel T5i"), QStringLiteral("EOS 700D")},
        {QStringLiteral("EOS Kiss X7i"), QStringLiteral("EOS 700D")},
        {QStringLiteral("EOS Rebel T5"), QStringLiteral("EOS 1200D")},
        {QStringLiteral("EOS Kiss X70"), QStringLiteral("EOS 1200D")},
        {QStringLiteral("EOS Rebel SL1"), QStringLiteral("EOS 100D")},
        {QStringLiteral("EOS Kiss X7"), QStringLiteral("EOS 100D")},
        {QStringLiteral("EOS Rebel T6s"), QStringLiteral("EOS 760D")},
        {QStringLiteral("EOS 8000D"), QStringLiteral("EOS 760D")},
        {QStringLiteral("EOS 9000D"), QStringLiteral("EOS 77D")},
        {QStringLiteral("EOS Rebel T6i"), QStringLiteral("EOS 750D")},
        {QStringLiteral("EOS Kiss X8i"), QStringLiteral("EOS 750D")},
        {QStringLiteral("EOS Rebel T6"), QStringLiteral("EOS 1300D")},
        {QStringLiteral("EOS Kiss X80"), QStringLiteral("EOS 1300D")},
        {QStringLiteral("EOS Rebel T7i"), QStringLiteral("EOS 800D")},
        {QStringLiteral("EOS Kiss X9i"), QStringLiteral("EOS 800D")},
        {QStringLiteral("EOS Rebel SL2"), QStringLiteral("EOS 200D")},
        {QStringLiteral("EOS Kiss X9"), QStringLiteral("EOS 200D")},
        {QStringLiteral("EOS Rebel T100"), QStringLiteral("EOS 3000D")},
        {QStringLiteral("EOS 4000D"), QStringLiteral("EOS 3000D")},
        {QStringLiteral("EOS Rebel T7"), QStringLiteral("EOS 1500D")},
        {QStringLiteral("EOS Kiss X90"), QStringLiteral("EOS 1500D")},
        {QStringLiteral("EOS 2000D"), QStringLiteral("EOS 1500D")},
        {QStringLiteral("EOS Rebel T8i"), QStringLiteral("EOS 850D")},
        {QStringLiteral("EOS Kiss X10i"), QStringLiteral("EOS 850D")},
        {QStringLiteral("EOS Rebel SL3"), QStringLiteral("EOS 250D")},
        {QStringLiteral("EOS Kiss X10"), QStringLiteral("EOS 250D")},
        {QStringLiteral("EOS 200D II"), QStringLiteral("EOS 250D")},
        {QStringLiteral("EOS M50m2"), QStringLiteral("EOS M50 Mark II")},
        {QStringLiteral("EOS Kiss M2"), QStringLiteral("EOS M50 Mark II")},
        {QStringLiteral("EOS R6m2"), QStringLiteral("EOS R6 Mark II")},
        {QStringLiteral("EOS D2000C"), QStringLiteral("EOS D2000")},
    };
}
