// Colour space choice (embedded profile, maker notes, description and EXIF codes) and monochrome.
#include "casenames.h"
#include "testhelpers.h"

#include <metadata/vexiftoolmetadata.h>

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QFile>

namespace {

QString text(const char *value)
{
    return QString::fromUtf8(value);
}

QStringList warnings(const MetadataLog &log)
{
    // Keeps the warnings in the order they were logged and leaves out the other levels. Comparing
    // with a full list therefore catches extra, missing and reordered warnings, while an
    // information line does not disturb it.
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
    // Checked only when valid is true; the rows for invalid answers carry sRGB just to fill the
    // field.
    VColorSpace::NamedColorSpace expected;
    // The exact warnings, in order; an empty list demands that there be none.
    QStringList warnings;
};

// Covers both ways to fail. A known maker with an unknown code logs two warnings, one from the
// maker's table entry and one from the end of the function; an unknown make logs only the second.
// "canon inc." and "Canon" show that the Canon match is exact and in lower case, whereas "samsung
// techwin" matches by a part.
const MakerCase kMakerCases[] = {
    {"canon_srgb", "canon", 1, true, VColorSpace::SRgb, {}},
    {"canon_adobe", "canon", 2, true, VColorSpace::AdobeRgb, {}},
    {"canon_uncalibrated", "canon", 65535, true, VColorSpace::SRgb,
     {"Unhandled colorspace: Canon Uncalibrated. Defaulting to sRGB."}},
    {"canon_unknown_code", "canon", 3, false, VColorSpace::SRgb,
     {"Unhandled colorspace: Canon 3", "Unhandled colorspace maker: \"canon\" \"m\" 3"}},
    {"canon_with_more_words", "canon inc.", 2, false, VColorSpace::SRgb,
     {"Unhandled colorspace maker: \"canon inc.\" \"m\" 2"}},
    {"olympus_prophoto", "olympus imaging corp.", 2, true, VColorSpace::ProPhotoRgb, {}},
    {"om_system_prophoto", "om digital solutions", 2, true, VColorSpace::ProPhotoRgb, {}},
    {"olympus_zero_srgb", "olympus corporation", 0, true, VColorSpace::SRgb, {}},
    {"nikon_srgb", "nikon corporation", 1, true, VColorSpace::SRgb, {}},
    {"nikon_zero", "nikon corporation", 0, false, VColorSpace::SRgb,
     {"Unhandled colorspace: Nikon 0", "Unhandled colorspace maker: \"nikon corporation\" \"m\" 0"}},
    {"sony_adobe", "sony", 2, true, VColorSpace::AdobeRgb, {}},
    {"sony_zero", "sony", 0, false, VColorSpace::SRgb,
     {"Unhandled colorspace: Sony 0", "Unhandled colorspace maker: \"sony\" \"m\" 0"}},
    {"samsung_zero_srgb", "samsung", 0, true, VColorSpace::SRgb, {}},
    {"samsung_adobe", "samsung techwin", 1, true, VColorSpace::AdobeRgb, {}},
    {"upper_case_make_matches_nothing", "Canon", 1, false, VColorSpace::SRgb,
     {"Unhandled colorspace maker: \"Canon\" \"m\" 1"}},
    {"no_make", "", 1, false, VColorSpace::SRgb, {"Unhandled colorspace maker: \"\" \"m\" 1"}},
};

class MakerNoteColour : public ::testing::TestWithParam<MakerCase>
{
};

TEST_P(MakerNoteColour, DecodesTheMakersCode)
{
    const MakerCase &c = GetParam();
    // Set up before the call so that the messages of that call are captured.
    MetadataLog log;
    // An empty map is enough, because colorFromMakernotes() works from its arguments alone.
    const VColorSpace answer =
        VExifToolMetadata(QVariantMap{}).colorFromMakernotes(text(c.make), QStringLiteral("m"), c.code);
    EXPECT_EQ(answer.isValid(), c.valid);
    // An invalid answer has no space worth comparing.
    if (c.valid) {
        EXPECT_EQ(answer, VColorSpace(c.expected));
    }
    EXPECT_EQ(warnings(log), c.warnings);
}

// The row's name becomes the end of the test's name. GoogleTest needs these to be unique within
// the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MakerNoteColour, ::testing::ValuesIn(kMakerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Whole colour-space rule --------------------------------------------------------------------

struct ColourCase
{
    const char *name;
    QVariantMap map;
    // No validity flag is needed as in MakerCase, since colorSpace() falls back to sRGB.
    VColorSpace::NamedColorSpace expected;
    QStringList warnings;
};

// Rows with several tags show which source wins and what happens when one fails. In
// canon_unknown_code_then_description, code 3 is not in Canon's list, so two warnings are logged
// and "Adobe RGB (1998)" decides. In makernote_without_make the make is only in the maker notes,
// which colorSpace() does not consult for it, so the code goes unmatched and EXIF:ColorSpace 1
// gives sRGB. In uncalibrated_exif_then_preview, 65535 is logged and preview code 3 gives Adobe
// RGB.
const ColourCase kColourCases[] = {
    {"makernote_decides", {{"MakerNotes:ColorSpace", 2LL}, {"EXIF:Make", text("Canon")},
                           {"ICC_Profile:ProfileDescription", text("sRGB IEC61966-2.1")}},
     VColorSpace::AdobeRgb, {}},
    {"unusable_embedded_profile_skipped",
     {{"ICC_Profile:ICC_Profile", text("base64:bm90IGEgcHJvZmlsZQ==")}, {"MakerNotes:ColorSpace", 2LL},
      {"EXIF:Make", text("Canon")}},
     VColorSpace::AdobeRgb, {}},
    {"canon_unknown_code_then_description",
     {{"MakerNotes:ColorSpace", 3LL}, {"EXIF:Make", text("Canon")}, {"ICC_Profile:ProfileDescription",
                                                                      text("Adobe RGB (1998)")}},
     VColorSpace::AdobeRgb, {"Unhandled colorspace: Canon 3", "Unhandled colorspace maker: \"canon\" \"\" 3"}},
    {"makernote_without_make",
     {{"MakerNotes:ColorSpace", 1LL}, {"MakerNotes:Make", text("Canon")}, {"EXIF:ColorSpace", 1LL}},
     VColorSpace::SRgb, {"Unhandled colorspace maker: \"\" \"\" 1"}},
    {"description_srgb", {{"ICC_Profile:ProfileDescription", text("sRGB IEC61966-2.1")}}, VColorSpace::SRgb, {}},
    {"description_adobe", {{"ICC_Profile:ProfileDescription", text("Adobe RGB (1998)")}}, VColorSpace::AdobeRgb, {}},
    {"description_prophoto", {{"ICC_Profile:ProfileDescription", text("ProPhoto RGB")}}, VColorSpace::ProPhotoRgb, {}},
    {"description_srgb_before_adobe", {{"ICC_Profile:ProfileDescription", text("ADOBE's SRGB IEC copy")}},
     VColorSpace::SRgb, {}},
    {"description_unknown_then_codes",
     {{"ICC_Profile:ProfileDescription", text("Display P3")}, {"EXIF:PreviewColorSpace", 4LL}},
     VColorSpace::ProPhotoRgb, {"ICC Profile doesn't match sRGB, AdobeRGB, or ProPhoto: \"Display P3\""}},
    {"uncalibrated_exif_then_preview", {{"EXIF:ColorSpace", 65535LL}, {"EXIF:PreviewColorSpace", 3LL}},
     VColorSpace::AdobeRgb, {"EXIF ColorSpace unknown value: 65535"}},
    {"preview_srgb", {{"EXIF:PreviewColorSpace", 2LL}}, VColorSpace::SRgb, {}},
    {"unknown_codes_default",
     {{"EXIF:ColorSpace", 2LL}, {"EXIF:PreviewColorSpace", 1LL}},
     VColorSpace::SRgb,
     {"EXIF ColorSpace unknown value: 2", "EXIF previewColorSpace unknown value: 1",
      "ICC Profile description not found, defaulting to sRGB."}},
    {"nothing", {}, VColorSpace::SRgb, {"ICC Profile description not found, defaulting to sRGB."}},
};

class ColourSpace : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(ColourSpace, ChoosesBySourcePriority)
{
    const ColourCase &c = GetParam();
    MetadataLog log;
    const VColorSpace answer = VExifToolMetadata(c.map).colorSpace();
    EXPECT_EQ(answer, VColorSpace(c.expected)) << answer.description();
    // Also shows that the search stops at the deciding source, as later ones would add warnings of
    // their own.
    EXPECT_EQ(warnings(log), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourSpace, ::testing::ValuesIn(kColourCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ColourSpaceEmbedded, Base64AndRawProfilesGiveTheProfile)
{
    const QByteArray adobe = VColorSpace(VColorSpace::AdobeRgb).iccProfile();
    // A named space holds no bytes, so the profile comes from the plug-in and is empty without it.
    // The test stops here then, since the forms below would have nothing to decode.
    ASSERT_FALSE(adobe.isEmpty());
    // The same profile as prefixed bytes, as prefixed text and as raw bytes. The first two take
    // the decoding branch of colorSpaceEmbedded(), the third passes through unchanged.
    const QVariant forms[] = {QVariant(QByteArray("base64:") + adobe.toBase64()),
                              QVariant(QString::fromLatin1("base64:" + adobe.toBase64())), QVariant(adobe)};
    for (const QVariant &form : forms) {
        // The profile outranks the maker notes and the description.
        const VExifToolMetadata metadata({{"ICC_Profile:ICC_Profile", form},
                                          {"MakerNotes:ColorSpace", 1LL},
                                          {"EXIF:Make", text("Canon")},
                                          {"ICC_Profile:ProfileDescription", text("sRGB IEC61966-2.1")}});
        MetadataLog log;
        const VColorSpace answer = metadata.colorSpace();
        EXPECT_TRUE(answer.isValid());
        // The maker code and the description both say sRGB, so Adobe RGB can only have come from
        // the profile.
        EXPECT_EQ(answer, VColorSpace(VColorSpace::AdobeRgb));
        EXPECT_EQ(answer.iccProfile(), adobe) << "the profile is kept as read";
        EXPECT_TRUE(log.has(QtInfoMsg, QStringLiteral("Using embedded color profile: ")));
        EXPECT_TRUE(warnings(log).isEmpty());
    }
}

TEST(ColourSpaceEmbedded, MissingProfileIsInvalid)
{
    // The absent tag gives empty bytes, for which fromIccProfile() returns before it hashes
    // anything or asks the plug-in.
    EXPECT_FALSE(VExifToolMetadata(QVariantMap{}).colorSpaceEmbedded().isValid());
}

TEST(ColourSpaceLog, MakerNoteLineShowsLowerCaseNames)
{
    // The tags keep their capitals here; colorSpace() lowers them before it logs them and looks up
    // the maker.
    const VExifToolMetadata metadata(
        {{"MakerNotes:ColorSpace", 2LL}, {"EXIF:Make", text("Canon")}, {"EXIF:Model", text("Canon EOS R5")}});
    MetadataLog log;
    metadata.colorSpace();
    EXPECT_TRUE(log.has(QtInfoMsg, QStringLiteral("Contains colorspace inside makernotes: \"canon\" \"canon eos r5\" 2")))
        << log.messages().join(QLatin1Char('|'));
}

// ---- The colour-space value ---------------------------------------------------------------------

// Qt's profile of a named space, or of a space that is named by nothing (sRGB primaries, gamma 1.8).
QByteArray profileOf(int named)
{
    // Qt numbers its named spaces from 1, which leaves 0 free to ask for the unnamed one.
    return named ? QColorSpace(QColorSpace::NamedColorSpace(named)).iccProfile()
                 : QColorSpace(QColorSpace::Primaries::SRgb, 1.8f).iccProfile();
}

struct SpaceCase
{
    const char *name;
    VColorSpace first;
    VColorSpace second;
    bool equal; // as Qt's colour spaces compare
};

// Built during static initialisation, so the profiles are read and the plug-in is looked up before
// any test starts. In the last row both sides are invalid and yet unequal, because one holds bytes
// and the other none.
const SpaceCase kSpaceCases[] = {
    {"defaults", VColorSpace(), VColorSpace(), true},
    {"default_and_named", VColorSpace(), VColorSpace::SRgb, false},
    {"same_name", VColorSpace::AdobeRgb, VColorSpace::AdobeRgb, true},
    {"other_name", VColorSpace::SRgb, VColorSpace::DisplayP3, false},
    {"srgb_profile_and_name", VColorSpace::fromIccProfile(profileOf(QColorSpace::SRgb)), VColorSpace::SRgb, true},
    {"prophoto_profile_and_name", VColorSpace::fromIccProfile(profileOf(QColorSpace::ProPhotoRgb)),
     VColorSpace::ProPhotoRgb, true},
    {"unnamed_profile_and_srgb", VColorSpace::fromIccProfile(profileOf(0)), VColorSpace::SRgb, false},
    {"unnamed_profiles", VColorSpace::fromIccProfile(profileOf(0)), VColorSpace::fromIccProfile(profileOf(0)), true},
    {"broken_profile_and_default", VColorSpace::fromIccProfile("not a profile"), VColorSpace(), false},
};

class ColourSpaceValue : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(ColourSpaceValue, ComparesAsQtDoes)
{
    const SpaceCase &c = GetParam();
    EXPECT_EQ(c.first == c.second, c.equal);
    // Equality has to hold in both directions, also when only one side has a profile.
    EXPECT_EQ(c.second == c.first, c.equal);
    // Rebuilds the value as a QColorSpace: from the name if it is valid and holds no bytes,
    // otherwise from the bytes. A default value has neither, and Qt reads empty bytes as an
    // invalid space.
    const auto qt = [](const VColorSpace &space) {
        return space.profile().isEmpty() && space.isValid()
                   ? QColorSpace(QColorSpace::NamedColorSpace(space.namedColorSpace()))
                   : QColorSpace::fromIccProfile(space.profile());
    };
    EXPECT_EQ(c.first.isValid(), qt(c.first).isValid());
    // Checks the expected column against Qt itself, so a wrong entry in the table cannot pass
    // unnoticed.
    EXPECT_EQ(qt(c.first) == qt(c.second), c.equal) << "the table itself follows Qt";
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourSpaceValue, ::testing::ValuesIn(kSpaceCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ColourSpaceValue, ProfilesAreKeptAsReadAndNamedSpacesWrittenAsQtWritesThem)
{
    const QByteArray unnamed = profileOf(0);
    // Stored bytes are returned as they are, without being written anew.
    EXPECT_EQ(VColorSpace::fromIccProfile(unnamed).iccProfile(), unnamed);
    // Here there are no stored bytes, so the plug-in writes the profile and must match Qt byte for
    // byte.
    EXPECT_EQ(VColorSpace(VColorSpace::AdobeRgb).iccProfile(), profileOf(QColorSpace::AdobeRgb));
    EXPECT_FALSE(VColorSpace::fromIccProfile("not a profile").isValid());
    // Neither bytes nor a valid name: the answer is empty without asking the plug-in.
    EXPECT_TRUE(VColorSpace().iccProfile().isEmpty());
}

// The ICC profile of a JPEG file stored in one APP2 segment.
QByteArray jpegProfile(const char *name)
{
    QFile file(QStringLiteral(VARNEL_TESTDATA_DIR "/") + QLatin1String(name));
    // Failures give empty bytes, which the size check in the calling test turns into a clear stop.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The length is given because the tag ends in a zero byte, which would be lost if the text
    // were measured as a C string.
    const qsizetype tag = data.indexOf(QByteArray("ICC_PROFILE\0", 12));
    // The segment's length sits in the two bytes before the tag. The test also covers -1, returned
    // when the tag is not found.
    if (tag < 2)
        return {};
    // The high byte comes first. The casts keep bytes of 0x80 and above from turning negative
    // where char is signed.
    const int segment = (uchar(data[tag - 2]) << 8) | uchar(data[tag - 1]); // counts its own two bytes
    // 14 is the 12-byte tag plus one byte each for the chunk's number and the chunk count. A
    // profile of 3144 bytes has a segment length of 3160, and 3160 - 2 - 14 = 3144.
    return data.mid(tag + 14, segment - 2 - 14);
}

// Profiles recognised without the plug-in are read as Qt reads them.
TEST(ColourSpaceValue, KnownProfilesAreReadAsQtReadsThem)
{
    const QByteArray profile = jpegProfile("camera-jpeg/Canon_40D.jpg");
    // The size noted beside the entry in kKnownProfiles; a missing or different file stops the
    // test here.
    ASSERT_EQ(profile.size(), 3144);
    const VColorSpace space = VColorSpace::fromIccProfile(profile);
    // Qt reads the same bytes independently, which checks the name that the digest table gives
    // them.
    const QColorSpace qt = QColorSpace::fromIccProfile(profile);
    EXPECT_TRUE(space.isValid());
    EXPECT_EQ(qt.isValid(), space.isValid());
    EXPECT_EQ(space, VColorSpace(VColorSpace::SRgb));
    EXPECT_EQ(qt, QColorSpace(QColorSpace::SRgb));
    // Recognising the profile by its digest must not replace its bytes with a newly written
    // profile.
    EXPECT_EQ(space.iccProfile(), profile);
}

// ---- Monochrome ---------------------------------------------------------------------------------

struct GreyCase
{
    const char *name;
    QVariantMap map;
    bool expected;
};

// Besides one row for each accepted code, the table tries near misses: -1 and 2 around the
// photometric codes, 12 between and 16 beyond the listed photo styles. rgb_but_look_converts shows
// that an RGB code does not end the search, and the empty map shows that absent tags are not read
// as 0.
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
    // No message of any level is expected: isGrayscale() treats missing tags and unknown codes as
    // ordinary and stays silent.
    EXPECT_TRUE(log.entries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Monochrome, ::testing::ValuesIn(kGreyCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
