/*
 * Folds the different names under which Panasonic sells a camera into the one its profile uses.
 * The class consists of that table alone and does no rewriting of the model text first, so keys
 * must match what the camera writes, including the "DC-" or "DMC-" prefix.
 */
#include <metadata/panasonictranslator.h>

PanasonicTranslator::PanasonicTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

// Several names can share a target: "DC-TX2", "DC-ZS220D", "DC-TZ200", "DC-TZ202" and "DC-TZ220"
// all give "DC-ZS200". No target is itself a key, so a single lookup gives the final name, and a
// new row should not break that by chaining to another.
QMap<QString, QString> PanasonicTranslator::translationMap() const
{
    // Similar numbers do not imply the same target: "DC-GX850" gives "DC-GF9" but "DC-GX880" gives
    // "DC-GF10". Add each name as its own row instead of inferring it from a neighbour. Row order
    // is irrelevant, as QMap sorts by key.
    return {
        {QStringLiteral("DC-FZ10002"), QStringLiteral("DC-FZ1000M2")},
        {QStringLiteral("DC-FZ82"), QStringLiteral("DC-FZ80")},
        {QStringLiteral("DC-FZ83"), QStringLiteral("DC-FZ80")},
        {QStringLiteral("DC-G110"), QStringLiteral("DC-G100")},
        {QStringLiteral("DC-G90"), QStringLiteral("DC-G99")},
        {QStringLiteral("DC-G91"), QStringLiteral("DC-G99")},
        {QStringLiteral("DC-G95"), QStringLiteral("DC-G99")},
        {QStringLiteral("DC-GX7MK3"), QStringLiteral("DC-GX9")},
        {QStringLiteral("DC-GX800"), QStringLiteral("DC-GF9")},
        {QStringLiteral("DC-GX850"), QStringLiteral("DC-GF9")},
        {QStringLiteral("DC-GX880"), QStringLiteral("DC-GF10")},
        {QStringLiteral("DC-TX2"), QStringLiteral("DC-ZS200")},
        {QStringLiteral("DC-ZS220D"), QStringLiteral("DC-ZS200")},
        {QStringLiteral("DC-TZ200"), QStringLiteral("DC-ZS200")},
        {QStringLiteral("DC-TZ202"), QStringLiteral("DC-ZS200")},
        {QStringLiteral("DC-TZ220"), QStringLiteral("DC-ZS200")},
        {QStringLiteral("DC-ZS80D"), QStringLiteral("DC-ZS80")},
        {QStringLiteral("DC-TZ95"), QStringLiteral("DC-ZS80")},
        {QStringLiteral("DC-TZ96"), QStringLiteral("DC-ZS80")},
        {QStringLiteral("DC-TZ90"), QStringLiteral("DC-ZS70")},
        {QStringLiteral("DC-TZ91"), QStringLiteral("DC-ZS70")},
        {QStringLiteral("DMC-FZ2000"), QStringLiteral("DMC-FZ2500")},
        {QStringLiteral("DMC-FZ330"), QStringLiteral("DMC-FZ300")},
        {QStringLiteral("DMC-FZ38"), QStringLiteral("DMC-FZ35")},
        {QStringLiteral("DMC-FZ45"), QStringLiteral("DMC-FZ40")},
        {QStringLiteral("DMC-FZ72"), QStringLiteral("DMC-FZ70")},
        {QStringLiteral("DMC-G70"), QStringLiteral("DMC-G7")},
        {QStringLiteral("DMC-G80"), QStringLiteral("DMC-G8")},
        {QStringLiteral("DMC-G81"), QStringLiteral("DMC-G8")},
        {QStringLiteral("DMC-G85"), QStringLiteral("DMC-G8")},
        {QStringLiteral("DMC-GM1S"), QStringLiteral("DMC-GM1")},
        {QStringLiteral("DMC-GX7MK2"), QStringLiteral("DMC-GX85")},
        {QStringLiteral("DMC-GX80"), QStringLiteral("DMC-GX85")},
        {QStringLiteral("DMC-LX10"), QStringLiteral("DMC-LX9")},
        {QStringLiteral("DMC-LX15"), QStringLiteral("DMC-LX9")},
        {QStringLiteral("DMC-TX1"), QStringLiteral("DMC-ZS100")},
        {QStringLiteral("DMC-TZ100"), QStringLiteral("DMC-ZS100")},
        {QStringLiteral("DMC-TZ101"), QStringLiteral("DMC-ZS100")},
        {QStringLiteral("DMC-TZ110"), QStringLiteral("DMC-ZS100")},
        {QStringLiteral("DMC-TZ60"), QStringLiteral("DMC-ZS40")},
        {QStringLiteral("DMC-TZ61"), QStringLiteral("DMC-ZS40")},
        {QStringLiteral("DMC-TZ70"), QStringLiteral("DMC-ZS50")},
        {QStringLiteral("DMC-TZ71"), QStringLiteral("DMC-ZS50")},
        {QStringLiteral("DMC-TZ80"), QStringLiteral("DMC-ZS60")},
        {QStringLiteral("DMC-TZ81"), QStringLiteral("DMC-ZS60")},
    };
}
