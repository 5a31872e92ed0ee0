// Colour space choice (embedded profile, maker notes, description and EXIF codes) and monochrome.
#include "casenames.h"
#include "testhelpers.h"

#include <metadata/vexiftoolmetadata.h>

#include <gtest/gtest.h>

namespace {

QString text(const char *value)
{
    return QString::fromUtf8(value);
}

QStringList warnings(const MetadataLog &log)
{
    QStringList result;
    for (const CapturedMessage &line : log.entries()) {
        if (line.type == QtWarningMsg)
            result.append(line.text);
    }
    return result;
}

// ---- Maker-note codes ---------------------------------------------------------------------------

struct MakerCase
{
    const char *name;
    const char *make;
    int code;
    bool valid;
    QColorSpace::NamedColorSpace expected;
    QStringList warnings;
};

const MakerCase kMakerCases[] = {
    {"canon_srgb", "canon", 1, true, QColorSpace::SRgb, {}},
    {"canon_adobe", "canon", 2, true, QColorSpace::AdobeRgb, {}},
    {"canon_uncalibrated", "canon", 65535, true, QColorSpace::SRgb,
     {"Unhandled colorspace: Canon Uncalibrated. Defaulting to sRGB."}},
    {"canon_unknown_code", "canon", 3, false, QColorSpace::SRgb,
     {"Unhandled colorspace: Canon 3", "Unhandled colorspace maker: \"canon\" \"m\" 3"}},
    {"canon_with_more_words", "canon inc.", 2, false, QColorSpace::SRgb,
     {"Unhandled colorspace maker: \"canon inc.\" \"m\" 2"}},
    {"olympus_prophoto", "olympus imaging corp.", 2, true, QColorSpace::ProPhotoRgb, {}},
    {"om_system_prophoto", "om digital solutions", 2, true, QColorSpace::ProPhotoRgb, {}},
    {"olympus_zero_srgb", "olympus corporation", 0, true, QColorSpace::SRgb, {}},
    {"nikon_srgb", "nikon corporation", 1, true, QColorSpace::SRgb, {}},
    {"nikon_zero", "nikon corporation", 0, false, QColorSpace::SRgb,
     {"Unhandled colorspace: Nikon 0", "Unhandled colorspace maker: \"nikon corporation\" \"m\" 0"}},
    {"sony_adobe", "sony", 2, true, QColorSpace::AdobeRgb, {}},
    {"sony_zero", "sony", 0, false, QColorSpace::SRgb,
     {"Unhandled colorspace: Sony 0", "Unhandled colorspace maker: \"sony\" \"m\" 0"}},
    {"samsung_zero_srgb", "samsung", 0, true, QColorSpace::SRgb, {}},
    {"samsung_adobe", "samsung techwin", 1, true, QColorSpace::AdobeRgb, {}},
    {"upper_case_make_matches_nothing", "Canon", 1, false, QColorSpace::SRgb,
     {"Unhandled colorspace maker: \"Canon\" \"m\" 1"}},
    {"no_make", "", 1, false, QColorSpace::SRgb, {"Unhandled colorspace maker: \"\" \"m\" 1"}},
};

class MakerNoteColour : public ::testing::TestWithParam<MakerCase>
{
};

TEST_P(MakerNoteColour, DecodesTheMakersCode)
{
    const MakerCase &c = GetParam();
    MetadataLog log;
    const QColorSpace answer =
        VExifToolMetadata(QVariantMap{}).colorFromMakernotes(text(c.make), QStringLiteral("m"), c.code);
    EXPECT_EQ(answer.isValid(), c.valid);
    if (c.valid) {
        EXPECT_EQ(answer, QColorSpace(c.expected));
    }
    EXPECT_EQ(warnings(log), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(Cases, MakerNoteColour, ::testing::ValuesIn(kMakerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Whole colour-space rule --------------------------------------------------------------------

struct ColourCase
{
    const char *name;
    QVariantMap map;
    QColorSpace::NamedColorSpace expected;
    QStringList warnings;
};

const ColourCase kColourCases[] = {
    {"makernote_decides", {{"MakerNotes:ColorSpace", 2LL}, {"EXIF:Make", text("Canon")},
                           {"ICC_Profile:ProfileDescription", text("sRGB IEC61966-2.1")}},
     QColorSpace::AdobeRgb, {}},
    {"unusable_embedded_profile_skipped",
     {{"ICC_Profile:ICC_Profile", text("base64:bm90IGEgcHJvZmlsZQ==")}, {"MakerNotes:ColorSpace", 2LL},
      {"EXIF:Make", text("Canon")}},
     QColorSpace::AdobeRgb, {}},
    {"canon_unknown_code_then_description",
     {{"MakerNotes:ColorSpace", 3LL}, {"EXIF:Make", text("Canon")}, {"ICC_Profile:ProfileDescription",
                                                                      text("Adobe RGB (1998)")}},
     QColorSpace::AdobeRgb, {"Unhandled colorspace: Canon 3", "Unhandled colorspace maker: \"canon\" \"\" 3"}},
    {"makernote_without_make",
     {{"MakerNotes:ColorSpace", 1LL}, {"MakerNotes:Make", text("Canon")}, {"EXIF:ColorSpace", 1LL}},
     QColorSpace::SRgb, {"Unhandled colorspace maker: \"\" \"\" 1"}},
    {"description_srgb", {{"ICC_Profile:ProfileDescription", text("sRGB IEC61966-2.1")}}, QColorSpace::SRgb, {}},
    {"description_adobe", {{"ICC_Profile:ProfileDescription", text("Adobe RGB (1998)")}}, QColorSpace::AdobeRgb, {}},
    {"description_prophoto", {{"ICC_Profile:ProfileDescription", text("ProPhoto RGB")}}, QColorSpace::ProPhotoRgb, {}},
    {"description_srgb_before_adobe", {{"ICC_Profile:ProfileDescription", text("ADOBE's SRGB IEC copy")}},
     QColorSpace::SRgb, {}},
    {"description_unknown_then_codes",
     {{"ICC_Profile:ProfileDescription", text("Display P3")}, {"EXIF:PreviewColorSpace", 4LL}},
     QColorSpace::ProPhotoRgb, {"ICC Profile doesn't match sRGB, AdobeRGB, or ProPhoto: \"Display P3\""}},
    {"uncalibrated_exif_then_preview", {{"EXIF:ColorSpace", 65535LL}, {"EXIF:PreviewColorSpace", 3LL}},
     QColorSpace::AdobeRgb, {"EXIF ColorSpace unknown value: 65535"}},
    {"preview_srgb", {{"EXIF:PreviewColorSpace", 2LL}}, QColorSpace::SRgb, {}},
    {"unknown_codes_default",
     {{"EXIF:ColorSpace", 2LL}, {"EXIF:PreviewColorSpace", 1LL}},
     QColorSpace::SRgb,
     {"EXIF ColorSpace unknown value: 2", "EXIF previewColorSpace unknown value: 1",
      "ICC Profile description not found, defaulting to sRGB."}},
    {"nothing", {}, QColorSpace::SRgb, {"ICC Profile description not found, defaulting to sRGB."}},
};

class ColourSpace : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(ColourSpace, ChoosesBySourcePriority)
{
    const ColourCase &c = GetParam();
    MetadataLog log;
    const QColorSpace answer = VExifToolMetadata(c.map).colorSpace();
    EXPECT_EQ(answer, QColorSpace(c.expected)) << answer.description();
    EXPECT_EQ(warnings(log), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourSpace, ::testing::ValuesIn(kColourCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ColourSpaceEmbedded, Base64AndRawProfilesGiveTheProfile)
{
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    ASSERT_FALSE(adobe.isEmpty());
    const QVariant forms[] = {QVariant(QByteArray("base64:") + adobe.toBase64()),
                              QVariant(QString::fromLatin1("base64:" + adobe.toBase64())), QVariant(adobe)};
    for (const QVariant &form : forms) {
        // The profile outranks the maker notes and the description.
        const VExifToolMetadata metadata({{"ICC_Profile:ICC_Profile", form},
                                          {"MakerNotes:ColorSpace", 1LL},
                                          {"EXIF:Make", text("Canon")},
                                          {"ICC_Profile:ProfileDescription", text("sRGB IEC61966-2.1")}});
        MetadataLog log;
        const QColorSpace answer = metadata.colorSpace();
        EXPECT_TRUE(answer.isValid());
        EXPECT_EQ(answer.primaries(), QColorSpace::Primaries::AdobeRgb);
        EXPECT_TRUE(log.has(QtInfoMsg, QStringLiteral("Using embedded color profile: ")));
        EXPECT_TRUE(warnings(log).isEmpty());
    }
}

TEST(ColourSpaceEmbedded, MissingProfileIsInvalid)
{
    EXPECT_FALSE(VExifToolMetadata(QVariantMap{}).colorSpaceEmbedded().isValid());
}

TEST(ColourSpaceLog, MakerNoteLineShowsLowerCaseNames)
{
    const VExifToolMetadata metadata(
        {{"MakerNotes:ColorSpace", 2LL}, {"EXIF:Make", text("Canon")}, {"EXIF:Model", text("Canon EOS R5")}});
    MetadataLog log;
    metadata.colorSpace();
    EXPECT_TRUE(log.has(QtInfoMsg, QStringLiteral("Contains colorspace inside makernotes: \"canon\" \"canon eos r5\" 2")))
        << log.messages().join(QLatin1Char('|'));
}

// ---- Monochrome ---------------------------------------------------------------------------------

struct GreyCase
{
    const char *name;
    QVariantMap map;
    bool expected;
};

const GreyCase kGreyCases[] = {
    {"photometric_black_is_zero", {{"EXIF:PhotometricInterpretation", 0LL}}, true},
    {"photometric_min_is_black", {{"EXIF:PhotometricInterpretation", 1LL}}, true},
    {"photometric_rgb", {{"EXIF:PhotometricInterpretation", 2LL}}, false},
    {"photometric_negative", {{"EXIF:PhotometricInterpretation", -1LL}}, false},
    {"rgb_but_look_converts",
     {{"EXIF:PhotometricInterpretation", 2LL}, {"XMP:LookParametersConvertToGrayscale", text("True")}}, true},
    {"look_false", {{"XMP:LookParametersConvertToGrayscale", text("False")}}, false},
    {"photo_style_4", {{"MakerNotes:PhotoStyle", 4LL}}, true},
    {"photo_style_11", {{"MakerNotes:PhotoStyle", 11LL}}, true},
    {"photo_style_15", {{"MakerNotes:PhotoStyle", 15LL}}, true},
    {"photo_style_12", {{"MakerNotes:PhotoStyle", 12LL}}, false},
    {"photo_style_16", {{"MakerNotes:PhotoStyle", 16LL}}, false},
    {"one_component", {{"File:ColorComponents", 1LL}}, true},
    {"three_components", {{"File:ColorComponents", 3LL}}, false},
    {"preview_monochrome", {{"EXIF:PreviewColorSpace", 1LL}}, true},
    {"camera_monochrome_any_case", {{"XMP:CameraProfile", text("camera monochrome")}}, true},
    {"adobe_standard", {{"XMP:CameraProfile", text("Adobe Standard")}}, false},
    {"nothing", {}, false},
};

class Monochrome : public ::testing::TestWithParam<GreyCase>
{
};

TEST_P(Monochrome, AnyRuleThatHoldsDecides)
{
    MetadataLog log;
    EXPECT_EQ(VExifToolMetadata(GetParam().map).isGrayscale(), GetParam().expected);
    EXPECT_TRUE(log.entries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Monochrome, ::testing::ValuesIn(kGreyCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
