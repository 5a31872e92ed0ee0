/*
 * Translates Samsung model codes into phone or camera names, by model alone or by model and focal
 * length. A Galaxy phone is sold under many codes that differ in series letter and suffix, so
 * focalMap defines the lenses of a phone once and mapGalaxyModel spreads them over the generated
 * codes. Codes that do not follow that pattern are entered by hand.
 */
#include <metadata/samsungtranslator.h>

SamsungTranslator::SamsungTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

// These codes are written out whole, suffix included; unlike in focalMap, no regional variants are
// generated, so another variant needs its own row.
QMap<QString, QString> SamsungTranslator::translationMap() const
{
    return {
        {QStringLiteral("NX300M"), QStringLiteral("NX300")},
        {QStringLiteral("SM-G935V"), QStringLiteral("Galaxy S7 Edge")},
        {QStringLiteral("SM-G950F"), QStringLiteral("Galaxy S8")},
        {QStringLiteral("SM-G960U1"), QStringLiteral("Galaxy S9")},
        {QStringLiteral("SM-G965W"), QStringLiteral("Galaxy S9+")},
        {QStringLiteral("SM-N960F"), QStringLiteral("Galaxy Note 9")},
    };
}

// Builds the table in two steps: fixed keys first, then the generated ones merged in. Focal
// lengths are text and mean something only within one phone: "7" is the main camera of the S20
// Ultra but the telephoto camera of the S22+.
QMap<QString, QMap<QString, QString>> SamsungTranslator::focalMap() const
{
    // Used for two codes below, "SM-N9860" and "SM-N986B", which start with "SM-N" and so lie
    // outside what mapGalaxyModel generates.
    const QMap<QString, QString> note20Ultra = {
        {QStringLiteral("7"), QStringLiteral("Galaxy Note 20 Ultra Rear Main Camera")},
        {QStringLiteral("14.2"), QStringLiteral("Galaxy Note 20 Ultra Rear Telephoto Camera")},
    };
    const QMap<QString, QString> s23Plus = {
        {QStringLiteral("5.4"), QStringLiteral("Galaxy S21+ Rear Wide Camera")},
        {QStringLiteral("7"), QStringLiteral("Galaxy S21+ Rear Telephoto Camera")},
    };
    const QMap<QString, QString> s23Ultra = {
        {QStringLiteral("6.3"), QStringLiteral("Galaxy S23 Ultra Rear Wide Camera")},
        {QStringLiteral("7.9"), QStringLiteral("Galaxy S23 Ultra Rear Telephoto Camera")},
        {QStringLiteral("27.2"), QStringLiteral("Galaxy S23 Ultra Rear Super Telephoto Camera")},
    };
    const QMap<QString, QString> zFold3 = {
        {QStringLiteral("5"), QStringLiteral("Galaxy Z Fold3 Rear Main Camera")},
    };
    const QMap<QString, QString> s20 = {
        {QStringLiteral("5.4"), QStringLiteral("Galaxy S20 Rear Main Camera")},
    };
    const QMap<QString, QString> s20Ultra = {
        {QStringLiteral("7"), QStringLiteral("Galaxy S20 Ultra Rear Main Camera")},
    };
    const QMap<QString, QString> s21 = {
        {QStringLiteral("5.4"), QStringLiteral("Galaxy S21 Rear Main Camera")},
    };
    const QMap<QString, QString> s21Plus = {
        {QStringLiteral("5.4"), QStringLiteral("Galaxy S21+ Rear Main Camera")},
    };
    const QMap<QString, QString> s21Ultra = {
        {QStringLiteral("2.2"), QStringLiteral("Galaxy S21 Ultra Rear Wide Camera")},
        {QStringLiteral("6.7"), QStringLiteral("Galaxy S21 Ultra Rear Main Camera")},
        {QStringLiteral("9"), QStringLiteral("Galaxy S21 Ultra Rear Telephoto Camera")},
        {QStringLiteral("30.6"), QStringLiteral("Galaxy S21 Ultra Rear Super Telephoto Camera")},
    };
    const QMap<QString, QString> s22 = {
        {QStringLiteral("2.2"), QStringLiteral("Galaxy S22 Rear Ultrawide Camera")},
        {QStringLiteral("5.4"), QStringLiteral("Galaxy S22 Rear Wide Camera")},
    };
    const QMap<QString, QString> s22Plus = {
        {QStringLiteral("5.4"), QStringLiteral("Galaxy S22+ Rear Wide Camera")},
        {QStringLiteral("7"), QStringLiteral("Galaxy S22+ Rear Telephoto Camera")},
    };
    const QMap<QString, QString> s22Ultra = {
        {QStringLiteral("2.2"), QStringLiteral("Galaxy S22 Ultra Rear Ultrawide Camera")},
        {QStringLiteral("6.4"), QStringLiteral("Galaxy S22 Ultra Rear Wide Camera")},
        {QStringLiteral("7.9"), QStringLiteral("Galaxy S22 Ultra Rear Telephoto Camera")},
        {QStringLiteral("27.2"), QStringLiteral("Galaxy S22 Ultra Rear Super Telephoto Camera")},
    };

    // Some keys are marketing names rather than codes, such as "Galaxy S23 Ultra"; that phone is
    // also reachable through its generated codes under "918".
    QMap<QString, QMap<QString, QString>> table = {
        {QStringLiteral("SM-N9860"), note20Ultra},
        {QStringLiteral("SM-N986B"), note20Ultra},
        {QStringLiteral("Galaxy S23+"), s23Plus},
        {QStringLiteral("Galaxy S23 Ultra"), s23Ultra},
        {QStringLiteral("SM-F926U1"), zFold3},
    };
    // This insert overload merges a whole map and overwrites keys that already exist. The ten
    // numbers differ, so the calls do not collide: 10 times 18 generated keys plus the 5 above
    // make 185 entries.
    table.insert(mapGalaxyModel(QStringLiteral("981"), s20));
    table.insert(mapGalaxyModel(QStringLiteral("988"), s20Ultra));
    table.insert(mapGalaxyModel(QStringLiteral("991"), s21));
    table.insert(mapGalaxyModel(QStringLiteral("996"), s21Plus));
    table.insert(mapGalaxyModel(QStringLiteral("998"), s21Ultra));
    table.insert(mapGalaxyModel(QStringLiteral("901"), s22));
    table.insert(mapGalaxyModel(QStringLiteral("906"), s22Plus));
    table.insert(mapGalaxyModel(QStringLiteral("908"), s22Ultra));
    table.insert(mapGalaxyModel(QStringLiteral("916"), s23Plus));
    table.insert(mapGalaxyModel(QStringLiteral("918"), s23Ultra));
    return table;
}

// Returns one entry per combination of series letter and suffix, each with the same focal lengths.
// For number "981" the keys run from "SM-SU"-style parts joined as "SM-S981U" to "SM-G981E", 2
// letters times 9 suffixes, 18 in total.
QMap<QString, QMap<QString, QString>> SamsungTranslator::mapGalaxyModel(QString number,
                                                                        QMap<QString, QString> focalLengths) const
{
    const QString prefix = QStringLiteral("SM-");
    // Both letters are generated for each number, so the caller need not know which one a phone
    // uses.
    const QString series[] = {QStringLiteral("S"), QStringLiteral("G")};
    // A suffix added here applies to all the numbers passed in by focalMap.
    const QString suffixes[] = {QStringLiteral("U"), QStringLiteral("U1"), QStringLiteral("B"),
                                QStringLiteral("B/DS"), QStringLiteral("BE"), QStringLiteral("W"),
                                QStringLiteral("N"), QStringLiteral("0"), QStringLiteral("E")};
    QMap<QString, QMap<QString, QString>> models;
    for (const QString &letter : series) {
        // The multi-argument arg fills the four places in one pass, so inserted text is not
        // scanned for further markers. The copies of focalLengths share their data until one is
        // changed, which keeps the repetition cheap.
        for (const QString &suffix : suffixes)
            models.insert(QStringLiteral("%1%2%3%4").arg(prefix, letter, number, suffix), focalLengths);
    }
    return models;
}
