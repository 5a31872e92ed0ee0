#pragma once

#include <sensortone/sensortone_export.h>

#include <QList>

#include <algorithm>

// A tone curve as a 65536-entry table on the 0 to 65535 scale, applied to RGB pixels without
// changing their hue. Starts as the default curve.
class SENSORTONE_EXPORT ToneCurve
{
public:
    // The top of the scale the curve works on; its table has one entry per whole value up to it.
    static constexpr float kFullScale = 65535.0f;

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
inline void setUnbounded(float &r, float &g, float &b, const float &newR, const float &newG, const float &newB)
{
    const auto outside = [](float v) { return v < 0.0f || v > ToneCurve::kFullScale; };
    if (outside(r) && outside(g) && outside(b))
        return;
    r = newR;
    g = newG;
    b = newB;
}

// Per pixel, so here for the callers' loops to inline.

inline float ToneCurve::table(float value) const
{
    if (!(value > 0.0f))
        return curve[0];
    if (value >= kFullScale)
        return curve[curve.size() - 1];
    return curve[static_cast<int>(value)];
}

inline void ToneCurve::applyTone(float &large, float &middle, float &small) const
{
    const float toneLarge = table(large);
    const float toneSmall = table(small);
    middle = toneSmall + (middle - small) * (toneLarge - toneSmall) / (large - small);
    large = toneLarge;
    small = toneSmall;
}

inline float ToneCurve::clip(float value) const
{
    return std::clamp(value, 0.0f, kFullScale);
}

inline void ToneCurve::apply(float &r, float &g, float &b) const
{
    float tr = clip(r);
    float tg = clip(g);
    float tb = clip(b);
    if (tr >= tg) {
        if (tg > tb) {
            applyTone(tr, tg, tb); // r >= g > b
        } else if (tb > tr) {
            applyTone(tb, tr, tg); // b > r >= g
        } else if (tb > tg) {
            applyTone(tr, tb, tg); // r >= b > g
        } else { // r >= g == b
            tr = table(tr);
            tg = table(tg);
            tb = tg;
        }
    } else {
        if (tr >= tb)
            applyTone(tg, tr, tb); // g > r >= b
        else if (tb > tg)
            applyTone(tb, tg, tr); // b > g > r
        else
            applyTone(tg, tb, tr); // g >= b > r
    }
    setUnbounded(r, g, b, tr, tg, tb);
}
