/*
 * Finds the profile name for Sony cameras and Xperia phones. translate prefers the numeric model
 * identifier from the maker notes, resolved by modelIdToString in a sorted table, and falls back
 * to the given model. Phones whose lens cannot be told by focal length alone are settled in
 * translate itself; the rest goes to mapTranslation, with translationMap and focalMap supplying
 * the names. Unknown identifiers are logged but do not stop the translation.
 */
#include <metadata/sonytranslator.h>
#include "metadatalog.h"

#include <metadata/vmetadata.h>

#include <QDebug>

#include <algorithm>
#include <iterator>

namespace {

// One row of the identifier table. The rows must stay in ascending order of id, since
// modelIdToString searches them by bisection; a row out of place could make itself or others
// impossible to find.
struct SonyModel
{
    int id;
    const char *name;
};

// Maker-note model identifiers, sorted by identifier.
const SonyModel kSonyModels[] = {
    {2, "DSC-R1"}, {256, "DSLR-A100"}, {257, "DSLR-A900"}, {258, "DSLR-A700"}, {259, "DSLR-A200"},
    {260, "DSLR-A350"}, {261, "DSLR-A300"}, {262, "DSLR-A900 (APS-C mode)"}, {263, "DSLR-A390"},
    {264, "DSLR-A330"}, {265, "DSLR-A230"}, {266, "DSLR-A290"}, {269, "DSLR-A850"}, {270, "DSLR-A850"},
    {273, "DSLR-A550"}, {274, "DSLR-A500"}, {275, "DSLR-A450"}, {278, "NEX-5"}, {279, "NEX-3"},
    {280, "SLT-A33"}, {281, "SLT-A55V"}, {282, "DSLR-A560"}, {283, "DSLR-A580"}, {284, "NEX-C3"},
    {285, "SLT-A35"}, {286, "SLT-A65"}, {287, "SLT-A77"}, {288, "NEX-5N"}, {289, "NEX-7"},
    {290, "NEX-VG20E"}, {291, "SLT-A37"}, {292, "SLT-A57"}, {293, "NEX-F3"}, {294, "SLT-A99V"},
    {295, "NEX-6"}, {296, "NEX-5R"}, {297, "DSC-RX100"}, {298, "DSC-RX1"}, {299, "NEX-VG900"},
    {300, "NEX-VG30E"}, {302, "ILCE-3000"}, {303, "SLT-A58"}, {305, "NEX-3N"}, {306, "ILCE-7"},
    {307, "NEX-5T"}, {308, "DSC-RX100M2"}, {309, "DSC-RX10"}, {310, "DSC-RX1R"}, {311, "ILCE-7R"},
    {312, "ILCE-6000"}, {313, "ILCE-5000"}, {317, "DSC-RX100M3"}, {318, "ILCE-7S"}, {319, "ILCA-77M2"},
    {339, "ILCE-5100"}, {340, "ILCE-7M2"}, {341, "DSC-RX100M4"}, {342, "DSC-RX10M2"}, {344, "DSC-RX1RM2"},
    {346, "ILCE-QX1"}, {347, "ILCE-7RM2"}, {350, "ILCE-7SM2"}, {353, "ILCA-68"}, {354, "ILCA-99M2"},
    {355, "DSC-RX10M3"}, {356, "DSC-RX100M5"}, {357, "ILCE-6300"}, {358, "ILCE-9"}, {360, "ILCE-6500"},
    {362, "ILCE-7RM3"}, {363, "ILCE-7M3"}, {364, "DSC-RX0"}, {365, "DSC-RX10M4"}, {366, "DSC-RX100M6"},
    {367, "DSC-HX99"}, {369, "DSC-RX100M5A"}, {371, "ILCE-6400"}, {372, "DSC-RX0M2"}, {373, "DSC-HX95"},
    {374, "DSC-RX100M7"}, {375, "ILCE-7RM4"}, {376, "ILCE-9M2"}, {378, "ILCE-6600"}, {379, "ILCE-6100"},
    {380, "ZV-1"}, {381, "ILCE-7C"}, {382, "ZV-E10"}, {383, "ILCE-7SM3"}, {384, "ILCE-1"},
    {385, "ILME-FX3"}, {386, "ILCE-7RM3A"}, {387, "ILCE-7RM4A"}, {388, "ILCE-7M4"}, {389, "ZV-1F"},
    {390, "ILCE-7RM5"}, {391, "ILME-FX30"},
};

} // namespace

SonyTranslator::SonyTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

// Example: identifier 380 gives "ZV-1" whatever the model text says, and the entry for that name
// in translationMap is "DCZV1B".
QString SonyTranslator::translate(QString model)
{
    QString working = model;
    if (m_metadata.hasKey(QStringLiteral("MakerNotes:SonyModelID"))) {
        const QString named = modelIdToString(m_metadata.getKey(QStringLiteral("MakerNotes:SonyModelID")).toInt());
        // An identifier missing from the table gives an empty string, and the model text is kept.
        // A value that is not a number reads as 0, which is not in the table either.
        if (!named.isEmpty())
            working = named;
    }

    // Both values are compared as text below, so the spelling counts: "2.0" matches, "2" would
    // not.
    const QString aperture = m_metadata.getKey(QStringLiteral("Composite:Aperture")).toString();
    const QString focal = m_metadata.getKey(QStringLiteral("Composite:FocalLength35efl")).toString();

    // Xperia PRO-I: the module follows from focal length and aperture.
    if (working == QLatin1String("XQ-BE42") || working == QLatin1String("XQ-BE52")
        || working == QLatin1String("XQ-BE72")) {
        // Focal length 6.64 belongs to two modules, which only the aperture separates: 2.0 or 4.0
        // means wide, 2.2 ultrawide. focalMap has one name per focal length and could not express
        // this.
        if (focal == QLatin1String("6.64")) {
            if (aperture == QLatin1String("2.0") || aperture == QLatin1String("4.0"))
                return QStringLiteral("Sony Xperia PRO-I Wide Camera");
            if (aperture == QLatin1String("2.2"))
                return QStringLiteral("Sony Xperia PRO-I Ultrawide Camera");
        } else if (focal == QLatin1String("6.96")) {
            // No aperture check is needed, as 6.96 occurs for the telephoto module alone.
            return QStringLiteral("Sony Xperia PRO-I Telephoto Camera");
        }
    }
    // Also reached by the three phone codes above when focal length or aperture matches none of
    // the cases.
    return mapTranslation(working);
}

// Returns the model name for an identifier, or an empty string after logging the number, so that a
// new camera shows up in the log.
QString SonyTranslator::modelIdToString(int id) const
{
    // lower_bound yields the first row whose id is not less than the key, which may be a different
    // camera or the end of the table.
    const auto found = std::lower_bound(std::begin(kSonyModels), std::end(kSonyModels), id,
                                        [](const SonyModel &model, int key) { return model.id < key; });
    // Both checks are needed: 301 lands on the row for 302 and fails the comparison, while 392
    // runs past the last row, 391, and must not be dereferenced.
    if (found != std::end(kSonyModels) && found->id == id)
        return QString::fromLatin1(found->name);
    qCCritical(lcMetadata) << "Sony Model ID not in list:" << id;
    return QString();
}

// Applies to the name after the identifier lookup, so the key is the form used in kSonyModels.
QMap<QString, QString> SonyTranslator::translationMap() const
{
    return {
        {QStringLiteral("ZV-1"), QStringLiteral("DCZV1B")},
    };
}

// Names the lens of an Xperia phone by model code and focal length. The values include "Sony", so
// they fit the profile candidate without a make in front.
QMap<QString, QMap<QString, QString>> SonyTranslator::focalMap() const
{
    const QMap<QString, QString> xperia1II = {
        {QStringLiteral("2.67"), QStringLiteral("Sony Xperia 1 II Ultra wide-angle Camera")},
        {QStringLiteral("5.11"), QStringLiteral("Sony Xperia 1 II Wide-angle Camera")},
    };
    const QMap<QString, QString> xperia1III = {
        {QStringLiteral("5.11"), QStringLiteral("Sony Xperia 1 III Wide-angle Camera")},
        {QStringLiteral("10.22"), QStringLiteral("Sony Xperia 1 III Telephoto Camera")},
        {QStringLiteral("14.5"), QStringLiteral("Sony Xperia 1 III Super Telephoto Camera")},
    };
    // Equal focal lengths carry other names here than on the 1 III: "10.22" is the zoom camera,
    // there the telephoto camera, so the maps cannot be merged.
    const QMap<QString, QString> xperia1IV = {
        {QStringLiteral("2.67"), QStringLiteral("Sony Xperia 1 IV Ultrawide Camera")},
        {QStringLiteral("5.11"), QStringLiteral("Sony Xperia 1 IV Wide Camera")},
        {QStringLiteral("10.22"), QStringLiteral("Sony Xperia 1 IV Zoom Camera")},
    };
    const QMap<QString, QString> xperia5II = {
        {QStringLiteral("5.11"), QStringLiteral("Sony Xperia 5 II Wide-angle Camera")},
        {QStringLiteral("6.95"), QStringLiteral("Sony Xperia 5 II Telephoto Camera")},
    };
    const QMap<QString, QString> xperia5III = {
        {QStringLiteral("5.11"), QStringLiteral("Sony Xperia 5 III Wide-angle Camera")},
    };
    // Codes of the same phone share one map; a new regional code needs just a row here.
    return {
        {QStringLiteral("XQ-AT51"), xperia1II},
        {QStringLiteral("XQ-BC52"), xperia1III},
        {QStringLiteral("XQ-BC62"), xperia1III},
        {QStringLiteral("XQ-BC72"), xperia1III},
        {QStringLiteral("SO-51C"), xperia1IV},
        {QStringLiteral("XQ-CT54"), xperia1IV},
        {QStringLiteral("XQ-CT72"), xperia1IV},
        {QStringLiteral("XQ-AS52"), xperia5II},
        {QStringLiteral("XQ-BQ52"), xperia5III},
    };
}
