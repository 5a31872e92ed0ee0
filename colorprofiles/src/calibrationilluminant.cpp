/*
 * Resolves illuminant codes against one fixed table that pairs each known code with a name and,
 * where there is one, a temperature in kelvin. The constructor replaces an unlisted code with 255,
 * so the name and temperature lookups work on a code the table holds. The temperatures feed the
 * mixing of two hue/saturation maps, where 0 means that no weight can be worked out.
 */
#include <sensortone/calibrationilluminant.h>

#include <QDebug>

namespace {

struct LightSource
{
    unsigned int code;
    const char *name;
    double kelvin; // 0: no temperature
};

const LightSource kLightSources[] = {
    {0, "Unknown", 0},
    {1, "Daylight", 5500},
    {2, "Fluorescent", 4150},
    {3, "Tungsten", 2850},
    {4, "Flash", 5500},
    {9, "Fine Weather", 5500},
    {10, "Cloudy Weather", 6500},
    {11, "Shade", 7500},
    {12, "Daylight Fluorescent", 6400},
    {13, "Day White Fluorescent", 5050},
    {14, "Cool White Fluorescent", 4150},
    {15, "White Fluorescent", 2925},
    {16, "Warm White Fluorescent", 2925},
    {17, "Standard Light A", 2850},
    {18, "Standard Light B", 5500},
    {19, "Standard Light C", 6500},
    {20, "D55", 5500},
    {21, "D65", 6500},
    {22, "D75", 7500},
    {23, "D50", 5000},
    {24, "ISO Studio Tungsten", 3200},
    {64, "Sunset", 0},
    {65, "Underwater", 0},
    {66, "Fluorescent High", 0},
    {67, "HT Mercury", 0},
    {81, "As Shot", 0},
    {82, "Auto", 0},
    {83, "Custom", 0},
    {85, "Auto 1", 0},
    {86, "Auto 2", 0},
    {87, "Auto 3", 0},
    {88, "Auto 4", 0},
    {90, "Custom 1", 0},
    {91, "Custom 2", 0},
    {92, "Custom 3", 0},
    {93, "Custom 4", 0},
    {94, "Custom 5", 0},
    {95, "Custom 6", 0},
    {96, "PC Set 1", 0},
    {97, "PC Set 2", 0},
    {98, "PC Set 3", 0},
    {99, "PC Set 4", 0},
    {100, "PC Set 5", 0},
    {110, "Measured", 0},
    {120, "BW", 0},
    {254, "Kelvin", 0},
    {255, "Other", 0},
    {65535, "None", 0},
};

// Linear search by code; the codes have gaps, so the code cannot serve as an index. Gives nullptr
// for a code that is not listed.
const LightSource *find(unsigned int code)
{
    for (const LightSource &source : kLightSources) {
        if (source.code == code)
            return &source;
    }
    return nullptr;
}

constexpr unsigned int kOther = 255;

} // namespace

// The member is not set yet while toLightSource runs, which works because that method reads its
// argument and not the member.
CalibrationIlluminant::CalibrationIlluminant(unsigned int code) : code(toLightSource(code)) {}

unsigned int CalibrationIlluminant::toLightSource(unsigned int code) const
{
    // 0 is listed, so it stays 0 ("Unknown") and does not become 255.
    return find(code) ? code : kOther;
}

unsigned int CalibrationIlluminant::toInt() const
{
    return code;
}

unsigned int CalibrationIlluminant::lightSource() const
{
    return code;
}

QString CalibrationIlluminant::toString() const
{
    if (const LightSource *source = find(code))
        return QString::fromLatin1(source->name);
    return QStringLiteral("Invalid (%1)").arg(code);
}

double CalibrationIlluminant::toTemperature() const
{
    const LightSource *source = find(code);
    // A listed source with 0 kelvin, such as 255, falls through to the warning and returns 0.
    if (source && source->kelvin > 0)
        return source->kelvin;
    qWarning() << "Unhandled calibration illuminant, cannot get temperature:" << toString() << "(" << code << ")";
    return 0.0;
}
