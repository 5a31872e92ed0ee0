/*
 * Chooses the translator that fits a photo's camera make by looking for known maker names inside
 * the make text. The tests run from top to bottom and the first hit wins, so their order matters
 * where one maker's name contains another's. make is both input and output: several branches
 * replace it with a short canonical spelling, which UniqueCameraModel::get then puts in front of
 * the model when it builds profile file names.
 */
#include <metadata/cameramodeltranslatorfactory.h>

#include <metadata/canontranslator.h>
#include <metadata/fujifilmtranslator.h>
#include <metadata/googletranslator.h>
#include <metadata/hasselbladtranslator.h>
#include <metadata/huaweitranslator.h>
#include <metadata/konicaminoltatranslator.h>
#include <metadata/leicatranslator.h>
#include <metadata/nikontranslator.h>
#include <metadata/olympustranslator.h>
#include <metadata/oneplustranslator.h>
#include <metadata/panasonictranslator.h>
#include <metadata/pentaxtranslator.h>
#include <metadata/phaseonetranslator.h>
#include <metadata/samsungtranslator.h>
#include <metadata/sonytranslator.h>
#include <metadata/xiaomitranslator.h>

namespace {

// A substring test that ignores case, so "NIKON CORPORATION" matches "Nikon" although the make
// carries extra words.
bool mentions(const QString &make, const char *maker)
{
    return make.indexOf(QLatin1String(maker), 0, Qt::CaseInsensitive) != -1;
}

} // namespace

// Branches that leave make alone rely on the later profile lookup ignoring case and spaces: "SONY"
// and "Sony" give the same key there.
std::shared_ptr<CameraModelTranslator> CameraModelTranslatorFactory::get(QString &make, const VMetadata &metadata)
{
    if (mentions(make, "Canon"))
        return std::make_shared<CanonTranslator>(metadata);
    if (mentions(make, "Fujifilm"))
        return std::make_shared<FujifilmTranslator>(metadata);
    if (mentions(make, "Google"))
        return std::make_shared<GoogleTranslator>(metadata);
    if (mentions(make, "Hasselblad"))
        return std::make_shared<HasselbladTranslator>(metadata);
    if (mentions(make, "Huawei"))
        return std::make_shared<HuaweiTranslator>(metadata);
    // Has to come before the plain "Minolta" test, which would also match "Konica Minolta" and
    // shorten the make to "Minolta".
    if (mentions(make, "Konica Minolta")) {
        make = QStringLiteral("Konica Minolta");
        return std::make_shared<KonicaMinoltaTranslator>(metadata);
    }
    if (mentions(make, "Minolta")) {
        make = QStringLiteral("Minolta");
        return std::make_shared<KonicaMinoltaTranslator>(metadata);
    }
    if (mentions(make, "Leica")) {
        make = QStringLiteral("Leica");
        return std::make_shared<LeicaTranslator>(metadata);
    }
    if (mentions(make, "Nikon")) {
        make = QStringLiteral("Nikon");
        return std::make_shared<NikonTranslator>(metadata);
    }
    if (mentions(make, "Olympus")) {
        make = QStringLiteral("Olympus");
        return std::make_shared<OlympusTranslator>(metadata);
    }
    if (mentions(make, "OnePlus"))
        return std::make_shared<OnePlusTranslator>(metadata);
    if (mentions(make, "Panasonic"))
        return std::make_shared<PanasonicTranslator>(metadata);
    // Two makes share one translator and one canonical make, so "RICOH IMAGING COMPANY, LTD." also
    // becomes "Pentax".
    if (mentions(make, "Pentax") || mentions(make, "Ricoh Imaging")) {
        make = QStringLiteral("Pentax");
        return std::make_shared<PentaxTranslator>(metadata);
    }
    if (mentions(make, "Phase One")) {
        make = QStringLiteral("Phase One");
        return std::make_shared<PhaseOneTranslator>(metadata);
    }
    if (mentions(make, "Samsung"))
        return std::make_shared<SamsungTranslator>(metadata);
    if (mentions(make, "Sony"))
        return std::make_shared<SonyTranslator>(metadata);
    if (mentions(make, "Xiaomi"))
        return std::make_shared<XiaomiTranslator>(metadata);
    // An unknown or empty make ends here with make unchanged; the caller must check for null and
    // then keeps the model as it was.
    return nullptr;
}
