/*
 * Converts between RGB and HSV with hue counted in sixths of the circle, 0 to 6. fromRgb keeps the
 * scale of its input in val, fromRgbDcp brings 65535-based input down to 0 to 1, and toRgb returns
 * channels scaled to 65535.
 */
#include <sensortone/hsv.h>

#include <QDebug>

#include <algorithm>
#include <cmath>

HSV::HSV(float hue, float sat, float val) : m_hue(hue), m_sat(sat), m_val(val) {}

void HSV::fromRgb(float r, float g, float b, float &hue, float &sat, float &val)
{
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    val = max;
    // Near-greys have no usable hue, and a delta of 0 would divide by zero below.
    if (delta < 0.00001f) {
        hue = 0.0f;
        sat = 0.0f;
        return;
    }
    sat = delta / max;
    if (max == r) {
        hue = (g - b) / delta;
        // For r 1, g 0, b 0.5 the quotient is -0.5, which becomes 5.5.
        if (g < b)
            hue += 6.0f;
    } else if (max == g) {
        hue = (b - r) / delta + 2.0f;
    } else {
        hue = (r - g) / delta + 4.0f;
    }
}

bool HSV::fromRgbDcp(float r, float g, float b, float &hue, float &sat, float &val)
{
    if (std::min({r, g, b}) < 0.0f)
        return false;
    fromRgb(r, g, b, hue, sat, val);
    val /= 65535.0f;
    return true;
}

void HSV::toRgb(float hue, float sat, float val, float &r, float &g, float &b)
{
    // The range check keeps the cast defined for any float; such hues take the first formula.
    const int i = std::fabs(hue) < 1.0e9f ? static_cast<int>(hue) : 0;
    const float f = hue - static_cast<float>(i);
    const float v = val * 65535.0f;
    const float p = v - v * sat;
    const float q = v - v * sat * f;
    // Equals v - v * sat * (1 - f), the rising counterpart of q. Hue 1.25 at full sat and val
    // gives q = 49151.25 for red, v = 65535 for green and p = 0 for blue.
    const float t = v + p - q;
    switch (i) {
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: r = v; g = t; b = p; break;
    }
}

QDebug operator<<(QDebug debug, const HSV &hsv)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "(" << hsv.hue() << ", " << hsv.sat() << ", " << hsv.val() << ")";
    return debug;
}
