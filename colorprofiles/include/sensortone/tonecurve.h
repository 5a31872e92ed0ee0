#pragma once

#include <sensortone/sensortone_export.h>

#include <QList>

// A tone curve as a 65536-entry table on the 0 to 65535 scale, applied to RGB pixels without
// changing their hue. Starts as the default curve.
class SENSORTONE_EXPORT ToneCurve
{
public:
    ToneCurve();

    void loadDefault();
    // Points of a DNG tone curve: count floats as (x, y) pairs in 0 to 1 with x ascending. A
    // malformed list (odd count, fewer than two points, values out of range or not ascending)
    // keeps the default curve, with a warning.
    void load(const float *points, unsigned int count);
    void generateToneCurve();

    // The curve at x in 0 to 1.
    double getValue(double x) const;
    // Approximate inverse of the default curve.
    double getValueInverse(double y) const;

    // Tones one pixel on the 0 to 65535 scale, keeping its hue.
    void apply(float &r, float &g, float &b) const;
    // Tones one pixel whose channels are ordered large >= middle >= small, large > small.
    void applyTone(float &large, float &middle, float &small) const;
    float clip(float value) const;

    bool isEmpty() const;
    bool isDefault() const;
    QList<float> getCurve() const;

    void calculateSecondDerivativeOfPoints();

private:
    float table(float value) const;

    QList<float> curve;
    QList<float> knotX;
    QList<float> knotY;
    QList<float> secondDerivatives;
    bool defaultCurve = true;
};

// Sets r, g, b to the new values unless all three lie outside 0 to 65535.
SENSORTONE_EXPORT void setUnbounded(float &r, float &g, float &b, const float &newR, const float &newG,
                                    const float &newB);
