/*
 * Checks which models and strengths chooseAutoPilot picks for given measurements, read from the
 * settings and problem maps built from its choice. measurements() expands a short Measured row
 * into the full input, so a case spells out values only up to the last one it changes. One
 * parameterised test runs the table of model and face choices; the tests after it look at
 * strengths, the face search and the settings with everything off.
 */
#include "autopilot.h"

#include <gtest/gtest.h>

using namespace filterworks;

namespace {

// The table fills this by position, so the order of the fields is part of every row. A field
// inserted in the middle would shift the values after it, often without a compile error; a new one
// belongs at the end, with a default that leaves the existing rows' results alone.
struct Measured {
    // On an otherwise plain photo the table expects "Low Light" at 2 and 5 and "Severe Noise" at
    // 12. Noise also holds sharpening back: blur 0.5 alone brings a Sharpen model, but with noise
    // 2 only Denoise.
    double noise = 0.0;   // white-noise sigma, 8-bit units
    double blur = 0.2;
    // Separates blur worth sharpening from blur too wide for it: at blur 0.7, a width of 6 still
    // gets "Sharpen Standard", while 14 gets nothing.
    double edgeWidth = 3.0;   // pixels
    double blockiness = 1.0;
    // Counts even without measured noise: 6400 at noise 0 expects "Severe Noise", and it keeps
    // Sharpen off at blur 0.5.
    double iso = 0.0;
    // A RAW file expects a RAW model in place of a Denoise one: "RAW" at noise 0, "RAW Strong" at
    // noise 12, and "RAW" again at noise 12 when fine detail is 1.2.
    bool raw = false;
    bool motion = false;
    // Large enough that no Enhance model is expected. The table expects "Low Resolution" for
    // 800x600 and "Standard" for 1600x1000.
    cv::Size size{4000, 3000};
    std::vector<cv::Rect> faces;
    // Matters together with `motion`: a moving photo with length 15 expects no sharpening and one
    // with 6 expects "Sharpen Motionblur", while 12 without motion, as a repeating pattern gives,
    // still expects "Sharpen Standard".
    int blurLength = 0;   // pixels
    double fineDetail = 0.3;   // fine band's energy over the coarse band's; 0.75 or more: texture-filled
    double shadowNoise = -1.0;   // the two darkest brightness bins' level; below 0: that of `noise`
    double flatShare = 0.1;      // share of flat blocks; 0.5 or more: large flat areas
    double busiestShare = 0.3;   // fine detail the busiest tenth of blocks holds; 0.45 or more: detail in places
};

// What a row must lead to. A category left at nullptr is checked to be off, not ignored, so each
// row also guards against models that switch on without need.
struct Expected {
    const char *denoise;   // model when on, nullptr when off
    const char *raw;
    const char *sharpen;
    const char *enhance;
    // Positions in Measured::faces, counted over all faces found: when the first of two is too
    // small, the list is {1}, not {0}.
    QVariantList faces;
    // Tells apart rows that share a model: at noise 2 and fine detail 0.5, "Low Light" has
    // strength 0.25 with a busiest share of 0.2, but 0.5 with a share of 0.6 or with shadows at
    // 4.5.
    double denoiseStrength = 0.0;   // Denoise's strength when on; 0: not checked
};

struct ChoiceCase {
    // Also becomes the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    Measured measured;
    // Empty leaves the default of AutoPilotPreferences in force.
    QString faceDetection;
    Expected expected;
};

AutoPilotMeasurements measurements(const Measured &m)
{
    AutoPilotMeasurements out;
    out.stats.noise = NoiseProfile::white(m.noise);
    // Has to follow the white profile, whose two darkest bins it overwrites in every plane.
    // noiseSigma keeps the overall level, so a row can be quiet on the whole and noisy in the
    // shadows: 0.8 with shadows at 4.5 expects "Low Light", with shadows at 2.0 nothing.
    if (m.shadowNoise >= 0.0) {
        for (auto &plane : out.stats.noise.levels)
            plane[0] = plane[1] = float(m.shadowNoise);
    }
    out.stats.noiseSigma = m.noise;
    out.stats.blur = m.blur;
    out.stats.edgeWidth = m.edgeWidth;
    out.stats.blurLength = m.blurLength;
    out.stats.fineDetail = m.fineDetail;
    out.stats.flatShare = m.flatShare;
    out.stats.busiestShare = m.busiestShare;
    out.stats.blockiness = m.blockiness;
    out.iso = m.iso;
    out.raw = m.raw;
    out.motion = m.motion;
    out.size = m.size;
    out.faces = m.faces;
    // An empty face list therefore means searched and none found; a test of the other case must
    // reset this flag itself.
    out.facesSearched = true;
    return out;
}

// The model of `category` in `settings` when it is switched on, else empty.
QString modelWhenOn(const QVariantMap &settings, const QString &category)
{
    // A category missing from the settings gives an empty map and so reads as switched off.
    const QVariantMap entry = settings.value(category).toMap();
    return entry.value("enabled").toBool() ? entry.value("model").toString() : QString();
}

} // namespace

// Needs no members, as a case lies wholly in its parameter.
class AutoPilotChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AutoPilotChoices, FollowMeasurements)
{
    const ChoiceCase &c = GetParam();
    AutoPilotPreferences preferences;
    // "low" is left out on purpose: the row with blur 0.3 expects no sharpening because that
    // degree was not asked for.
    preferences.sharpenBlurs = {"medium", "high"};
    if (!c.faceDetection.isEmpty())
        preferences.faceDetection = c.faceDetection;
    const AutoPilotMeasurements measured = measurements(c.measured);
    const AutoPilotChoice choice = chooseAutoPilot(measured, preferences);
    const QVariantMap settings = autoPilotSettings(choice, preferences);

    // A nullptr makes a null QString, which compares equal to the empty one modelWhenOn returns
    // for a category that is off.
    EXPECT_EQ(modelWhenOn(settings, "Denoise"), QString(c.expected.denoise));
    EXPECT_EQ(modelWhenOn(settings, "RAW"), QString(c.expected.raw));
    EXPECT_EQ(modelWhenOn(settings, "Sharpen"), QString(c.expected.sharpen));
    EXPECT_EQ(modelWhenOn(settings, "Enhance"), QString(c.expected.enhance));
    // A missing selection also reads as an empty list here;
    // FaceSelectionIsMissingOnlyWithoutAFaceSearch tells the two apart.
    EXPECT_EQ(settings["Face Recovery"].toMap()["params"].toMap()["selectedFaces"].toList(), c.expected.faces);
    if (c.expected.denoiseStrength > 0.0) {
        EXPECT_DOUBLE_EQ(settings["Denoise"].toMap()["params"].toMap()["param1"].toDouble(), c.expected.denoiseStrength);
    }
    // Holds for switched-off categories too: each entry has to name a model, whether or not it is
    // enabled.
    for (const QVariant &entry : settings)
        EXPECT_FALSE(entry.toMap()["model"].toString().isEmpty());

    const QVariantMap problems = autoPilotProblems(choice, measured);
    // Either model sets the noise status, since a RAW file has its noise handled by the RAW model
    // while Denoise stays off.
    EXPECT_EQ(problems["denoise_status"].toBool(), c.expected.denoise || c.expected.raw);
    EXPECT_EQ(problems["sharpen_status"].toBool(), c.expected.sharpen != nullptr);
    // Counts the faces found, not those selected: with "subject" and two faces the count is 2 and
    // the selection {1}.
    EXPECT_EQ(problems["faceCount"].toInt(), int(c.measured.faces.size()));
    EXPECT_EQ(problems["selectedFaces"].toList(), c.expected.faces);
}

namespace {

const cv::Size kLarge{4000, 3000};
// The second face is clearly the larger. "auto" expects both, "subject" only index 1, so the order
// of the two matters to the rows that use them.
const std::vector<cv::Rect> kTwoFaces{{100, 100, 150, 160}, {1000, 900, 300, 320}};

} // namespace

// Measured: noise, blur, edge width, blockiness, ISO, RAW file, motion, size, faces, blur length,
// fine detail, shadow noise, flat share, busiest share.
INSTANTIATE_TEST_SUITE_P(
    Table, AutoPilotChoices,
    ::testing::Values(
        ChoiceCase{"cleanSharp", {0.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}}, {}, {nullptr, nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"someNoise", {5.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}}, {}, {"Low Light", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"strongNoise", {12.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}}, {}, {"Severe Noise", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"highIsoAlone", {0.0, 0.2, 3.0, 1.0, 6400, false, false, kLarge, {}}, {}, {"Severe Noise", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"rawQuiet", {0.0, 0.2, 3.0, 1.0, 0, true, false, kLarge, {}}, {}, {nullptr, "RAW", nullptr, nullptr, {}}},
        ChoiceCase{"rawNoisy", {12.0, 0.2, 3.0, 1.0, 0, true, false, kLarge, {}}, {}, {nullptr, "RAW Strong", nullptr, nullptr, {}}},
        ChoiceCase{"softLens", {0.0, 0.5, 3.0, 1.0, 0, false, false, kLarge, {}}, {}, {nullptr, nullptr, "Sharpen Standard", nullptr, {}}},
        ChoiceCase{"softMotion", {0.0, 0.5, 3.0, 1.0, 0, false, true, kLarge, {}}, {}, {nullptr, nullptr, "Sharpen Motionblur", nullptr, {}}},
        ChoiceCase{"strongDefocus", {0.0, 0.7, 14.0, 1.0, 0, false, false, kLarge, {}}, {}, {nullptr, nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"longMotion", {0.0, 0.7, 14.0, 1.0, 0, false, true, kLarge, {}}, {}, {nullptr, nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"longMotionAcrossTexture", {0.0, 0.7, 4.0, 1.0, 0, false, true, kLarge, {}, 15}, {}, {nullptr, nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"softRepeatingPattern", {0.0, 0.5, 4.0, 1.0, 0, false, false, kLarge, {}, 12}, {}, {nullptr, nullptr, "Sharpen Standard", nullptr, {}}},
        ChoiceCase{"shortMotion", {0.0, 0.5, 4.0, 1.0, 0, false, true, kLarge, {}, 6}, {}, {nullptr, nullptr, "Sharpen Motionblur", nullptr, {}}},
        ChoiceCase{"defocusAcrossTexture", {0.0, 0.7, 6.0, 1.0, 0, false, false, kLarge, {}, 0, 0.05}, {}, {nullptr, nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"mildBlurKeepsFineDetail", {0.0, 0.5, 6.0, 1.0, 0, false, false, kLarge, {}, 0, 0.15}, {}, {nullptr, nullptr, "Sharpen Standard", nullptr, {}}},
        ChoiceCase{"wideButUndoable", {0.0, 0.7, 6.0, 1.0, 0, false, false, kLarge, {}}, {}, {nullptr, nullptr, "Sharpen Standard", nullptr, {}}},
        ChoiceCase{"faintNoise", {2.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}}, {}, {"Low Light", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"strongNoiseOnTexture", {12.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 1.2}, {}, {"Low Light", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"faintNoiseOnTexture", {2.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 1.2}, {}, {nullptr, nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"faintNoiseSharpWithFlatAreas", {2.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 1.2, -1.0, 0.6}, {}, {"Low Light", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"strongNoiseSharpWithFlatAreas", {12.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 1.2, -1.0, 0.6}, {}, {"Severe Noise", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"sharpWithDetailInPlaces", {5.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 1.2, -1.0, 0.3, 0.6}, {},
                   {"Low Light", nullptr, nullptr, nullptr, {}, 0.5}},
        ChoiceCase{"strongNoiseSharpWithDetailInPlaces", {12.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 1.2, -1.0, 0.3, 0.6}, {},
                   {"Severe Noise", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"faintNoiseOnSpreadTexture", {2.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 0.5, -1.0, 0.1, 0.2}, {},
                   {"Low Light", nullptr, nullptr, nullptr, {}, 0.25}},
        ChoiceCase{"faintNoiseOnDetailInPlaces", {2.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 0.5, -1.0, 0.1, 0.6}, {},
                   {"Low Light", nullptr, nullptr, nullptr, {}, 0.5}},
        ChoiceCase{"faintNoiseOnSpreadTextureNoisyShadows", {2.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 0.5, 4.5, 0.1, 0.2}, {},
                   {"Low Light", nullptr, nullptr, nullptr, {}, 0.5}},
        ChoiceCase{"noiseInShadowsOnly", {0.8, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 0.3, 4.5}, {}, {"Low Light", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"noiseInShadowsOnTexture", {0.8, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 1.2, 4.5}, {}, {"Low Light", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"quietShadows", {0.8, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, 0.3, 2.0}, {}, {nullptr, nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"rawNoisyTexture", {12.0, 0.2, 3.0, 1.0, 0, true, false, kLarge, {}, 0, 1.2}, {}, {nullptr, "RAW", nullptr, nullptr, {}}},
        ChoiceCase{"softWithFaintNoise", {2.0, 0.5, 3.0, 1.0, 0, false, false, kLarge, {}}, {}, {"Low Light", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"softButNoisy", {5.0, 0.5, 3.0, 1.0, 0, false, false, kLarge, {}}, {}, {"Low Light", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"softAtHighIso", {0.0, 0.5, 3.0, 1.0, 6400, false, false, kLarge, {}}, {}, {"Severe Noise", nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"softRawQuiet", {0.0, 0.5, 3.0, 1.0, 0, true, false, kLarge, {}}, {}, {nullptr, "RAW", "Sharpen Standard", nullptr, {}}},
        ChoiceCase{"lowBlurNotAsked", {0.0, 0.3, 3.0, 1.0, 0, false, false, kLarge, {}}, {}, {nullptr, nullptr, nullptr, nullptr, {}}},
        ChoiceCase{"small", {0.0, 0.2, 3.0, 1.0, 0, false, false, {800, 600}, {}}, {}, {nullptr, nullptr, nullptr, "Low Resolution", {}}},
        ChoiceCase{"medium", {0.0, 0.2, 3.0, 1.0, 0, false, false, {1600, 1000}, {}}, {}, {nullptr, nullptr, nullptr, "Standard", {}}},
        ChoiceCase{"facesAuto", {0.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, kTwoFaces}, {}, {nullptr, nullptr, nullptr, nullptr, {0, 1}}},
        ChoiceCase{"facesAutoTooSmall", {0.0, 0.2, 3.0, 1.0, 0, false, false, {4000, 3000}, {{10, 10, 100, 100}, {500, 500, 160, 160}}},
                   {}, {nullptr, nullptr, nullptr, nullptr, {1}}},
        ChoiceCase{"facesSubject", {0.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, kTwoFaces}, "subject", {nullptr, nullptr, nullptr, nullptr, {1}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AutoPilotSettings, StrengthsFollowTheMeasurements)
{
    AutoPilotPreferences preferences;
    preferences.sharpenBlurs = {"high"};
    // One photo that concerns several categories at once: a RAW file with noise 8, blur 0.7,
    // blockiness 1.4 and only 1000x1000 pixels. The checks below read parameters alone and do not
    // look at whether a category is enabled.
    AutoPilotMeasurements measured = measurements({8.0, 0.7, 3.0, 1.4, 0, true, false, {1000, 1000}, {}});
    const QVariantMap settings = autoPilotSettings(chooseAutoPilot(measured, preferences), preferences);
    const QVariantMap sharpen = settings["Sharpen"].toMap()["params"].toMap();
    EXPECT_DOUBLE_EQ(sharpen["lensblur"].toDouble(), 0.8);
    EXPECT_DOUBLE_EQ(sharpen["motionblur"].toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(sharpen["noise"].toDouble(), 0.2);
    const QVariantMap raw = settings["RAW"].toMap()["params"].toMap();
    // Only the presence of the key is checked, not its value.
    EXPECT_TRUE(raw.contains("param1_strong"));
    EXPECT_TRUE(raw["auto"].toBool());
    const QVariantMap enhance = settings["Enhance"].toMap()["params"].toMap();
    EXPECT_DOUBLE_EQ(enhance["param1"].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(enhance["param2"].toDouble(), 0.6);
    EXPECT_DOUBLE_EQ(enhance["param3"].toDouble(), 0.6);
    // The settings must not carry a scale at all, so a default value under that key would fail
    // here as well.
    EXPECT_FALSE(enhance.contains("scale"));
}

// Texture-filled frames read as noisier than they are: Remove Noise removes half the measured
// level there and gives more of the original back. A sharp photograph with large flat areas is
// denoised as any other.
TEST(AutoPilotSettings, TextureFilledPhotoGetsGentlerDenoise)
{
    AutoPilotPreferences preferences;
    const auto denoiseParams = [&](double fineDetail, double flatShare) {
        // Only fine detail and flat share vary. The -1.0 keeps the shadow bins at the overall
        // noise of 8, and the busiest share stays at its default of 0.3, below the 0.45 that would
        // mean detail in places.
        AutoPilotMeasurements measured =
            measurements({8.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}, 0, fineDetail, -1.0, flatShare});
        return autoPilotSettings(chooseAutoPilot(measured, preferences), preferences)["Denoise"].toMap()["params"].toMap();
    };
    const QVariantMap plain = denoiseParams(0.3, 0.1), textured = denoiseParams(1.2, 0.1);
    // Same fine detail as `textured`; the flat share of 0.6 instead of 0.1 is the one difference
    // that must bring back the plain treatment.
    const QVariantMap sharpWithFlatAreas = denoiseParams(1.2, 0.6);
    EXPECT_DOUBLE_EQ(plain["param1"].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(plain["param2"].toDouble(), 0.3);
    // Half of the 0.5 the plain photo gets at the same noise level, while param2 rises from 0.3 to
    // 0.5.
    EXPECT_DOUBLE_EQ(textured["param1"].toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(textured["param2"].toDouble(), 0.5);
    // Compares the whole maps, so a difference in a parameter not named above fails too.
    EXPECT_EQ(sharpWithFlatAreas, plain);
}

// The interface tells a photo that was not searched for faces (no selection at all) from one in
// which none were found (an empty selection).
TEST(AutoPilotSettings, FaceSelectionIsMissingOnlyWithoutAFaceSearch)
{
    for (const bool searched : {true, false}) {
        AutoPilotPreferences preferences;
        preferences.faceDetection = searched ? "auto" : "none";
        AutoPilotMeasurements measured = measurements({0.0, 0.2, 3.0, 1.0, 0, false, false, kLarge, {}});
        // measurements() sets this to true, so it is overwritten for the run without a search.
        // Both runs have an empty face list, which leaves the preference and this flag as their
        // only differences.
        measured.facesSearched = searched;
        const QVariantMap faces =
            autoPilotSettings(chooseAutoPilot(measured, preferences), preferences)["Face Recovery"].toMap();
        EXPECT_FALSE(faces["enabled"].toBool());
        // Asks for the key itself, because reading a missing list would give the same empty result
        // as a search that found nothing.
        EXPECT_EQ(faces["params"].toMap().contains("selectedFaces"), searched) << searched;
        EXPECT_DOUBLE_EQ(faces["params"].toMap()["param1"].toDouble(), 0.8);
    }
}

TEST(AutoPilotSettings, NothingToAnalyseSwitchesEverythingOff)
{
    // Names models for Denoise alone, yet all five categories must come back. "Low Light" is also
    // the first of the two in QVariantMap's key order, so the check below does not depend on the
    // order they are written in.
    const QVariantMap info{{"Denoise", QVariantMap{{"Low Light", 1}, {"Severe Noise", 1}}}};
    const QVariantMap settings = allOffSettings(info);
    EXPECT_EQ(settings.size(), 5);
    EXPECT_EQ(settings["Denoise"].toMap()["model"].toString(), "Low Light");
    for (const QVariant &entry : settings)
        EXPECT_FALSE(entry.toMap()["enabled"].toBool());
}
