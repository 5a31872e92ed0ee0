/*
 * Checks the settings of one category as a value: translating them between Denoise and RAW,
 * comparing single values and whole maps, and merging changes while reporting whether anything
 * really changed. The larger rule sets are tables whose rows each run one parameterized test body.
 * Some rows copy settings objects defined at namespace scope, which works because objects in one
 * source file are initialized in the order of their definition. The merge tests use compareParams
 * to check their result, so a change to the comparison rules can show up there too.
 */
#include "vcategorysettings.h"
#include "scriptvalues.h"

#include "messagecapture.h"
#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QStringList>

#include <optional>
#include <string>

namespace {

struct ConversionCase {
    const char *name;
    const char *category;
    const char *model;
    bool toRaw; // denoiseToRaw when true, rawToDenoise otherwise
    const char *expectedCategory;
    const char *expectedModel;
};

// Low Light and RAW translate into each other; the other models here go to the strong end. Linear
// RAW becomes Severe Noise, and Severe Noise becomes RAW Strong, so a round trip does not bring
// Linear RAW back. A category that is not the source of the conversion keeps its own map.
const ConversionCase kConversionCases[] = {
    {"severe_noise_to_raw_strong", "Denoise", "Severe Noise", true, "RAW", "RAW Strong"},
    {"low_light_to_raw", "Denoise", "Low Light", true, "RAW", "RAW"},
    {"unknown_denoise_to_raw_strong", "Denoise", "Other", true, "RAW", "RAW Strong"},
    {"sharpen_keeps_own_map_to_raw", "Sharpen", "Standard", true, "Sharpen", "Standard"},
    {"raw_to_low_light", "RAW", "RAW", false, "Denoise", "Low Light"},
    {"raw_strong_to_severe_noise", "RAW", "RAW Strong", false, "Denoise", "Severe Noise"},
    {"linear_raw_to_severe_noise", "RAW", "Linear RAW", false, "Denoise", "Severe Noise"},
    {"denoise_keeps_own_map_to_denoise", "Denoise", "Low Light", false, "Denoise", "Low Light"},
};

class CategoryConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(CategoryConversion, TranslatesCategoryAndModelKeepingParamsAndSwitch)
{
    const ConversionCase &c = GetParam();
    const QVariantMap params{{"strength", 40}, {"auto", true}};
    const VCategorySettings settings(c.category, c.model, params, true);
    const QVariantMap map = c.toRaw ? settings.denoiseToRaw() : settings.rawToDenoise();
    // QMap returns its keys sorted, so the expected list has to be in alphabetical order.
    EXPECT_EQ(map.keys(), QStringList({"category", "enabled", "model", "params"}));
    EXPECT_EQ(map.value("category").toString(), c.expectedCategory);
    EXPECT_EQ(map.value("model").toString(), c.expectedModel);
    EXPECT_EQ(map.value("params").toMap(), params);
    EXPECT_TRUE(map.value("enabled").toBool());
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within the table.
INSTANTIATE_TEST_SUITE_P(Cases, CategoryConversion, ::testing::ValuesIn(kConversionCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct EqualityCase {
    const char *name;
    QVariant a;
    QVariant b;
    bool equal;
};

// The real-number rows fit a comparison of whole hundredths that may differ by one: 1.234 and
// 1.245 cut to 123 and 124 and are equal, although they are 0.011 apart, while 123 and 126 are
// not. An integer on the left is exact, so 50 differs from 50.004. Text that is no number must not
// pass as the 0 that a failed conversion returns, hence "abc" against 0.0. A value such as 1e30
// times 100 fits no integer type, so hundredths cannot simply be cast.
const EqualityCase kEqualityCases[] = {
    {"within_one_hundredth_up", 0.5, 0.509, true},
    {"two_hundredths_apart", 0.5, 0.52, false},
    {"truncated_hundredths_123_124", 1.234, 1.245, true},
    {"truncated_hundredths_123_126", 1.23, 1.26, false},
    {"exactly_one_hundredth_below", 2.0, 1.99, true},
    {"just_over_one_hundredth_below", 2.0, 1.979, false},
    {"float_against_double", QVariant(3.46f), 3.46, true},
    {"double_against_number_text", 0.5, QString("0.5"), true},
    {"double_against_garbage_text", 0.5, QString("abc"), false},
    {"real_text_within_tolerance", QString("0.5"), 0.509, true},
    {"real_text_outside_tolerance", QString("0.5"), 0.52, false},
    {"garbage_text_against_double", QString("abc"), 0.0, false},
    {"int_equal", 50, 50, true},
    {"int_different", 50, 51, false},
    {"int_against_number_text", 50, QString("50"), true},
    {"number_text_against_int", QString("50"), 50, true},
    {"number_text_against_other_int", QString("50"), 51, false},
    {"int_within_tolerance_is_still_exact", 50, 50.004, false},
    {"bool_against_text", true, QString("true"), true},
    {"bool_against_other_text", false, QString("true"), false},
    {"text_equal", QString("scale"), QString("scale"), true},
    {"text_different", QString("scale"), QString("width"), false},
    {"absent_against_value", QVariant(), 1, false},
    {"lists_equal", QVariantList{0, 2}, QVariantList{0, 2}, true},
    {"huge_doubles_do_not_overflow", 1e30, 1e30, true},
};

class CategoryValueEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(CategoryValueEquality, FollowsToleranceAndTextRules)
{
    const EqualityCase &c = GetParam();
    EXPECT_EQ(VCategorySettings::valuesAreEqual(c.a, c.b), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, CategoryValueEquality, ::testing::ValuesIn(kEqualityCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct CompareCase {
    const char *name;
    VCategorySettings own;
    // May be partial: a key that is missing here puts no condition on the match.
    QVariantMap other;
    bool match;
};

// The two differ only in the switch, so a row that swaps one for the other tests the switch alone.
const VCategorySettings kDenoiseOff("Denoise", "Low Light", {{"strength", 0.5}}, false);
const VCategorySettings kDenoiseOn("Denoise", "Low Light", {{"strength", 0.5}}, true);
VCategorySettings enhance(const QString &mode, const QVariantMap &params)
{
    // Works on a copy, and the mode argument replaces a "mode" already in the map.
    QVariantMap p = params;
    p.insert("mode", mode);
    return VCategorySettings("Enhance", "Standard", p, true);
}

// With both switches off, the model no longer matters. For Enhance, a value of the other side that
// sits at the limit matches an own value beyond it: own width 40000 matches 32000 but not 31000,
// and own scale 0.3 matches 0.5. The modes still have to agree, and the same widths under Sharpen
// do not match.
const CompareCase kCompareCases[] = {
    {"empty_other_matches", kDenoiseOn, {}, true},
    {"both_off_any_model", kDenoiseOff,
     {{"category", "Denoise"}, {"enabled", false}, {"model", "Severe Noise"}}, true},
    {"off_against_on", kDenoiseOff, {{"enabled", true}}, false},
    {"on_against_off", kDenoiseOn, {{"enabled", false}}, false},
    {"other_category", kDenoiseOn, {{"category", "RAW"}}, false},
    {"other_model", kDenoiseOn, {{"enabled", true}, {"model", "Severe Noise"}}, false},
    {"params_within_tolerance", kDenoiseOn, {{"params", QVariantMap{{"strength", 0.509}}}}, true},
    {"params_outside_tolerance", kDenoiseOn, {{"params", QVariantMap{{"strength", 0.52}}}},
     false},
    {"param_absent_here", kDenoiseOn, {{"params", QVariantMap{{"extra", 1}}}}, false},
    {"param_only_here_ignored", kDenoiseOn, {{"params", QVariantMap{}}}, true},
    {"param_as_text", VCategorySettings("Sharpen", "Standard", {{"strength", 50}}, true),
     {{"params", QVariantMap{{"strength", "50"}}}}, true},
    {"enhance_other_at_max_width",
     enhance("width", {{"width", 40000}}),
     {{"params", QVariantMap{{"mode", "width"}, {"width", 32000}}}}, true},
    {"enhance_other_below_max",
     enhance("width", {{"width", 40000}}),
     {{"params", QVariantMap{{"mode", "width"}, {"width", 31000}, {"height", 31000}}}}, false},
    {"enhance_other_at_min_scale",
     enhance("scale", {{"scale", 0.3}}),
     {{"params", QVariantMap{{"mode", "scale"}, {"scale", 0.5}}}}, true},
    {"enhance_other_mode_differs",
     enhance("width", {{"width", 40000}}),
     {{"params", QVariantMap{{"mode", "height"}, {"width", 32000}}}}, false},
    {"max_rule_only_for_enhance",
     VCategorySettings("Sharpen", "Standard", {{"mode", "width"}, {"width", 40000}}, true),
     {{"params", QVariantMap{{"mode", "width"}, {"width", 32000}}}}, false},
};

class CategoryCompareParams : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CategoryCompareParams, MatchesAsTheRulesSay)
{
    const CompareCase &c = GetParam();
    const VCategorySettings before = c.own;
    EXPECT_EQ(c.own.compareParams(c.other), c.match);
    // The Enhance limits may affect only the answer: an own width of 40000 must still be 40000
    // after the comparison.
    EXPECT_EQ(c.own.toMap(), before.toMap());
}

INSTANTIATE_TEST_SUITE_P(Cases, CategoryCompareParams, ::testing::ValuesIn(kCompareCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The keys are visited in sorted order. "enabled" comes before "zzz", so two switched-off sides
// settle the answer before the unknown key is reached; "aaa" comes before "enabled" and is logged,
// yet does not spoil the match.
TEST(CategoryCompareParamsKeys, UnknownKeyIsLoggedUnlessBothSwitchesAreOffFirst)
{
    {
        MessageCapture log;
        EXPECT_TRUE(kDenoiseOff.compareParams({{"enabled", false}, {"zzz", 1}}));
        EXPECT_TRUE(log.messages(QtWarningMsg).isEmpty());
    }
    {
        MessageCapture log;
        EXPECT_TRUE(kDenoiseOn.compareParams({{"aaa", 1}, {"enabled", true}}));
        ASSERT_EQ(log.messages(QtWarningMsg).size(), 1);
        // The message has two spaces because QDebug adds one after a text that already ends in
        // one, and it puts quotes around a QString.
        EXPECT_EQ(log.messages(QtWarningMsg).first(), "Ignoring param in compareParams:  \"aaa\"");
    }
}

TEST(CategorySetParam, EnabledSwitchReportsChangeOnceAndKeepsParams)
{
    VCategorySettings settings("Sharpen", "Standard", {{"strength", 10}}, false);
    EXPECT_TRUE(settings.setParam("enabled", true));
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_FALSE(settings.setParam("enabled", true));
    // "enabled" sets the switch and must not turn up as a parameter.
    EXPECT_EQ(settings.params(), QVariantMap({{"strength", 10}}));
}

struct EnabledTextCase {
    const char *name;
    const char *text;
    std::optional<bool> enabled; // none: the text is no switch and leaves it as it was
};

// Case and surrounding spaces do not matter. QVariant's own toBool() would not do here: it reads
// "off", "no" and " false" as true, and an empty text as false instead of leaving the switch
// alone.
const EnabledTextCase kEnabledTextCases[] = {
    {"false", "false", false}, {"zero", "0", false},       {"false_in_capitals", "FALSE", false},
    {"off", "off", false},     {"no", "no", false},        {"spaced_false", " false", false},
    {"true", "true", true},    {"yes", "Yes", true},       {"on", "on", true},
    {"garbage", "maybe", {}},  {"empty", "", {}},
};

class CategoryEnabledText : public ::testing::TestWithParam<EnabledTextCase> {};

TEST_P(CategoryEnabledText, SetParamReadsTheSwitch)
{
    // Both starting states are needed to tell a text that sets the switch from one that leaves it:
    // "maybe" has to give false after false and true after true, while "off" gives false after
    // both.
    for (const bool before : {false, true}) {
        VCategorySettings settings("Denoise", "Low Light", {}, before);
        settings.setParam("enabled", QString::fromUtf8(GetParam().text));
        EXPECT_EQ(settings.isEnabled(), GetParam().enabled.value_or(before)) << "was " << before;
        EXPECT_TRUE(settings.params().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CategoryEnabledText, ::testing::ValuesIn(kEnabledTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CategorySetParam, ReportsChangesByValue)
{
    VCategorySettings settings("Sharpen", "Standard", {{"strength", 50}}, true);
    EXPECT_FALSE(settings.setParam("strength", 50));
    EXPECT_FALSE(settings.setParam("strength", QString("50"))) << "text override of same value";
    EXPECT_TRUE(settings.setParam("strength", 60));
    EXPECT_TRUE(settings.setParam("new", 1));
    // An invalid value for a key that is not there changes nothing.
    EXPECT_FALSE(settings.setParam("empty", QVariant()));
}

TEST(CategorySetParam, ScriptArrayIsStoredAsVariantList)
{
    acceptScriptValues();
    QJSEngine engine;
    const QJSValue array = engine.evaluate("[0, 2]");
    VCategorySettings settings("Face Recovery", "Standard", {}, true);
    EXPECT_TRUE(settings.setParam("selectedFaces", QVariant::fromValue(array)));
    const QVariant stored = settings.params().value("selectedFaces");
    // The stored type is checked before the contents, because toList() also converts other types
    // and would hide a value kept in its original form.
    ASSERT_EQ(stored.metaType().id(), QMetaType::QVariantList);
    EXPECT_EQ(stored.toList(), QVariantList({0, 2}));
    // A plain list with the same elements is no change, so the comparison has to work on the
    // converted form.
    EXPECT_FALSE(settings.setParam("selectedFaces", QVariantList{0, 2}));

    // A string list is converted as well, although QVariant could read it as a list without that.
    EXPECT_TRUE(settings.setParam("names", QStringList{"a"}));
    EXPECT_EQ(settings.params().value("names").metaType().id(), QMetaType::QVariantList);
}

// The expected settings are the full state after the merge, not just the part that changed.
struct SetParamsCase {
    const char *name;
    QVariantMap map;
    bool changed;
    VCategorySettings expected;
};

// Every row starts from a copy of this, so an expected result shows which of a=1, b=2 and the off
// switch survived.
const VCategorySettings kSharpen("Sharpen", "Standard", {{"a", 1}, {"b", 2}}, false);

// Parameters are merged, never replaced as a set: adding c=4 to a=1 and b=2 leaves three. A
// top-level key other than the four known ones is taken as a parameter, so {"a", 5} means the same
// as a=5 inside "params", and the text "1" for a=1 is no change.
const SetParamsCase kSetParamsCases[] = {
    {"merge_same_keeps_others", {{"params", QVariantMap{{"a", 1}}}}, false, kSharpen},
    {"merge_new_value", {{"params", QVariantMap{{"a", 3}}}}, true,
     VCategorySettings("Sharpen", "Standard", {{"a", 3}, {"b", 2}}, false)},
    {"whole_map", {{"category", "Sharpen"}, {"model", "Strong"}, {"enabled", true},
                   {"params", QVariantMap{{"c", 4}}}}, true,
     VCategorySettings("Sharpen", "Strong", {{"a", 1}, {"b", 2}, {"c", 4}}, true)},
    {"same_whole_map", kSharpen.toMap(), false, kSharpen},
    {"loose_key_is_param", {{"a", 5}}, true,
     VCategorySettings("Sharpen", "Standard", {{"a", 5}, {"b", 2}}, false)},
    {"loose_key_same_text_value", {{"a", "1"}}, false, kSharpen},
};

class CategorySetParams : public ::testing::TestWithParam<SetParamsCase> {};

TEST_P(CategorySetParams, MergesAndReportsChange)
{
    const SetParamsCase &c = GetParam();
    VCategorySettings settings = kSharpen;
    EXPECT_EQ(settings.setParams(c.map), c.changed);
    EXPECT_EQ(settings.category(), c.expected.category());
    EXPECT_EQ(settings.model(), c.expected.model());
    EXPECT_EQ(settings.isEnabled(), c.expected.isEnabled());
    EXPECT_TRUE(settings.compareParams({{"params", c.expected.params()}}));
    // compareParams ignores parameters that only its own side has, so the key lists are compared
    // too; otherwise a stray extra parameter would go unnoticed.
    EXPECT_EQ(settings.params().keys(), c.expected.params().keys());
}

INSTANTIATE_TEST_SUITE_P(Cases, CategorySetParams, ::testing::ValuesIn(kSetParamsCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
