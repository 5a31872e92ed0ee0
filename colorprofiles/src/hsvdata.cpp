/*
 * Holds a hue/saturation/value correction table and applies it to a colour by interpolating
 * between neighbouring entries. An entry carries a hue shift in degrees and scale factors for
 * saturation and value. Loading checks the divisions and numbers, then derives the scales, index
 * limits and strides that apply relies on without further checks. A table can also be built as the
 * weighted mix of two others; an empty table leaves colours unchanged.
 */
#include <sensortone/hsvdata.h>

#include "tablelayout.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// v cut toward zero and limited to 0 to hi; NaN gives 0.
int clampedIndex(float v, int hi)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(v);
}

float mixed(float a, float b, double weight)
{
    return static_cast<float>(static_cast<double>(a) * weight + static_cast<double>(b) * (1.0 - weight));
}

} // namespace

HSVData::HSVData(unsigned int count) : m_data(static_cast<qsizetype>(count)) {}

// Weight 1 gives first and weight 0 gives second. The layout is taken from first, so both tables
// must have the same divisions. Unequal counts leave the new table empty.
HSVData::HSVData(const HSVData &first, const HSVData &second, double weight)
{
    if (first.count() != second.count()) {
        qCritical() << "Mixing HSVData requires same sized maps";
        return;
    }
    copyVars(first);
    m_data.reserve(first.m_data.size());
    for (qsizetype i = 0; i < first.m_data.size(); ++i) {
        const HSV &a = first.m_data.at(i);
        const HSV &b = second.m_data.at(i);
        m_data.append(HSV(mixed(a.hue(), b.hue(), weight), mixed(a.sat(), b.sat(), weight),
                          mixed(a.val(), b.val(), weight)));
    }
}

bool HSVData::load(QVector3D dims, const float *values, unsigned int count)
{
    // Divisions 90, 30 and 1 need 2700 entries, that is 8100 floats.
    const std::uint64_t needed = tablelayout::entryCount(dims.x(), dims.y(), dims.z());
    if (needed == 0) {
        qWarning() << "HSV table divisions out of range:" << dims.x() << dims.y() << dims.z();
        return false;
    }
    const int hue = static_cast<int>(dims.x());
    const int sat = static_cast<int>(dims.y());
    const int val = static_cast<int>(dims.z());
    // A remainder of one or two floats is ignored.
    const unsigned int entries = count / 3;
    if (entries < needed || (entries > 0 && !values)) {
        qWarning() << "HSV table holds" << entries << "entries but its divisions need" << needed;
        return false;
    }
    // The last check before members change, so a rejected load keeps the previous table.
    if (!std::all_of(values, values + std::size_t(entries) * 3, [](float v) { return std::isfinite(v); })) {
        qWarning() << "HSV table holds values that are not finite";
        return false;
    }

    m_data.resize(entries);
    for (unsigned int i = 0; i < entries; ++i)
        m_data[i] = HSV(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
    m_hueDivisions = hue;
    m_satDivisions = sat;
    m_valDivisions = val;
    // Maps hue 0 to 6 onto the hue entries; with a single division the scale 0 pins each lookup to
    // entry 0.
    m_hueScale = hue < 2 ? 0.0f : static_cast<float>(hue) / 6.0f;
    // One less than the divisions, so that saturation 1 lands exactly on the last entry.
    m_satScale = static_cast<float>(sat - 1);
    m_valScale = static_cast<float>(val - 1);
    // Hue wraps around, so its last entry is a valid lower neighbour. Saturation and value stop
    // one earlier because the lookup also reads index + 1.
    m_maxHueIndex = hue - 1;
    m_maxSatIndex = sat - 2;
    m_maxValIndex = val - 2;
    // Saturation varies fastest, then hue, then value: with divisions 90, 30 and 16 the hue step
    // is 30 and the value step 2700.
    m_hueStep = sat;
    m_valStep = hue * sat;
    return true;
}

void HSVData::apply(float &hue, float &sat, float &val) const
{
    if (m_data.isEmpty())
        return;
    const float hScaled = hue * m_hueScale;
    const float sScaled = sat * m_satScale;

    int hIndex0 = clampedIndex(hScaled, m_maxHueIndex);
    int hIndex1 = hIndex0 + 1;
    // The last hue entry blends with the first. With 90 divisions, hue 5.98 scales to 89.7, which
    // mixes 0.3 of entry 89 with 0.7 of entry 0.
    if (hIndex0 >= m_maxHueIndex) {
        hIndex0 = m_maxHueIndex;
        hIndex1 = 0;
    }
    // With 30 divisions, saturation 1 scales to 29 but the index stops at 28; the fraction becomes
    // 1 and entry 29 gets the full weight.
    const int sIndex0 = clampedIndex(sScaled, m_maxSatIndex);

    const float hFract1 = hScaled - static_cast<float>(hIndex0);
    const float sFract1 = sScaled - static_cast<float>(sIndex0);
    const float hFract0 = 1.0f - hFract1;
    const float sFract0 = 1.0f - sFract1;

    const HSV *table = m_data.constData();
    float hueShift, satScale, valScale;
    // A single value level has no upper neighbour and its m_maxValIndex is -1, so it must not
    // reach the other branch.
    if (m_valDivisions < 2) {
        const HSV *e00 = table + hIndex0 * m_hueStep + sIndex0;
        const HSV *e01 = table + hIndex1 * m_hueStep + sIndex0;
        // Blends one component over the four surrounding entries, first along hue, then along
        // saturation.
        auto corner = [&](float (HSV::*component)() const) {
            const float c0 = hFract0 * (e00->*component)() + hFract1 * (e01->*component)();
            const float c1 = hFract0 * ((e00 + 1)->*component)() + hFract1 * ((e01 + 1)->*component)();
            return sFract0 * c0 + sFract1 * c1;
        };
        hueShift = corner(&HSV::hue);
        satScale = corner(&HSV::sat);
        valScale = corner(&HSV::val);
    } else {
        const float vScaled = val * m_valScale;
        const int vIndex0 = clampedIndex(vScaled, m_maxValIndex);
        const float vFract1 = vScaled - static_cast<float>(vIndex0);
        const float vFract0 = 1.0f - vFract1;
        const HSV *e00 = table + vIndex0 * m_valStep + hIndex0 * m_hueStep + sIndex0;
        const HSV *e01 = table + vIndex0 * m_valStep + hIndex1 * m_hueStep + sIndex0;
        // The same corners one value level up; they exist because vIndex0 is at most the divisions
        // less 2.
        const HSV *e10 = e00 + m_valStep;
        const HSV *e11 = e01 + m_valStep;
        auto corner = [&](float (HSV::*component)() const) {
            auto level = [&](int s) {
                return vFract0 * (hFract0 * ((e00 + s)->*component)() + hFract1 * ((e01 + s)->*component)())
                    + vFract1 * (hFract0 * ((e10 + s)->*component)() + hFract1 * ((e11 + s)->*component)());
            };
            return sFract0 * level(0) + sFract1 * level(1);
        };
        hueShift = corner(&HSV::hue);
        satScale = corner(&HSV::sat);
        valScale = corner(&HSV::val);
    }

    // Degrees to sixths of the circle: a shift of 30 adds 0.5.
    hue += hueShift * (1.0f / 60.0f);
    sat *= satScale;
    val *= valScale;
    // fmod keeps the sign, so hue 0.1 shifted by -12 degrees gives -0.1 and is then raised to 5.9.
    hue = std::fmod(hue, 6.0f);
    if (hue < 0.0f)
        hue += 6.0f;
    sat = std::clamp(sat, 0.0f, 1.0f);
    val = std::clamp(val, 0.0f, 1.0f);
}

unsigned int HSVData::count() const
{
    return static_cast<unsigned int>(m_data.size());
}

// index must be below count().
HSV HSVData::at(unsigned int index) const
{
    return m_data.at(index);
}

QList<HSV> HSVData::data() const
{
    return m_data;
}

bool HSVData::isEmpty() const
{
    return m_data.isEmpty();
}

// Copies the layout without the entries; a new layout field has to be added here too, or mixed
// tables would lack it.
void HSVData::copyVars(const HSVData &other)
{
    m_hueDivisions = other.m_hueDivisions;
    m_satDivisions = other.m_satDivisions;
    m_valDivisions = other.m_valDivisions;
    m_hueScale = other.m_hueScale;
    m_satScale = other.m_satScale;
    m_valScale = other.m_valScale;
    m_maxHueIndex = other.m_maxHueIndex;
    m_maxSatIndex = other.m_maxSatIndex;
    m_maxValIndex = other.m_maxValIndex;
    m_hueStep = other.m_hueStep;
    m_valStep = other.m_valStep;
}
