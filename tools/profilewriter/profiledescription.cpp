/*
 * Converts profile descriptions between JSON and ProfileDescription, and formats matrix values as
 * text. Reading and writing the four matrices both walk one key table, so the two directions stay
 * in step. Reading stops at the first unusable name or look table, leaves a message in error and
 * returns nothing; other fields fall back to empty or zero when their key is missing. Writing
 * omits fields that hold those defaults, so reading the result restores them.
 */
#include "profiledescription.h"

#include <QJsonArray>

#include <cmath>
#include <cstdlib>

namespace profilewriter {

namespace {

// Pairs each JSON key with a pointer to the member that holds its text. Both conversions loop over
// these rows, so a further matrix needs its field and one row here, with no other code.
const struct
{
    const char *key;
    QString ProfileDescription::*field;
} kMatrices[] = {
    {"ColorMatrix1", &ProfileDescription::colorMatrix1},
    {"ColorMatrix2", &ProfileDescription::colorMatrix2},
    {"ForwardMatrix1", &ProfileDescription::forwardMatrix1},
    {"ForwardMatrix2", &ProfileDescription::forwardMatrix2},
};

std::optional<LookTable> lookTableFromJson(const QJsonObject &object, QString *error)
{
    const QJsonArray divisions = object.value(QLatin1String("divisions")).toArray();
    // toArray() gives an empty array for a missing key or a value that is no array, so this one
    // test covers those cases too.
    if (divisions.size() != 3) {
        *error = QStringLiteral("LookTable needs \"divisions\": [hue, saturation, value]");
        return std::nullopt;
    }
    const int hue = divisions.at(0).toInt();
    const int sat = divisions.at(1).toInt();
    const int val = divisions.at(2).toInt();
    // The test is for the key, not for content: an "entries" that is present but empty gives a
    // table without entries, not the identity.
    if (!object.contains(QLatin1String("entries")))
        return LookTable::identity(hue, sat, val);
    LookTable table{hue, sat, val, {}};
    for (const QJsonValue &v : object.value(QLatin1String("entries")).toArray())
        table.entries.push_back(static_cast<float>(v.toDouble()));
    return table;
}

} // namespace

LookTable LookTable::identity(int hue, int sat, int val)
{
    LookTable table{hue, sat, val, {}};
    // The cast widens the product beyond int before multiplying, and a negative product counts as
    // 0, which gives no entries. Divisions 90, 30, 1 make 2700 entries, so 8100 floats are
    // reserved.
    const long long count = std::max(0LL, static_cast<long long>(hue) * sat * val);
    table.entries.reserve(static_cast<std::size_t>(count) * 3);
    for (long long i = 0; i < count; ++i)
        table.entries.insert(table.entries.end(), {0.0f, 1.0f, 1.0f});
    return table;
}

std::optional<ProfileDescription> descriptionFromJson(const QJsonObject &object, QString *error)
{
    ProfileDescription d;
    d.name = object.value(QLatin1String("name")).toString();
    for (const QJsonValue &alias : object.value(QLatin1String("aliases")).toArray())
        d.aliases << alias.toString();
    // The name and the aliases pass one test. A missing name or an alias that is no string reads
    // as empty text and is refused here as well.
    for (const QString &name : QStringList(d.name) + d.aliases) {
        if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
            *error = QStringLiteral("a profile needs a \"name\" and \"aliases\" that can be file names");
            return std::nullopt;
        }
    }
    for (const auto &matrix : kMatrices)
        d.*matrix.field = object.value(QLatin1String(matrix.key)).toString();
    d.calibrationIlluminant1 = object.value(QLatin1String("CalibrationIlluminant1")).toInt();
    d.calibrationIlluminant2 = object.value(QLatin1String("CalibrationIlluminant2")).toInt();
    const QJsonObject exposures = object.value(QLatin1String("BaselineExposure")).toObject();
    for (auto it = exposures.begin(); it != exposures.end(); ++it)
        d.baselineExposures.insert(it.key(), it.value().toDouble());
    // Without the key the optional stays empty. A "LookTable" that is no object reads as an empty
    // one and fails for want of divisions.
    if (object.contains(QLatin1String("LookTable"))) {
        d.lookTable = lookTableFromJson(object.value(QLatin1String("LookTable")).toObject(), error);
        // lookTableFromJson has already set the message whenever it returns nothing, so the
        // profile's name can be put in front of it.
        if (!d.lookTable) {
            *error = d.name + QStringLiteral(": ") + *error;
            return std::nullopt;
        }
    }
    return d;
}

QJsonObject descriptionToJson(const ProfileDescription &d)
{
    QJsonObject object{{QStringLiteral("name"), d.name}};
    if (!d.aliases.isEmpty())
        object.insert(QStringLiteral("aliases"), QJsonArray::fromStringList(d.aliases));
    for (const auto &matrix : kMatrices) {
        if (!(d.*matrix.field).isEmpty())
            object.insert(QLatin1String(matrix.key), d.*matrix.field);
    }
    // 0 means that no illuminant was given, so it is left out and reads back as 0.
    if (d.calibrationIlluminant1)
        object.insert(QStringLiteral("CalibrationIlluminant1"), d.calibrationIlluminant1);
    if (d.calibrationIlluminant2)
        object.insert(QStringLiteral("CalibrationIlluminant2"), d.calibrationIlluminant2);
    if (!d.baselineExposures.isEmpty()) {
        QJsonObject exposures;
        for (auto it = d.baselineExposures.begin(); it != d.baselineExposures.end(); ++it)
            exposures.insert(it.key(), it.value());
        object.insert(QStringLiteral("BaselineExposure"), exposures);
    }
    if (d.lookTable) {
        QJsonArray entries;
        // Widening a float to double is exact, so the cast in lookTableFromJson gets the same
        // number back. Identity tables are written in full too.
        for (float v : d.lookTable->entries)
            entries.append(double(v));
        object.insert(QStringLiteral("LookTable"),
                      QJsonObject{{QStringLiteral("divisions"),
                                   QJsonArray{d.lookTable->hueDivisions, d.lookTable->satDivisions,
                                              d.lookTable->valDivisions}},
                                  {QStringLiteral("entries"), entries}});
    }
    return object;
}

QString matrixText(const double (&values)[9])
{
    QStringList parts;
    for (double v : values) {
        // Rounding to whole ten-thousandths first lets a carry reach the integer part: 0.99996
        // becomes 10000 and prints as "1.0000".
        const long tenThousandths = std::lround(v * 10000.0);
        // The sign is printed apart from the digits because integer division would lose it: -0.083
        // gives -830, and 830 / 10000 is 0 with remainder 830, hence "-0.0830". A value that
        // rounds to 0 gets no minus.
        const long magnitude = std::labs(tenThousandths);
        parts << QStringLiteral("%1%2.%3")
                     .arg(tenThousandths < 0 ? QStringLiteral("-") : QString())
                     .arg(magnitude / 10000)
                     .arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace profilewriter
