#pragma once

#include <sensortone/hsvdata.h>
#include <sensortone/rationalvalue.h>
#include <sensortone/sensortone_export.h>
#include <sensortone/tonecurve.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector3D>

// One camera's colour profile as read from a profile file: matrices, illuminants, baseline
// exposures per ISO speed, look table and tone curve. A plain value; copies share their
// containers until changed.
class SENSORTONE_EXPORT CameraProfileData
{
public:
    // An empty, invalid profile with the default tone curve.
    CameraProfileData();
    // Builds a profile from the sections of a profile file: JSON, look table and two unused ones.
    CameraProfileData(QByteArray &json, QByteArray &lookTable, QByteArray &third, QByteArray &fourth);

    bool parseJson(QByteArray &json);
    bool parseLookTable(QByteArray &section);
    // Nine space-separated fixed-point numbers ("1.3458", "-0.051", "0.") as tenths of
    // thousandths; rejected values are left out.
    QList<impl::RationalValue<int>> stringToSRationalArray(QString text);
    bool isValid() const;

    // A hue/saturation-map section: H, S, V, encoding, number of maps (1 or 2), then the maps.
    bool parseHueSatMap(QByteArray &section);
    // The two hue/saturation maps mixed for a D50 white by the illuminants' temperatures.
    HSVData mixHueSatMapData();
    // A tone-curve section of little-endian floats.
    bool parseToneCurve(QByteArray &section);

    bool valid = false;
    QList<impl::RationalValue<int>> colorMatrix1;
    QList<impl::RationalValue<int>> colorMatrix2;
    unsigned int calibrationIlluminant1 = 0;
    unsigned int calibrationIlluminant2 = 0;
    ToneCurve toneCurve;
    QVector3D hueSatMapDims;
    HSVData hueSatMap1;
    HSVData hueSatMap2;
    HSVData hueSatMap;
    QList<impl::RationalValue<int>> forwardMatrix1;
    QList<impl::RationalValue<int>> forwardMatrix2;
    QVector3D lookTableDims;
    HSVData lookTable;
    QMap<QString, double> baselineExposures;
};
