#pragma once

#include <sensortone/hsv.h>
#include <sensortone/sensortone_export.h>

#include <QList>
#include <QVector3D>

// A hue/saturation/value table (a profile's look table or hue/saturation map): per entry a hue
// shift in degrees, a saturation scale and a value scale. Entry (v, h, s) is number
// v * valStep + h * hueStep + s.
class SENSORTONE_EXPORT HSVData
{
public:
    // count entries of (0, 0, 0) without divisions.
    explicit HSVData(unsigned int count = 0);
    // first * weight + second * (1 - weight), entry by entry; empty (with a critical message) when
    // the tables differ in size.
    HSVData(const HSVData &first, const HSVData &second, double weight);

    // Takes count / 3 entries from values with the divisions of dims. Refuses (false, table left
    // unchanged, warning) divisions out of range (hue or value below 1, saturation below 2), fewer
    // values than the divisions need, and values that are not finite.
    bool load(QVector3D dims, const float *values, unsigned int count);
    // Looks the colour up (hue in sextants, sat and val in 0 to 1) and changes it in place; the
    // shifted hue is wrapped into 0 to 6 however many turns the shift makes.
    void apply(float &hue, float &sat, float &val) const;

    unsigned int count() const;
    HSV at(unsigned int index) const;
    QList<HSV> data() const;
    bool isEmpty() const;
    // Copies every field but the entries.
    void copyVars(const HSVData &other);

    int hueDivisions() const { return m_hueDivisions; }
    int satDivisions() const { return m_satDivisions; }
    int valDivisions() const { return m_valDivisions; }

private:
    QList<HSV> m_data;
    int m_hueDivisions = 0;
    int m_satDivisions = 0;
    int m_valDivisions = 0;
    float m_hueScale = 0.0f;
    float m_satScale = 0.0f;
    float m_valScale = 0.0f;
    int m_maxHueIndex = 0;
    int m_maxSatIndex = 0;
    int m_maxValIndex = 0;
    int m_hueStep = 0;
    int m_valStep = 0;
};
