/*
 * Decodes the sections of a profile into matrices, illuminant codes, exposures and tables. The
 * constructor handles the JSON and the look table and clears valid when either fails;
 * hue/saturation maps and tone curves have their own parse calls, which it does not make. Table
 * sections share one path: the header and size are checked first, then the floats are loaded into
 * a local table, and members are replaced after that succeeds. Mixing two maps uses the illuminant
 * codes, so the JSON must be parsed before a section with two maps.
 */
#include <sensortone/cameraprofiledata.h>

#include <sensortone/calibrationilluminant.h>

#include "tablelayout.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace {

// Four 32-bit integers: hue, saturation and value divisions, then the encoding.
constexpr int kLookTableHeader = 16;
// The same four integers followed by the number of maps.
constexpr int kHueSatMapHeader = 20;
constexpr double kReferenceTemperature = 5000.0; // D50

// Checks a table section: its header, encoding 0, and H, S, V (at its start) within range with
// count tables of that size after the header. Gives the entries per table, or 0 after a warning.
std::uint64_t tableEntries(const QByteArray &section, int header, std::uint64_t tables, const char *what,
                           const char *encodingWarning)
{
    // Must come before the int32At calls, which read up to byte 16 of the header.
    if (section.size() < header) {
        qWarning() << what << "section of" << section.size() << "bytes is shorter than its header";
        return 0;
    }
    const qint32 encoding = tablelayout::int32At(section, 12);
    if (encoding != 0) {
        qWarning() << encodingWarning << encoding;
        return 0;
    }
    const qint32 hue = tablelayout::int32At(section, 0);
    const qint32 sat = tablelayout::int32At(section, 4);
    const qint32 val = tablelayout::int32At(section, 8);
    const std::uint64_t entries = tablelayout::entryCount(hue, sat, val);
    if (entries == 0) {
        qWarning() << what << "divisions out of range:" << hue << sat << val;
        return 0;
    }
    if (!tablelayout::holds(section, header, tables, entries)) {
        qWarning() << what << "section of" << section.size() << "bytes is shorter than its" << hue << "x" << sat
                   << "x" << val << "entries";
        return 0;
    }
    return entries;
}

bool loadTable(HSVData &table, const QByteArray &section, qsizetype offset, std::uint64_t entries,
               const QVector3D &dims)
{
    // An entry is three floats (hue shift, saturation scale, value scale), 12 bytes in all.
    const std::vector<float> values = tablelayout::floatsAt(section, offset, entries * 3);
    return table.load(dims, values.data(), static_cast<unsigned int>(values.size()));
}

QVector3D dimsOf(const QByteArray &section)
{
    return QVector3D(tablelayout::int32At(section, 0), tablelayout::int32At(section, 4),
                     tablelayout::int32At(section, 8));
}

} // namespace

CameraProfileData::CameraProfileData() = default;

CameraProfileData::CameraProfileData(QByteArray &json, QByteArray &lookTable, QByteArray &third, QByteArray &fourth)
    : valid(true)
{
    Q_UNUSED(third)
    Q_UNUSED(fourth)
    if (!parseJson(json)) {
        // The look table is still parsed after a JSON failure, so both problems get logged. An
        // empty look-table section is accepted and leaves the profile valid.
        qWarning() << "Could not parse JSON profile data";
        valid = false;
    }
    if (!lookTable.isEmpty() && !parseLookTable(lookTable)) {
        qWarning() << "Could not parse LookTable profile data";
        valid = false;
    }
}

bool CameraProfileData::parseJson(QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isNull()) {
        qWarning() << "Could not parse camera profile JSON data";
        return false;
    }
    const QJsonObject object = document.object();
    // A missing or non-string matrix gives an empty text, which the parser turns into an empty
    // list with a warning; it does not fail the profile.
    colorMatrix1 = stringToSRationalArray(object.value(QLatin1String("ColorMatrix1")).toString());
    colorMatrix2 = stringToSRationalArray(object.value(QLatin1String("ColorMatrix2")).toString());
    forwardMatrix1 = stringToSRationalArray(object.value(QLatin1String("ForwardMatrix1")).toString());
    forwardMatrix2 = stringToSRationalArray(object.value(QLatin1String("ForwardMatrix2")).toString());
    calibrationIlluminant1 = static_cast<unsigned int>(object.value(QLatin1String("CalibrationIlluminant1")).toInt());
    calibrationIlluminant2 = static_cast<unsigned int>(object.value(QLatin1String("CalibrationIlluminant2")).toInt());
    if (object.contains(QLatin1String("BaselineExposure"))) {
        const QJsonObject exposures = object.value(QLatin1String("BaselineExposure")).toObject();
        // Entries that are not numbers are stored as an exposure of 0.
        for (auto it = exposures.begin(); it != exposures.end(); ++it)
            baselineExposures.insert(it.key(), it.value().toDouble(0.0));
    }
    return true;
}

bool CameraProfileData::parseLookTable(QByteArray &section)
{
    const std::uint64_t entries =
        tableEntries(section, kLookTableHeader, 1, "LookTable", "Unhandled LookTable encoding:");
    if (entries == 0)
        return false;
    const QVector3D dims = dimsOf(section);
    // Filled locally, so a refused table leaves the current look table and its divisions as they
    // were.
    HSVData table;
    if (!loadTable(table, section, kLookTableHeader, entries, dims))
        return false;
    lookTableDims = dims;
    lookTable = std::move(table);
    return true;
}

QList<impl::RationalValue<int>> CameraProfileData::stringToSRationalArray(QString text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != 9) {
        qWarning() << "String to rational expected 9 values but got" << parts.size();
        return {};
    }
    QList<impl::RationalValue<int>> values;
    for (const QString &part : parts) {
        const qsizetype point = part.indexOf(QLatin1Char('.'));
        const int integerPart = point < 0 ? 0 : part.left(point).toInt();
        // The fixed width below assumes one digit before the point: "12.5" would become 12500,
        // that is 1.25. A rejected part is skipped, so the list can end up shorter than nine.
        if (point < 0 || integerPart >= 10 || integerPart <= -10) {
            qWarning() << "Invalid rational value:" << part;
            continue;
        }
        QString digits = part;
        digits.remove(QLatin1Char('.'));
        // Dropping the point and padding or cutting to five digits scales by 10000. "1.3458"
        // becomes 13458; "-0.051" becomes "-0051", is padded to "-00510" and gives -510. The sign
        // takes the sixth place, and decimals past the fourth are cut, not rounded.
        const int width = digits.startsWith(QLatin1Char('-')) ? 6 : 5;
        digits = digits.leftJustified(width, QLatin1Char('0'), true);
        values.append({digits.toInt(), 10000});
    }
    return values;
}

bool CameraProfileData::isValid() const
{
    return valid;
}

bool CameraProfileData::parseHueSatMap(QByteArray &section)
{
    // The size is tested first so that the map count at byte 16 exists. Any count other than 2 is
    // read as one map.
    const bool twoMaps = section.size() >= kHueSatMapHeader && tablelayout::int32At(section, 16) == 2;
    const std::uint64_t entries = tableEntries(section, kHueSatMapHeader, twoMaps ? 2 : 1, "HueSatMap",
                                               "Unhandled HueSatMap table encoding:");
    if (entries == 0)
        return false;
    const QVector3D dims = dimsOf(section);
    HSVData first;
    HSVData second;
    // The second map starts right after the first, at 12 bytes per entry: with 2700 entries that
    // is 20 + 32400 = byte 32420. Both are loaded before a member changes, so a bad second map
    // discards the first as well.
    if (!loadTable(first, section, kHueSatMapHeader, entries, dims)
        || (twoMaps && !loadTable(second, section, kHueSatMapHeader + qsizetype(entries) * 12, entries, dims)))
        return false;
    hueSatMapDims = dims;
    hueSatMap1 = std::move(first);
    if (twoMaps) {
        hueSatMap2 = std::move(second);
        hueSatMap = mixHueSatMapData();
    }
    return true;
}

HSVData CameraProfileData::mixHueSatMapData()
{
    if (hueSatMap2.isEmpty())
        return hueSatMap1;
    const CalibrationIlluminant c1(calibrationIlluminant1);
    const CalibrationIlluminant c2(calibrationIlluminant2);
    if (c1.toInt() == 2) // Fluorescent
        return hueSatMap2;
    if (c1.toInt() == 1) // Daylight
        return hueSatMap1;
    const double t1 = c1.toTemperature();
    const double t2 = c2.toTemperature();
    // A source without a temperature gives 0, which would break the reciprocals below, so the
    // first map is used unmixed.
    if (t1 <= 0.0 || t2 <= 0.0 || c1.toInt() == c2.toInt())
        return hueSatMap1;

    const bool firstIsLow = t1 <= t2;
    const double lowTemperature = firstIsLow ? t1 : t2;
    const double highTemperature = firstIsLow ? t2 : t1;
    const HSVData &lowMap = firstIsLow ? hueSatMap1 : hueSatMap2;
    const HSVData &highMap = firstIsLow ? hueSatMap2 : hueSatMap1;
    // With D50 outside the range of the two temperatures the nearer map is used as it is: 5500 and
    // 6500 give the 5500 map. Past both checks low < 5000 < high, which keeps the divisor below
    // above zero.
    if (lowTemperature >= kReferenceTemperature)
        return lowMap;
    if (kReferenceTemperature >= highTemperature)
        return highMap;
    // The weight of the low map is linear in reciprocal temperature. For 2850 and 6500 it is
    // (0.0002 - 0.0001538) / (0.0003509 - 0.0001538), about 0.23, so the 6500 map contributes
    // about 0.77.
    const double g = (1.0 / kReferenceTemperature - 1.0 / highTemperature)
        / (1.0 / lowTemperature - 1.0 / highTemperature);
    if (g >= 1.0)
        return lowMap;
    if (g <= 0.0)
        return highMap;
    return HSVData(lowMap, highMap, g);
}

bool CameraProfileData::parseToneCurve(QByteArray &section)
{
    // Whole floats are counted; up to three trailing bytes are ignored.
    const std::size_t count = std::size_t(section.size()) / 4;
    const std::vector<float> points = tablelayout::floatsAt(section, 0, count);
    toneCurve.load(points.data(), static_cast<unsigned int>(count));
    // Points that the curve refuses do not fail the section, as the curve then falls back to its
    // default.
    return true;
}
