// Illuminants, HSV conversions, hue/saturation/value tables and the tone curve.
#include <sensortone/calibrationilluminant.h>
#include <sensortone/hsv.h>
#include <sensortone/hsvdata.h>
#include <sensortone/tonecurve.h>

#include <casenames.h>
#include <messagecapture.h>

#include <gtest/gtest.h>

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The expected code differs from the given one where the table has no entry for it.
struct IlluminantCase
{
    const char *name;
    unsigned int code;
    unsigned int expectedCode;
    const char *expectedName;
    double kelvin; // 0: none, with a warning
};

// Codes without an entry become 255, "Other": 7 lies in a gap, 89 between two groups, 300 beyond
// the end. Code 65535 has an entry of its own and is kept.
const IlluminantCase kIlluminants[] = {
    {"unknown", 0, 0, "Unknown", 0},
    {"daylight", 1, 1, "Daylight", 5500},
    {"gap_in_table", 7, 255, "Other", 0},
    {"white_fluorescent", 15, 15, "White Fluorescent", 2925},
    {"warm_white_fluorescent", 16, 16, "Warm White Fluorescent", 2925},
    {"standard_light_a", 17, 17, "Standard Light A", 2850},
    {"d65", 21, 21, "D65", 6500},
    {"d50", 23, 23, "D50", 5000},
    {"iso_studio_tungsten", 24, 24, "ISO Studio Tungsten", 3200},
    {"as_shot", 81, 81, "As Shot", 0},
    {"between_auto_and_custom", 89, 255, "Other", 0},
    {"pc_set_5", 100, 100, "PC Set 5", 0},
    {"other", 255, 255, "Other", 0},
    {"above_table", 300, 255, "Other", 0},
    {"none", 65535, 65535, "None", 0},
};

class Illuminant : public ::testing::TestWithParam<IlluminantCase> {};

TEST_P(Illuminant, HasCodeNameAndTemperature)
{
    const IlluminantCase &c = GetParam();
    const CalibrationIlluminant illuminant(c.code);
    EXPECT_EQ(illuminant.toInt(), c.expectedCode);
    EXPECT_EQ(illuminant.lightSource(), c.expectedCode);
    EXPECT_EQ(illuminant.toString(), QString::fromLatin1(c.expectedName));
    // Created after the illuminant, so it sees only what is logged from the temperature query on.
    MessageCapture log;
    EXPECT_EQ(illuminant.toTemperature(), c.kelvin);
    // Comparing two booleans checks both directions: a warning must appear when there is no
    // temperature and must be absent when there is one.
    EXPECT_EQ(log.contains("Unhandled calibration illuminant, cannot get temperature:"), c.kelvin == 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, Illuminant, ::testing::ValuesIn(kIlluminants),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Hsv, FromRgbGivesSextantsWithWrappedHue)
{
    // Hue counts sextants from 0 to 6, with red at 0, green at 2 and blue at 4. For (1, 0, 0.5)
    // the raw hue is (0 - 0.5) / 1 = -0.5, and adding 6 gives 5.5.
    struct Case { float r, g, b, hue, sat, val; };
    const Case cases[] = {
        {1, 0, 0.5f, 5.5f, 1, 1}, // red above blue: hue wraps past 6
        {0.4f, 0.4f, 0.4f, 0, 0, 0.4f},
        {0, 1, 0, 2, 1, 1},
        {0, 0, 0.5f, 4, 1, 0.5f},
        {1, 0.5f, 0, 0.5f, 1, 1},
    };
    for (const Case &c : cases) {
        // The start value -1 is no valid result, so an output that is left unset is noticed,
        // including the hue and saturation of grey, which must be written as 0.
        float hue = -1, sat = -1, val = -1;
        HSV::fromRgb(c.r, c.g, c.b, hue, sat, val);
        EXPECT_FLOAT_EQ(hue, c.hue) << c.r << " " << c.g << " " << c.b;
        EXPECT_FLOAT_EQ(sat, c.sat);
        EXPECT_FLOAT_EQ(val, c.val);
    }
}

TEST(Hsv, FromRgbDcpWrapsHueAndRefusesNegativeChannels)
{
    float hue = -1, sat = -1, val = -1;
    // This variant takes channels on the 0 to 65535 scale but still returns saturation and value
    // between 0 and 1.
    ASSERT_TRUE(HSV::fromRgbDcp(65535, 0, 32767.5f, hue, sat, val));
    EXPECT_FLOAT_EQ(hue, 5.5f);
    EXPECT_FLOAT_EQ(sat, 1.0f);
    EXPECT_FLOAT_EQ(val, 1.0f);

    // A refused pixel must leave all three outputs as they were, so they are preset to a value the
    // conversion would not produce together.
    hue = sat = val = 7;
    EXPECT_FALSE(HSV::fromRgbDcp(-1, 0, 0, hue, sat, val));
    EXPECT_EQ(hue, 7);
    EXPECT_EQ(sat, 7);
    EXPECT_EQ(val, 7);
}

TEST(Hsv, ToRgbInvertsFromRgbOnTheSixteenBitScale)
{
    // Besides plain colours, the set has ties for the largest channel, a grey without a hue, and
    // (1, 0, 0.5), whose hue wraps to 5.5.
    const std::array<float, 3> colours[] = {
        {0.9f, 0.2f, 0.1f}, {0.2f, 0.8f, 0.3f}, {0.1f, 0.3f, 0.7f}, {0.6f, 0.6f, 0.1f},
        {0.5f, 0.1f, 0.5f}, {0.1f, 0.6f, 0.6f}, {0.3f, 0.3f, 0.3f}, {1.0f, 0.0f, 0.5f},
    };
    for (const auto &c : colours) {
        float hue, sat, val, r, g, b;
        HSV::fromRgb(c[0], c[1], c[2], hue, sat, val);
        HSV::toRgb(hue, sat, val, r, g, b);
        // The two functions use different scales: fromRgb takes 0 to 1 and toRgb returns 0 to
        // 65535, so the input is scaled before comparing.
        EXPECT_NEAR(r, c[0] * 65535, 0.05) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(g, c[1] * 65535, 0.05);
        EXPECT_NEAR(b, c[2] * 65535, 0.05);
    }
}

TEST(Hsv, ToRgbTakesHueSixAsHueZeroAndSurvivesAnyHue)
{
    float r0, g0, b0, r6, g6, b6;
    HSV::toRgb(0.0f, 0.5f, 0.8f, r0, g0, b0);
    // Hue 6 is a full turn and must select the same sextant as 0, with exactly equal results. Such
    // a hue can arise from rounding just below the end of the circle.
    HSV::toRgb(6.0f, 0.5f, 0.8f, r6, g6, b6);
    EXPECT_EQ(r0, r6);
    EXPECT_EQ(g0, g6);
    EXPECT_EQ(b0, b6);

    // In C++, converting NaN or a float beyond the integer range to an integer is undefined, so
    // such a hue must be dealt with before a sextant number is taken from it. No result is
    // checked.
    for (float hue : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f}) {
        float r, g, b;
        HSV::toRgb(hue, 0.5f, 0.5f, r, g, b); // no undefined conversion
    }
}

TEST(Hsv, PrintsAsTriple)
{
    QString text;
    // The temporary QDebug writes its text into the string by the end of the statement. It may add
    // a trailing space, which trimmed() removes below.
    QDebug(&text) << HSV(1.5f, 0.25f, 1.0f);
    EXPECT_EQ(text.trimmed(), "(1.5, 0.25, 1)");
}

// A table whose entries come from a function of (v, h, s).
template<typename Entry>
HSVData table(int hues, int sats, int vals, Entry entry)
{
    // Three floats per entry, with saturation running fastest, then hue, then value. Entry (v, h,
    // s) starts at 3 * ((v * hues + h) * sats + s); in a 6 x 2 x 1 table, h = 1 and s = 0 start at
    // float 6. The callback takes (v, h, s), while the sizes are passed as hues, sats, vals.
    std::vector<float> values;
    for (int v = 0; v < vals; ++v)
        for (int h = 0; h < hues; ++h)
            for (int s = 0; s < sats; ++s) {
                const std::array<float, 3> e = entry(v, h, s);
                values.insert(values.end(), e.begin(), e.end());
            }
    HSVData data;
    EXPECT_TRUE(data.load(QVector3D(hues, sats, vals), values.data(), unsigned(values.size())));
    return data;
}

// The parameters are copies that apply() changes in place, so callers can pass constants and get
// the result back as a triple.
std::array<float, 3> lookedUp(const HSVData &data, float hue, float sat, float val)
{
    data.apply(hue, sat, val);
    return {hue, sat, val};
}

TEST(HsvTable, IdentityTableChangesNoColour)
{
    const HSVData identity = table(36, 8, 16, [](int, int, int) { return std::array<float, 3>{0, 1, 1}; });
    EXPECT_EQ(identity.count(), 36u * 8 * 16);
    // The colours include black, a hue just below the wrap at 6, and a dark, nearly grey one,
    // where interpolation between cells is most likely to slip.
    for (const auto &c : {std::array<float, 3>{0, 0, 0}, {1.3f, 0.4f, 0.7f}, {5.99f, 1, 1}, {3, 0.05f, 0.01f}}) {
        const auto out = lookedUp(identity, c[0], c[1], c[2]);
        EXPECT_NEAR(out[0], c[0], 1e-5);
        EXPECT_NEAR(out[1], c[1], 1e-5);
        EXPECT_NEAR(out[2], c[2], 1e-5);
    }
}

TEST(HsvTable, HueAxisInterpolatesCircularly)
{
    // Six hue columns (one per sextant), column k shifting the hue by 10k degrees.
    const HSVData shifts =
        table(6, 2, 1, [](int, int h, int) { return std::array<float, 3>{10.0f * h, 1, 1}; });
    // Hue 2.5 lies midway between column 2 (20 degrees) and column 3 (30 degrees), giving 25
    // degrees. A sextant is 60 degrees, hence the division by 60.
    EXPECT_NEAR(lookedUp(shifts, 2.5f, 0.5f, 0.5f)[0], 2.5f + 25.0f / 60, 1e-5);
    // Between the last column (50 degrees) and the first (0 degrees).
    EXPECT_NEAR(lookedUp(shifts, 5.5f, 0.5f, 0.5f)[0], 5.5f + 25.0f / 60, 1e-5);
    // Hue 5.9 is nine tenths of the way from the last column to the first: 0.1 * 50 + 0.9 * 0 = 5
    // degrees.
    EXPECT_NEAR(lookedUp(shifts, 5.9f, 0.5f, 0.5f)[0], 5.9f + 5.0f / 60, 1e-5);

    // A shift past 6 sextants wraps once.
    const HSVData sixty = table(6, 2, 1, [](int, int, int) { return std::array<float, 3>{60, 1, 1}; });
    // 60 degrees is one sextant, so 5.5 becomes 6.5 and wraps to 0.5, while 2.0 becomes 3.0
    // without wrapping.
    EXPECT_NEAR(lookedUp(sixty, 5.5f, 0.5f, 0.5f)[0], 0.5f, 1e-5);
    EXPECT_NEAR(lookedUp(sixty, 2.0f, 0.5f, 0.5f)[0], 3.0f, 1e-5);
}

TEST(HsvTable, SaturationAndValueScalesInterpolateAndClip)
{
    // Saturation scale 1 at s = 0 and 3 at s = 1; value scale 1 at v = 0 and 0.5 at v = 1.
    const HSVData scales = table(
        1, 2, 2, [](int v, int, int s) { return std::array<float, 3>{0, 1.0f + 2.0f * s, 1.0f - 0.5f * v}; });
    // At saturation 0.25 the scale is 1 + 2 * 0.25 = 1.5, and at value 0.5 the other scale is 1 -
    // 0.5 * 0.5 = 0.75. A single hue division is allowed, unlike a single saturation division.
    EXPECT_NEAR(lookedUp(scales, 0, 0.25f, 0.5f)[1], 0.25f * 1.5f, 1e-6);
    EXPECT_NEAR(lookedUp(scales, 0, 0.25f, 0.5f)[2], 0.5f * 0.75f, 1e-6);
    EXPECT_NEAR(lookedUp(scales, 0, 0.25f, 1.0f)[2], 0.5f, 1e-6);
    EXPECT_EQ(lookedUp(scales, 0, 0.8f, 1.0f)[1], 1.0f); // 0.8 * 2.6 clipped
}

TEST(HsvTable, LoadRefusesTablesItCannotLookUp)
{
    // 72 floats fill a 6 x 2 x 2 table exactly, so most cases below fail only because of their
    // divisions.
    const std::vector<float> values(3 * 6 * 2 * 2, 1.0f);
    std::vector<float> notFinite = values;
    notFinite[7] = std::numeric_limits<float>::infinity();
    struct Case { const char *name; QVector3D dims; const float *values; unsigned count; };
    // A 6 x 2 x 3 table would need 108 floats and would be read past the end of the 72 given. The
    // huge divisions multiply to 1e18, too much for a 32-bit count, so a product that wrapped
    // round must not pass as a small table.
    const Case cases[] = {
        {"one_saturation_division", {6, 1, 2}, values.data(), unsigned(values.size())},
        {"no_hue_division", {0, 2, 2}, values.data(), unsigned(values.size())},
        {"negative_value_divisions", {6, 2, -2}, values.data(), unsigned(values.size())},
        {"huge_divisions", {1e6f, 1e6f, 1e6f}, values.data(), unsigned(values.size())},
        {"fewer_values_than_divisions", {6, 2, 3}, values.data(), unsigned(values.size())},
        {"value_not_finite", {6, 2, 2}, notFinite.data(), unsigned(notFinite.size())},
    };
    for (const Case &c : cases) {
        HSVData data;
        MessageCapture log;
        EXPECT_FALSE(data.load(c.dims, c.values, c.count)) << c.name;
        // A refused table stays empty, and the refusal is reported once, not once per bad value.
        EXPECT_TRUE(data.isEmpty()) << c.name;
        EXPECT_EQ(log.messages().size(), 1) << c.name;
    }
}

TEST(HsvTable, MixesEntryByEntryAndRefusesDifferentSizes)
{
    const HSVData a = table(2, 2, 1, [](int, int, int) { return std::array<float, 3>{40, 2, 1}; });
    const HSVData b = table(2, 2, 1, [](int, int, int) { return std::array<float, 3>{0, 1, 3}; });
    // The weight belongs to the first table: hue 0.25 * 40 + 0.75 * 0 = 10, saturation 0.25 * 2 +
    // 0.75 * 1 = 1.25, value 0.25 * 1 + 0.75 * 3 = 2.5.
    const HSVData mix(a, b, 0.25);
    ASSERT_EQ(mix.count(), 4u);
    EXPECT_FLOAT_EQ(mix.at(3).hue(), 10.0f);
    EXPECT_FLOAT_EQ(mix.at(3).sat(), 1.25f);
    EXPECT_FLOAT_EQ(mix.at(3).val(), 2.5f);
    EXPECT_EQ(mix.hueDivisions(), 2);

    MessageCapture log;
    const HSVData ten = table(5, 2, 1, [](int, int, int) { return std::array<float, 3>{0, 1, 1}; });
    const HSVData twelve = table(6, 2, 1, [](int, int, int) { return std::array<float, 3>{0, 1, 1}; });
    // The tables have 10 and 12 entries, so there is no partner for each entry. The result is an
    // empty table with zero divisions, not a partial mix.
    const HSVData refused(ten, twelve, 0.5);
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_EQ(refused.hueDivisions(), 0);
    EXPECT_TRUE(log.contains("Mixing HSVData requires same sized maps"));
}

TEST(ToneCurve, DefaultCurveValues)
{
    const ToneCurve curve;
    EXPECT_TRUE(curve.isDefault());
    EXPECT_NEAR(curve.getValue(0.1), 0.09, 1e-6);
    EXPECT_NEAR(curve.getValue(0.32), 0.43, 0.001);
    // The curve ends slightly below 1, and 0.99993 * 65535 gives the 65530.4 of the last table
    // entry. Inputs outside 0 to 1 do not follow the formula but return exactly 0 or 1.
    EXPECT_NEAR(curve.getValue(1.0), 0.99993, 1e-6);
    EXPECT_EQ(curve.getValue(-0.5), 0.0);
    EXPECT_EQ(curve.getValue(1.5), 1.0);

    const QList<float> table = curve.getCurve();
    // One entry per 16-bit level, so a channel value can serve directly as the index.
    ASSERT_EQ(table.size(), 65536);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_NEAR(table[32767], 45904.3, 0.1);
    EXPECT_NEAR(table[65535], 65530.4, 0.1);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
}

TEST(ToneCurve, InverseUndoesTheDefaultCurveRoughly)
{
    const ToneCurve curve;
    EXPECT_NEAR(curve.getValueInverse(0.0), 0.0, 1e-12);
    // The upper end has its own check with a tighter tolerance. The loop adds 0.05 in floating
    // point, and the accumulated rounding may make it stop before 1.0.
    EXPECT_NEAR(curve.getValueInverse(curve.getValue(1.0)), 1.0, 0.01);
    for (double x = 0.0; x <= 1.0; x += 0.05)
        EXPECT_NEAR(curve.getValueInverse(curve.getValue(x)), x, 0.1) << x;
}

TEST(ToneCurve, ApplyKeepsHueInEveryChannelOrder)
{
    const ToneCurve curve;
    const QList<float> t = curve.getCurve();
    float r = 65535, g = 32767, b = 0;
    curve.apply(r, g, b);
    EXPECT_EQ(r, t[65535]);
    EXPECT_EQ(b, t[0]);
    // Only the largest and smallest channels are looked up in the table. The middle one is placed
    // so that its relative position between them, here 32767 / 65535, stays the same, and this
    // preserves the hue.
    EXPECT_NEAR((g - b) / (r - b), 32767.0 / 65535.0, 1e-6);

    // Toning a permutation of a pixel gives the same permutation of the toned pixel, ties included.
    const std::array<float, 3> pixels[] = {{50000, 20000, 1000}, {30000, 30000, 9000}, {30000, 9000, 9000},
                                           {12345, 12345, 12345}};
    for (const auto &pixel : pixels) {
        std::array<float, 3> reference = pixel;
        curve.apply(reference[0], reference[1], reference[2]);
        // Must start in ascending order, because next_permutation stops after the last ordering;
        // from here it visits all six.
        std::array<int, 3> order{0, 1, 2};
        do {
            std::array<float, 3> p{pixel[order[0]], pixel[order[1]], pixel[order[2]]};
            curve.apply(p[0], p[1], p[2]);
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(p[i], reference[order[i]]) << pixel[0] << " " << pixel[1] << " " << pixel[2];
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(ToneCurve, ApplyLeavesPixelsEntirelyOutOfRange)
{
    const ToneCurve curve;
    float r = -1, g = -5, b = 70000;
    // Every channel is outside 0 to 65535, so nothing is toned or clipped.
    curve.apply(r, g, b);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(g, -5);
    EXPECT_EQ(b, 70000);

    r = -1, g = 100, b = 70000; // one channel in range: toned with the others clipped
    curve.apply(r, g, b);
    // The -1 is clipped to 0 before the lookup, and the curve's first entry is 0. In the same way
    // 70000 is clipped to 65535 and gets the last entry.
    EXPECT_EQ(r, 0);
    EXPECT_FLOAT_EQ(b, curve.getCurve()[65535]);
}

TEST(ToneCurve, LoadsPointCurvesAndRefusesMalformedOnes)
{
    ToneCurve linear;
    const float identity[] = {0, 0, 1, 1};
    // The count is the number of floats, not of points: 4 floats are the two points (0, 0) and (1,
    // 1).
    linear.load(identity, 4);
    EXPECT_FALSE(linear.isDefault());
    EXPECT_NEAR(linear.getCurve()[40000], 40000, 0.5);

    ToneCurve bent;
    const float points[] = {0, 0, 0.25f, 0.4f, 0.5f, 0.7f, 1, 1};
    bent.load(points, 8);
    // The curve must pass through each given point; what happens between them is checked
    // separately.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(bent.getValue(points[2 * i]), points[2 * i + 1], 1e-6);
    // Between knots the spline bends the way the points do (above the chord of a concave curve).
    EXPECT_GT(bent.getValue(0.375), (0.4 + 0.7) / 2);

    const float descending[] = {0, 0, 0.6f, 0.5f, 0.4f, 1};
    const float outOfRange[] = {0, 0, 1, 1.5f};
    struct Case { const char *name; const float *points; unsigned count; };
    // Seven floats leave a point without its second coordinate, and two floats make a single
    // point, too few for a curve. In descending the x values go 0, 0.6, 0.4; in outOfRange a y
    // value is 1.5.
    const Case malformed[] = {{"odd_count", points, 7}, {"one_point", points, 2}, {"descending", descending, 6},
                              {"out_of_range", outOfRange, 4}, {"none", nullptr, 0}};
    for (const Case &c : malformed) {
        ToneCurve curve;
        // A good curve is loaded first, so that the checks below show a refused load going back to
        // the default and not keeping the earlier curve.
        curve.load(identity, 4);
        MessageCapture log;
        curve.load(c.points, c.count);
        EXPECT_TRUE(curve.isDefault()) << c.name;
        EXPECT_NEAR(curve.getCurve()[65535], 65530.4, 0.1) << c.name;
        EXPECT_EQ(log.messages().size(), 1) << c.name;
    }
}

} // namespace
