#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace profilewriter {

// A hue/saturation/value look table: divisions and, per entry in value, hue, saturation order,
// a hue shift in degrees, a saturation scale and a value scale.
struct LookTable
{
    int hueDivisions = 0;
    int satDivisions = 0;
    int valDivisions = 0;
    std::vector<float> entries; // 3 floats per entry

    // A table that changes no colour.
    static LookTable identity(int hue, int sat, int val);
};

// What one camera-profile file says. Matrices are nine decimal numbers separated by single spaces
// ("1.3458 -0.051 ..."), written to the file as given; an empty text leaves the matrix out.
struct ProfileDescription
{
    QString name;
    QStringList aliases; // further names the resource list gives the profile
    QString colorMatrix1;
    QString colorMatrix2;
    QString forwardMatrix1;
    QString forwardMatrix2;
    int calibrationIlluminant1 = 0;
    int calibrationIlluminant2 = 0;
    QMap<QString, double> baselineExposures; // ISO speed as text -> EV
    std::optional<LookTable> lookTable;
};

// A description from its JSON form: "name", "aliases" [name, ...], the matrix keys and illuminant keys of the profile
// format, "BaselineExposure" {iso: ev}, and "LookTable" {"divisions": [h, s, v], "entries": [...]}
// where missing entries mean the identity table. Sets error and returns nothing when malformed.
std::optional<ProfileDescription> descriptionFromJson(const QJsonObject &object, QString *error);
QJsonObject descriptionToJson(const ProfileDescription &description);

// A matrix text from nine values, each with four decimals ("-0.0830").
QString matrixText(const double (&values)[9]);

} // namespace profilewriter
