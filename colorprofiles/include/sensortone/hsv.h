#pragma once

#include <sensortone/sensortone_export.h>

class QDebug;

// A colour as hue (sextants, 0 to 6), saturation (0 to 1) and value.
class SENSORTONE_EXPORT HSV
{
public:
    HSV() = default;
    HSV(float hue, float sat, float val);

    float hue() const { return m_hue; }
    float sat() const { return m_sat; }
    float val() const { return m_val; }

    // r, g, b on the 0 to 1 scale; val is the largest channel.
    static void fromRgb(float r, float g, float b, float &hue, float &sat, float &val);
    // r, g, b on the 0 to 65535 scale; val on 0 to 1. False (outputs untouched) for a negative
    // channel.
    static bool fromRgbDcp(float r, float g, float b, float &hue, float &sat, float &val);
    // r, g, b on the 0 to 65535 scale.
    static void toRgb(float hue, float sat, float val, float &r, float &g, float &b);

private:
    float m_hue = 0.0f;
    float m_sat = 0.0f;
    float m_val = 0.0f;
};

SENSORTONE_EXPORT QDebug operator<<(QDebug debug, const HSV &hsv);
