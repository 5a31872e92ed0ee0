/*
 * Checks how the settings of one image react to user edits and to Autopilot results. A typical
 * test builds an image with a helper, gives it a result, an edit or both in a chosen order, and
 * reads back the categories, the flags and the stored result. The order matters: an untouched
 * image takes over a result, while an edited one keeps its edits, apart from the face selection
 * and the matching of RAW with Denoise. Table-driven suites cover which edits count as a change,
 * the linear RAW rules, the maps built for another image and the file name tags.
 */
#include "vimagesettings.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An image as VControls opens it: every category switched off with its first model.
VImageSettings newImage()
{
    // Face Recovery starts without parameters, so no faces are selected until a result or an edit
    // supplies them. The starting values differ from those in autopilotResult(), for example
    // Sharpen strength 50 against 30, which lets a test tell whether a result was applied.
    VImageSettings image;
    image.initializeCategory("Denoise", "Low Light", {{"auto", true}, {"strength", 0.5}}, false);
    image.initializeCategory("Enhance", "Standard", {{"scale", 1}}, false);
    image.initializeCategory("Face Recovery", "Standard", {}, false);
    image.initializeCategory("RAW", "RAW", {{"auto", false}, {"strength", 0.5}}, false);
    image.initializeCategory("Sharpen", "Standard", {{"strength", 50}}, false);
    image.initializeSubject("Person");
    return image;
}

// What the engine reports as Autopilot's choice.
QVariantMap autopilotResult()
{
    // The entries are uneven on purpose of coverage: Sharpen names no model, Face Recovery is off
    // but still carries faces, Enhance and RAW are absent, and "Unknown" is a category the image
    // does not have.
    return {
        {"Denoise", QVariantMap{{"model", "Severe Noise"}, {"enabled", true},
                                {"params", QVariantMap{{"strength", 0.7}, {"auto", true}}}}},
        {"Sharpen", QVariantMap{{"enabled", true}, {"params", QVariantMap{{"strength", 30}}}}},
        {"Face Recovery",
         QVariantMap{{"enabled", false}, {"params", QVariantMap{{"selectedFaces", QVariantList{0, 2}}}}}},
        {"Unknown", QVariantMap{{"enabled", true}}},
    };
}

TEST(ImageSettings, NewImageState)
{
    const VImageSettings image;
    EXPECT_EQ(image.autoPilotStatus(), VImageSettings::Processing);
    EXPECT_FALSE(image.isAutopilotCalculated());
    EXPECT_FALSE(image.isModifiedFromAutopilot());
    EXPECT_FALSE(image.isSetManuallyBeforeAutopilot());
    // Filling in the categories through initializeCategory() does not count as a user edit.
    EXPECT_FALSE(newImage().isModifiedFromAutopilot());
}

TEST(ImageSettings, StatusSetterReportsChange)
{
    VImageSettings image;
    // The setter returns whether the value changed. Processing is already the initial status, so
    // setting it again gives false.
    EXPECT_FALSE(image.setAutoPilotStatus(VImageSettings::Processing));
    EXPECT_TRUE(image.setAutoPilotStatus(VImageSettings::On));
    EXPECT_EQ(image.autoPilotStatus(), VImageSettings::On);
    // The numbers are pinned because control maps carry the status as a plain integer under
    // "autoPilot".
    EXPECT_EQ(static_cast<int>(VImageSettings::Off), 0);
    EXPECT_EQ(static_cast<int>(VImageSettings::Manual), 2);
}

TEST(ImageSettings, SubjectSettingsOnlyUpdateExistingKeys)
{
    VImageSettings image;
    // Before initializeSubject() the map has no keys, so there is nothing to update and the call
    // must not add "model" itself.
    EXPECT_FALSE(image.setSubjectSettings({{"model", "Person"}}));
    EXPECT_TRUE(image.getSubjectSettings().isEmpty());

    image.initializeSubject("Person");
    const QVariantMap initial = image.getSubjectSettings();
    EXPECT_EQ(initial, QVariantMap({{"model", "Person"}, {"sensitivity", 0.5}, {"feathering", 0.2},
                                    {"strokes", QVariantList()}, {"originalSubjectPath", ""}}));
    EXPECT_FALSE(image.setSubjectSettings({{"unknown", 1}}));
    EXPECT_EQ(image.getSubjectSettings(), initial);
    // A known key with an equal value is no change either; the return value becomes true once the
    // stroke list really differs.
    EXPECT_FALSE(image.setSubjectSettings({{"strokes", QVariantList()}}));
    EXPECT_TRUE(image.setSubjectSettings({{"strokes", QVariantList{QVariantMap{{"x", 1}}}}}));
    EXPECT_EQ(image.getSubjectSettings().value("strokes").toList().size(), 1);
}

TEST(ImageSettings, ControlsMapChangesOnlyNamedCategoriesAndSubject)
{
    VImageSettings image = newImage();
    // The map mixes both kinds of keys: "Sharpen" and "subjectSettings" are applied, while
    // "autoPilot" and "autoPilotSettings" must be ignored. Otherwise the status would become 0
    // (Off) and the image would look as if Autopilot had already run.
    const QVariantMap controls{
        {"autoPilot", 0},
        {"autoPilotSettings", QVariantMap{{"Sharpen", QVariantMap{{"enabled", true}}}}},
        {"Sharpen", QVariantMap{{"enabled", true}}},
        {"subjectSettings", QVariantMap{{"sensitivity", 0.9}}},
    };
    EXPECT_TRUE(image.setParams(controls));
    EXPECT_TRUE(image.isEnabled("Sharpen"));
    EXPECT_EQ(image.filterNamesForFilename(), "-sharpen");
    EXPECT_EQ(image.autoPilotStatus(), VImageSettings::Processing);
    EXPECT_FALSE(image.isAutopilotCalculated());
    EXPECT_EQ(image.getSubjectSettings().value("sensitivity").toDouble(), 0.9);
    // Applying the same map twice reports no change the second time.
    EXPECT_FALSE(image.setParams(controls));
}

TEST(ImageAutopilot, UntouchedImageTakesAutopilotChoice)
{
    VImageSettings image = newImage();
    // With no earlier edit the result goes straight into the categories: Sharpen strength moves
    // from 50 to 30 and Denoise gets its new model. The faces are taken even though Face Recovery
    // itself stays off, and "Unknown" is dropped from both the categories and the stored result.
    EXPECT_TRUE(image.setAutopilotSettings(autopilotResult()));
    EXPECT_TRUE(image.isAutopilotCalculated());
    EXPECT_EQ(image.getModel("Denoise"), "Severe Noise");
    EXPECT_TRUE(image.isEnabled("Denoise"));
    EXPECT_TRUE(image.isEnabled("Sharpen"));
    EXPECT_EQ(image.categories().value("Sharpen").params().value("strength").toInt(), 30);
    EXPECT_EQ(image.getSelectedFaces().toList(), QVariantList({0, 2}));
    EXPECT_FALSE(image.isModifiedFromAutopilot());
    EXPECT_FALSE(image.isSetManuallyBeforeAutopilot());
    EXPECT_FALSE(image.categories().contains("Unknown"));
    EXPECT_FALSE(image.autopilotSettings().contains("Unknown"));
    EXPECT_EQ(image.autoPilotStatus(), VImageSettings::Processing) << "status is VControls' job";
}

TEST(ImageAutopilot, StoredMapTakesEngineValuesOverCurrentOnes)
{
    VImageSettings image = newImage();
    // This result leaves out "enabled" and "strength". The stored entry fills the missing switch
    // and category from the image, but takes the parameters as reported: it holds radius 2 alone,
    // without the image's strength 50.
    image.setAutopilotSettings(
        {{"Sharpen", QVariantMap{{"model", "Strong"}, {"radius", 2}}}});
    const QVariantMap stored = image.getAutopilotParams("Sharpen");
    EXPECT_EQ(stored, QVariantMap({{"category", "Sharpen"}, {"model", "Strong"},
                                   {"enabled", false}, {"params", QVariantMap{{"radius", 2}}}}));
    // A category the result does not mention still gets an entry with its current model, but with
    // empty parameters, so its own strength 0.5 is not recorded as Autopilot's choice.
    EXPECT_EQ(image.getAutopilotParams("RAW").value("params").toMap(), QVariantMap());
    EXPECT_EQ(image.getAutopilotParams("RAW").value("model").toString(), "RAW");
    // An image without initialized categories has nothing to build an entry from.
    EXPECT_TRUE(VImageSettings().getAutopilotParams("Enhance").isEmpty());
}

// One setParam() call made on top of autopilotResult(), and whether the image then counts as
// modified. The key "enabled" addresses the category's switch; other keys address its parameters.
struct EditCase {
    const char *name;
    const char *category;
    const char *key;
    QVariant value;
    bool modified;
};

// Values are compared by meaning, so the text "30" equals the number 30, and small numeric
// differences are accepted: against Autopilot's 0.7, a strength of 0.709 is still the same but
// 0.72 is not. The last two rows change parameters for which the stored result has no value: RAW
// is not named in it and is off, and Sharpen's entry holds strength but no radius.
const EditCase kEditCases[] = {
    {"param_changed", "Sharpen", "strength", 60, true},
    {"param_back_to_autopilot", "Sharpen", "strength", 30, false},
    {"param_as_text_same", "Sharpen", "strength", QString("30"), false},
    {"param_within_tolerance", "Denoise", "strength", 0.709, false},
    {"param_outside_tolerance", "Denoise", "strength", 0.72, true},
    {"switched_off", "Sharpen", "enabled", false, true},
    {"param_of_category_autopilot_left_off", "RAW", "strength", 0.9, false},
    {"new_param_autopilot_did_not_name", "Sharpen", "radius", 3, false},
};

class ImageModifiedAfterEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ImageModifiedAfterEdit, TellsWhetherImageLeftAutopilotChoice)
{
    const EditCase &c = GetParam();
    VImageSettings image = newImage();
    // The result must be applied before the edit. The image then starts equal to Autopilot's
    // choice, so a difference can come from this one edit, and the edit does not count as made
    // before Autopilot.
    image.setAutopilotSettings(autopilotResult());
    image.setParam(c.category, c.key, c.value);
    EXPECT_EQ(image.isModifiedFromAutopilot(), c.modified);
    EXPECT_EQ(image.isModifiedFromAutopilot(c.category), c.modified);
    EXPECT_FALSE(image.isSetManuallyBeforeAutopilot());
}

// The row's name becomes part of the test name, so names must be unique and use just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ImageModifiedAfterEdit, ::testing::ValuesIn(kEditCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ImageAutopilot, ManualChoiceBeforeFirstResultStays)
{
    VImageSettings image = newImage();
    image.setParam("Sharpen", "enabled", true);
    image.setParam("Sharpen", "strength", 80);
    EXPECT_TRUE(image.isSetManuallyBeforeAutopilot());
    // With no result to compare against, the enabled category is enough to make the image
    // modified.
    EXPECT_TRUE(image.isModifiedFromAutopilot());

    // The first result arrives after the edits, so it does not overwrite them: strength stays 80
    // and Denoise stays off. The faces are the exception, since the image has no selection of its
    // own yet.
    image.setAutopilotSettings(autopilotResult());
    EXPECT_EQ(image.categories().value("Sharpen").params().value("strength").toInt(), 80);
    EXPECT_FALSE(image.isEnabled("Denoise"));
    EXPECT_EQ(image.getSelectedFaces().toList(), QVariantList({0, 2}));
    EXPECT_TRUE(image.isModifiedFromAutopilot());

    // A later result while still modified leaves the faces alone.
    QVariantMap second = autopilotResult();
    // This result proposes face 1, but the image already holds faces 0 and 2, so the selection is
    // kept.
    second.insert("Face Recovery",
                  QVariantMap{{"params", QVariantMap{{"selectedFaces", QVariantList{1}}}}});
    image.setAutopilotSettings(second);
    EXPECT_EQ(image.getSelectedFaces().toList(), QVariantList({0, 2}));
    EXPECT_EQ(image.categories().value("Sharpen").params().value("strength").toInt(), 80);
}

// A crop changes which face an index names: the selection is forgotten and the next result's
// stands, whatever else the user changed.
TEST(ImageAutopilot, ForgottenFacesComeFromTheNextResult)
{
    // Builds a result with a chosen face list and Sharpen strength, so that two successive results
    // can be told apart.
    const auto resultWithFaces = [](const QVariantList &faces, int sharpenStrength) {
        QVariantMap result = autopilotResult();
        result.insert("Face Recovery",
                      QVariantMap{{"enabled", true}, {"params", QVariantMap{{"selectedFaces", faces}}}});
        result.insert("Sharpen",
                      QVariantMap{{"enabled", true}, {"params", QVariantMap{{"strength", sharpenStrength}}}});
        return result;
    };
    // The flags choose the edits made between the two results; sharpenAfter is the strength
    // expected after the second one.
    struct Case {
        const char *name;
        bool facesEdited;
        bool sharpenEdited;
        int sharpenAfter;
    };
    // Sharpen goes from 30 to 40 when the image follows the second result. Where the user set 80,
    // that value survives.
    for (const Case &c : {Case{"untouched", false, false, 40}, Case{"faces edited", true, false, 40},
                          Case{"faces and sharpen edited", true, true, 80}}) {
        SCOPED_TRACE(c.name);
        VImageSettings image = newImage();
        image.setAutopilotSettings(resultWithFaces({0, 1, 2}, 30));
        if (c.facesEdited)
            image.setParam("Face Recovery", "selectedFaces", QVariantList{1, 2});
        if (c.sharpenEdited)
            image.setParam("Sharpen", "strength", 80);

        // Forgetting removes the faces from the image and from the stored result. If the stored
        // list stayed, the image would differ from it and count as modified.
        EXPECT_TRUE(image.forgetSelectedFaces());
        EXPECT_FALSE(image.getSelectedFaces().isValid());
        EXPECT_FALSE(image.autopilotSettings()["Face Recovery"].toMap()["params"].toMap().contains("selectedFaces"));
        // An edit of the faces alone no longer counts once they are forgotten, so the second case
        // can take the next result in full.
        EXPECT_EQ(image.isModifiedFromAutopilot(), c.sharpenEdited);
        EXPECT_FALSE(image.forgetSelectedFaces());

        // In the third case the image is still modified through Sharpen, yet it takes faces 0 and
        // 1 because its selection is empty.
        image.setAutopilotSettings(resultWithFaces({0, 1}, 40));
        EXPECT_EQ(image.getSelectedFaces().toList(), QVariantList({0, 1}));
        EXPECT_EQ(image.categories().value("Sharpen").params().value("strength").toInt(), c.sharpenAfter);
    }
}

TEST(ImageAutopilot, ApplyWithoutResultSwitchesEverythingOff)
{
    VImageSettings image = newImage();
    // Without a stored result, applying means switching the categories off. They are already off
    // here, so nothing changes and the call returns false.
    EXPECT_FALSE(image.applyAutopilotToImage());
    image.setParam("Enhance", "enabled", true);
    image.setParam("Sharpen", "enabled", true);
    EXPECT_TRUE(image.applyAutopilotToImage());
    EXPECT_TRUE(image.filterNamesForFilename().isEmpty());
}

TEST(ImageAutopilot, ApplyRestoresResultAfterEdits)
{
    VImageSettings image = newImage();
    image.setAutopilotSettings(autopilotResult());
    // One edit changes a model and the other a switch, and applying has to undo both. The second
    // apply finds the image already equal to the result and returns false.
    image.setModel("Denoise", "Low Light");
    image.setParam("Sharpen", "enabled", false);
    EXPECT_TRUE(image.isModifiedFromAutopilot());
    EXPECT_TRUE(image.applyAutopilotToImage());
    EXPECT_FALSE(image.isModifiedFromAutopilot());
    EXPECT_EQ(image.getModel("Denoise"), "Severe Noise");
    EXPECT_FALSE(image.applyAutopilotToImage());
}

// One row of RAW reconciliation: the user's RAW model and switch, what the next result says about
// RAW and Denoise, and the state expected afterwards. The two auto flags belong to the result, not
// to the image.
struct LinearRawCase {
    const char *name;
    const char *currentRawModel;
    bool rawOn;
    const char *autopilotRawModel;
    bool autopilotRawAuto;
    bool autopilotDenoiseAuto;
    const char *expectedRawModel;
    bool expectedRawOn;
    const char *expectedDenoiseModel;
    bool expectedDenoiseOn;
};

// Reconciliation runs when exactly one side uses "Linear RAW". Leaving it, the image takes both
// models from the result, and each switch ends on if RAW was on and the result's auto flag for
// that category is set. In the first row RAW is on, its flag is false and Denoise's is true, so
// RAW goes off and Denoise on. Moving to "Linear RAW" changes the RAW model and keeps its switch.
// If both sides are linear, or neither is, the image stays as it was.
const LinearRawCase kLinearRawCases[] = {
    {"linear_to_raw_auto_off", "Linear RAW", true, "RAW", false, true, "RAW", false,
     "Severe Noise", true},
    {"linear_to_raw_denoise_not_auto", "Linear RAW", true, "RAW", true, false, "RAW", true,
     "Severe Noise", false},
    {"linear_to_raw_raw_off", "Linear RAW", false, "RAW", true, true, "RAW", false,
     "Severe Noise", false},
    {"raw_to_linear_keeps_switch", "RAW", true, "Linear RAW", false, true, "Linear RAW", true,
     "Low Light", false},
    {"both_linear_unchanged", "Linear RAW", true, "Linear RAW", true, true, "Linear RAW", true,
     "Low Light", false},
    {"neither_linear_unchanged", "RAW Strong", true, "RAW", true, true, "RAW Strong", true,
     "Low Light", false},
};

class ImageLinearRaw : public ::testing::TestWithParam<LinearRawCase> {};

TEST_P(ImageLinearRaw, ReconcilesRawAndDenoise)
{
    const LinearRawCase &c = GetParam();
    VImageSettings image = newImage();
    image.setAutopilotSettings({});
    // The user's edits after a first result, so the next result only runs the reconciliation.
    image.setModel("RAW", c.currentRawModel);
    image.setParam("RAW", "enabled", c.rawOn);
    image.setParam("RAW", "auto", true);
    // Switching Sharpen on keeps the image modified whatever the row does to RAW. An unmodified
    // image would take the whole result, and the row would no longer test reconciliation.
    image.setParam("Sharpen", "enabled", true);
    ASSERT_TRUE(image.isModifiedFromAutopilot());
    image.setAutopilotSettings({
        {"RAW", QVariantMap{{"model", c.autopilotRawModel}, {"enabled", true},
                            {"params", QVariantMap{{"auto", c.autopilotRawAuto}}}}},
        {"Denoise", QVariantMap{{"model", "Severe Noise"}, {"enabled", false},
                                {"params", QVariantMap{{"auto", c.autopilotDenoiseAuto}}}}},
    });
    EXPECT_EQ(image.getModel("RAW"), c.expectedRawModel);
    EXPECT_EQ(image.isEnabled("RAW"), c.expectedRawOn);
    EXPECT_EQ(image.getModel("Denoise"), c.expectedDenoiseModel);
    EXPECT_EQ(image.isEnabled("Denoise"), c.expectedDenoiseOn);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLinearRaw, ::testing::ValuesIn(kLinearRawCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The strategies map uses VImageSettings enum values as keys, and the type of the value depends on
// the key: true for the strength transfers, a category map for the linear RAW ones, a list for the
// faces.
struct TransferCase {
    const char *name;
    const char *category;
    QMap<int, QVariant> strategies;
    bool withAutopilot;
    QVariantMap expected;
};

// The current image of the transfer cases: RAW "RAW Strong" on, Denoise "Severe Noise" off.
VImageSettings transferSource(bool withAutopilot)
{
    // RAW and Denoise have different strengths, 0.4 and 0.6, so the expected map shows which
    // category a strength was taken from.
    VImageSettings image;
    image.initializeCategory("RAW", "RAW Strong", {{"strength", 0.4}}, true);
    image.initializeCategory("Denoise", "Severe Noise", {{"strength", 0.6}}, false);
    image.initializeCategory("Sharpen", "Standard", {{"strength", 50}}, true);
    image.initializeCategory("Face Recovery", "Standard", {{"blend", 1}}, true);
    if (withAutopilot) {
        // A result that names just Sharpen is enough to count as calculated, which FromLinearRaw
        // needs before it has an effect.
        image.setAutopilotSettings({{"Sharpen", QVariantMap{{"enabled", true}}}});
    }
    return image;
}

// Has the same four keys as a map from convertToMap(). Its "category" entry decides the answer: a
// request for Denoise gets this map unchanged, a request for RAW gets just a switch-off.
const QVariantMap kOtherAutopilotDenoise{{"category", "Denoise"},
                                         {"model", "Low Light"},
                                         {"params", QVariantMap{{"strength", 0.2}}},
                                         {"enabled", true}};

// With RawToDenoise, the Denoise request keeps its model "Severe Noise" but takes strength 0.4 and
// the on state from RAW, while the RAW request comes back switched off. DenoiseToRaw mirrors this,
// giving RAW strength 0.6 and Denoise's off state. When both linear keys are present, ToLinearRaw
// decides: its map is for RAW, so the Denoise request yields a bare switch-off, although
// FromLinearRaw alone would have returned a full map. Sharpen is untouched by these strategies,
// and key 9 matches none.
const TransferCase kTransferCases[] = {
    {"own_denoise_without_strategy", "Denoise", {}, false,
     VCategorySettings::convertToMap("Denoise", "Severe Noise", {{"strength", 0.6}}, false)},
    {"raw_to_denoise", "Denoise", {{VImageSettings::RawToDenoise, true}}, false,
     VCategorySettings::convertToMap("Denoise", "Severe Noise", {{"strength", 0.4}}, true)},
    {"raw_to_denoise_switches_raw_off", "RAW", {{VImageSettings::RawToDenoise, true}}, false,
     VCategorySettings::convertToMap("RAW", "RAW Strong", {{"strength", 0.4}}, false)},
    {"denoise_to_raw", "RAW", {{VImageSettings::DenoiseToRaw, true}}, false,
     VCategorySettings::convertToMap("RAW", "RAW Strong", {{"strength", 0.6}}, false)},
    {"denoise_to_raw_switches_denoise_off", "Denoise", {{VImageSettings::DenoiseToRaw, true}},
     false, VCategorySettings::convertToMap("Denoise", "Severe Noise", {{"strength", 0.6}}, false)},
    {"from_linear_other_category_off", "RAW", {{VImageSettings::FromLinearRaw, kOtherAutopilotDenoise}},
     true, QVariantMap{{"enabled", false}}},
    {"from_linear_same_category_kept", "Denoise",
     {{VImageSettings::FromLinearRaw, kOtherAutopilotDenoise}}, true, kOtherAutopilotDenoise},
    {"from_linear_ignored_without_autopilot", "RAW",
     {{VImageSettings::FromLinearRaw, kOtherAutopilotDenoise}}, false,
     VCategorySettings::convertToMap("RAW", "RAW Strong", {{"strength", 0.4}}, true)},
    {"to_linear_wins_over_from_linear", "Denoise",
     {{VImageSettings::FromLinearRaw, kOtherAutopilotDenoise},
      {VImageSettings::ToLinearRaw,
       VCategorySettings::convertToMap("RAW", "Linear RAW", {}, true)}},
     true, QVariantMap{{"enabled", false}}},
    {"sharpen_ignores_strategies", "Sharpen",
     {{VImageSettings::RawToDenoise, true}, {VImageSettings::SelectedFaces, QVariantList{1}}},
     true, VCategorySettings::convertToMap("Sharpen", "Standard", {{"strength", 50}}, true)},
    {"selected_faces", "Face Recovery", {{VImageSettings::SelectedFaces, QVariantList{0, 2}}},
     false,
     VCategorySettings::convertToMap("Face Recovery", "Standard",
                                     {{"blend", 1}, {"selectedFaces", QVariantList{0, 2}}}, true)},
    {"unknown_key_ignored", "Sharpen", {{9, true}}, false,
     VCategorySettings::convertToMap("Sharpen", "Standard", {{"strength", 50}}, true)},
};

class ImageTransferRequest : public ::testing::TestWithParam<TransferCase> {};

TEST_P(ImageTransferRequest, BuildsCategoryMapForOtherImage)
{
    const TransferCase &c = GetParam();
    const VImageSettings image = transferSource(c.withAutopilot);
    // The snapshot shows that forCategory() builds a map for another image and leaves the source's
    // own category as it was.
    const QVariantMap before = image.categories().value(c.category).toMap();
    EXPECT_EQ(image.forCategory(c.category, c.strategies), c.expected);
    EXPECT_EQ(image.categories().value(c.category).toMap(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageTransferRequest, ::testing::ValuesIn(kTransferCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct TagCase {
    const char *name;
    QStringList enabled;
    const char *expected;
};

// The order follows the category names, not the tags or the order of enabling: "Face Recovery"
// sorts before "RAW", so "-faceai" precedes "-denoiseraw". A category without a known tag still
// contributes its dash.
const TagCase kTagCases[] = {
    {"none", {}, ""},
    {"raw_and_sharpen", {"RAW", "Sharpen"}, "-denoiseraw-sharpen"},
    {"enhance", {"Enhance"}, "-enhance"},
    {"all_in_name_order", {"Sharpen", "RAW", "Face Recovery", "Enhance", "Denoise"},
     "-denoise-enhance-faceai-denoiseraw-sharpen"},
    {"unknown_category_gives_bare_dash", {"Zoom"}, "-"},
};

class ImageOutputNameTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(ImageOutputNameTags, ListsEnabledCategoriesInNameOrder)
{
    const TagCase &c = GetParam();
    VImageSettings image = newImage();
    // For "Zoom" this call also creates the category, since newImage() does not set it up.
    for (const QString &category : c.enabled)
        image.setParam(category, "enabled", true);
    EXPECT_EQ(image.filterNamesForFilename(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageOutputNameTags, ::testing::ValuesIn(kTagCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ImageSettings, VisibilityAndMatch)
{
    VImageSettings image = newImage();
    // Both categories are off here, yet Denoise is visible and RAW is not, so visibility does not
    // simply follow the switch. Without initialized categories, even Denoise is hidden.
    EXPECT_TRUE(image.isCategoryVisible("Denoise"));
    EXPECT_FALSE(image.isCategoryVisible("RAW"));
    EXPECT_FALSE(VImageSettings().isCategoryVisible("Denoise"));
    EXPECT_TRUE(image.isCategoryVisible("Sharpen"));

    // An empty map names nothing that could differ, so it matches.
    EXPECT_TRUE(image.doParamsMatch({}));
    // The copy has its own state: enabling Sharpen in it must not reach the first image, or the
    // mismatch below would vanish.
    VImageSettings other = image;
    other.setParam("Sharpen", "enabled", true);
    QVariantMap controls;
    // Without strategies, forCategory() returns the category as it stands, so the loop collects a
    // snapshot of the copy in the form doParamsMatch() compares.
    for (const QString &name : VImageSettings::COMPARABLE_FILTERS)
        controls.insert(name, other.forCategory(name, {}));
    EXPECT_FALSE(image.doParamsMatch(controls));
    EXPECT_TRUE(other.doParamsMatch(controls));
}

} // namespace
