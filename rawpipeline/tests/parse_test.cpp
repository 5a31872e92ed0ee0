/*
 * Runs LibRaw records built in memory, together with tag maps, through VRawData::parse and checks
 * the values and log messages it leaves. A test starts from a zeroed record, changes the fields it
 * is about, has it parsed and reads the result from TestRawData; the last suite goes on to compare
 * two parsed frames with developsAlike. Two orders meet in the expectations: LibRaw keeps
 * multipliers and black levels by colour index, while the parsed arrays go by position in the 2x2
 * CFA cell. A MessageCapture is created before the parse whose messages are checked.
 */
#include "rawtestsupport.h"

#include <casenames.h>
#include <messagecapture.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace rawtest;

namespace {

std::array<int, 4> slotsOf(const TestRawData &data)
{
    return {data.cfaSlot[0], data.cfaSlot[1], data.cfaSlot[2], data.cfaSlot[3]};
}

// The reference parameter accepts only arrays of exactly four floats. As std::array the values
// compare element by element with no tolerance, where plain arrays would decay to pointers, so an
// expectation must be exactly the float that parse computes.
std::array<float, 4> levelsOf(const float (&levels)[4])
{
    return {levels[0], levels[1], levels[2], levels[3]};
}

struct CfaCase
{
    const char *name;
    // LibRaw packs two bits of colour index per position, lowest bits first. The byte 0x94 is
    // binary 10 01 01 00 and reads 0, 1, 1, 2, which "RGBG" turns into RGGB; 0xb4 reads 0, 1, 3, 2
    // and spells the same. The value 9 read the same way gives 1, 2, 0, 0, hence GBRR.
    uint32_t filters;
    const char *pattern;
    // One channel slot per position, row by row. Red is 0, the first green 1, the second green 2
    // and blue 3, so BGGR gives {3, 1, 2, 0}. The second green gets 2 whether its colour index is
    // 1 or 3.
    std::array<int, 4> cellSlots;
};

// Layouts as LibRaw reports them: the four Bayer phases, the Kodak DC50's value, and the special
// values of X-Trans (9) and demosaiced frames (0).
const CfaCase kCfaCases[] = {
    {"rggb", 0x94949494, "RGGB", {0, 1, 2, 3}},
    {"rggb_second_green_apart", 0xb4b4b4b4, "RGGB", {0, 1, 2, 3}},
    {"bggr", 0x16161616, "BGGR", {3, 1, 2, 0}},
    {"grbg", 0x61616161, "GRBG", {1, 0, 3, 2}},
    {"gbrg", 0x49494949, "GBRG", {1, 3, 0, 2}},
    {"kodak_dc50", 0xe1e1e1e1, "GRBG", {1, 0, 3, 2}},
    {"xtrans", 9, "GBRR", {1, 3, 0, 0}},
    {"demosaiced", 0, "RRRR", {0, 0, 0, 0}},
};

class CfaLayout : public ::testing::TestWithParam<CfaCase> {};

TEST_P(CfaLayout, GivesPatternAndChannelSlots)
{
    const CfaCase &c = GetParam();
    MessageCapture log;
    // The record is a temporary that is freed at the end of this statement, so the checks below
    // read only what parse stored in data.
    const auto data = parsed(*bayerRecord(c.filters));
    EXPECT_EQ(data->cfaPattern.toStdString(), c.pattern);
    EXPECT_EQ(slotsOf(*data), c.cellSlots);
    EXPECT_TRUE(log.contains(QStringLiteral("CFA Pattern: \"%1\"").arg(c.pattern)));
}

// The generator uses the case name as the test name. GoogleTest needs these to be unique within
// the suite and free of spaces and dashes, which binds new table rows too.
INSTANTIATE_TEST_SUITE_P(LibRawFilters, CfaLayout, ::testing::ValuesIn(kCfaCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A plain TEST may share the fixture's name: the parameterised runs are registered as
// LibRawFilters/CfaLayout, so the two suites don't mix fixture classes.
TEST(CfaLayout, MissingLetterEndsThePattern)
{
    auto raw = bayerRecord(0x94949494);
    // The copy puts its terminator at index 2 and leaves the old G at index 3. Colour indices 0,
    // 1, 1, 2 then give R, G, G and a null character, which has to end the text instead of being
    // appended to it.
    std::strcpy(raw->idata.cdesc, "RG"); // index 2 (blue, the last position) has no letter
    const auto data = parsed(*raw);
    EXPECT_EQ(data->cfaPattern, QStringLiteral("RGG"));
}

struct BalanceCase
{
    const char *name;
    uint32_t filters;
    // By colour index: red, green, blue, second green. A 0 in the last place means that LibRaw has
    // no separate value for the second green.
    std::array<float, 4> camMul;
    std::array<float, 4> expected; // by CFA position
    float red, blue;
    // Tells the camera's multipliers from the fallback, which the numbers alone could not do if
    // both came out as 1.
    const char *logged;
};

// Usable multipliers are divided by the smallest one: 2048, 1024, 1536 become 2, 1, 1.5, and 0.5,
// 0.25, 0.75 become 2, 1, 3. A missing or NaN second green is left out of that minimum and the
// first green serves both positions. A zero, negative or NaN red or blue rejects the whole set, so
// no mixture of camera and fallback values can arise.
const BalanceCase kBalanceCases[] = {
    {"rggb_second_green_missing", 0x94949494, {2.0f, 1.0f, 1.5f, 0}, {2.0f, 1.0f, 1.0f, 1.5f}, 2.0f, 1.5f,
     "Able to get camera white balance"},
    {"scaled_to_smallest", 0x94949494, {2048, 1024, 1536, 1024}, {2.0f, 1.0f, 1.0f, 1.5f}, 2.0f, 1.5f,
     "Able to get camera white balance"},
    {"bggr_positions", 0x16161616, {2.0f, 1.0f, 1.5f, 0}, {1.5f, 1.0f, 1.0f, 2.0f}, 2.0f, 1.5f,
     "Able to get camera white balance"},
    {"scaled_up_to_smallest", 0x94949494, {0.5f, 0.25f, 0.75f, 0.25f}, {2.0f, 1.0f, 1.0f, 3.0f}, 2.0f, 3.0f,
     "Able to get camera white balance"},
    // LibRaw's multipliers where the file names none: white balance 1.0 (no daylight multipliers).
    {"none_named", 0x94949494, {0, 1.0f, 0, 0}, {1, 1, 1, 1}, 1, 1, "Cannot read camera white balance"},
    {"not_finite", 0x94949494, {NAN, 1.0f, 1.5f, 0}, {1, 1, 1, 1}, 1, 1, "Cannot read camera white balance"},
    {"negative", 0x94949494, {2.0f, 1.0f, -1.5f, 0}, {1, 1, 1, 1}, 1, 1, "Cannot read camera white balance"},
    {"second_green_unusable", 0x94949494, {2.0f, 1.0f, 1.5f, NAN}, {2.0f, 1.0f, 1.0f, 1.5f}, 2.0f, 1.5f,
     "Able to get camera white balance"},
};

class BayerWhiteBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(BayerWhiteBalance, ComesFromCameraMultipliers)
{
    const BalanceCase &c = GetParam();
    MessageCapture log;
    const auto data = parsed(*bayerRecord(c.filters, 0, 65535, c.camMul));
    EXPECT_EQ(levelsOf(data->whiteBalanceCfa), c.expected);
    EXPECT_FLOAT_EQ(data->redBalance, c.red);
    EXPECT_FLOAT_EQ(data->blueBalance, c.blue);
    EXPECT_TRUE(log.contains(c.logged));
}

INSTANTIATE_TEST_SUITE_P(Multipliers, BayerWhiteBalance, ::testing::ValuesIn(kBalanceCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WhiteBalance, LinearDngUsesAnalogBalance)
{
    auto raw = bayerRecord(0); // demosaiced: no Bayer pattern
    raw->idata.dng_version = 0x01040000;
    const float analog[4] = {1.25f, 1.0f, 0.8f, 0};
    std::copy(analog, analog + 4, raw->color.dng_levels.analogbalance);
    MessageCapture log;
    const auto data = parsed(*raw, {{"EXIF:PhotometricInterpretation", 34892}});
    // The analog balance is taken as it stands, not scaled to its smallest value: blue stays 0.8.
    // The positions are R, G, G, B although this frame's channel slots are all 0. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(levelsOf(data->whiteBalanceCfa), (std::array<float, 4>{1.25f, 1.0f, 1.0f, 0.8f}));
    EXPECT_FLOAT_EQ(data->redBalance, 1.25f);
    EXPECT_FLOAT_EQ(data->blueBalance, 0.8f);
    EXPECT_TRUE(log.contains("Able to get camera white balance from analog balance"));
}

// X-Trans and monochrome frames have neither a Bayer layout nor an analog balance: they must not
// develop black.
TEST(WhiteBalance, WithoutBayerOrAnalogBalanceFallsBackToDaylightOrOne)
{
    // These camera multipliers are usable numbers, but without a Bayer layout they are passed
    // over. The daylight set below differs from them in red and blue, so the result shows which
    // one was read.
    auto raw = bayerRecord(9, 0, 65535, {1.8f, 1.0f, 1.4f, 0});
    const float daylight[4] = {2.0f, 1.0f, 1.6f, 0};
    std::copy(daylight, daylight + 4, raw->color.pre_mul);
    {
        MessageCapture log;
        const auto data = parsed(*raw);
        // Positions read G, B, R, R (colour indices 1, 2, 0, 0).
        EXPECT_EQ(levelsOf(data->whiteBalanceCfa), (std::array<float, 4>{1.0f, 1.6f, 2.0f, 2.0f}));
        EXPECT_FLOAT_EQ(data->redBalance, 2.0f);
        EXPECT_FLOAT_EQ(data->blueBalance, 1.6f);
        EXPECT_TRUE(log.contains("Cannot read camera white balance. Output color will be bad."));
        EXPECT_TRUE(log.contains("daylight white balance"));
    }
    // With the daylight multipliers gone as well, the last step of the fallback is 1 at every
    // position. The next parsed call builds a new frame, so nothing carries over from the block
    // above.
    std::fill(raw->color.pre_mul, raw->color.pre_mul + 4, 0.0f);
    MessageCapture log;
    const auto data = parsed(*raw);
    EXPECT_EQ(levelsOf(data->whiteBalanceCfa), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_TRUE(log.contains("white balance of 1.0"));
}

// A Bayer frame without usable camera multipliers takes the daylight ones, scaled so that the
// smallest is 1 as the camera's are.
TEST(WhiteBalance, DaylightMultipliersBelowOneAreScaledUp)
{
    // A red and blue of 0 make the camera set unusable. Dividing the daylight values 0.5, 1, 1.5
    // by 0.5 gives 1, 2, 3, laid out as R, G, G, B.
    auto raw = bayerRecord(0x94949494, 0, 65535, {0, 1.0f, 0, 0});
    const float daylight[4] = {0.5f, 1.0f, 1.5f, 0};
    std::copy(daylight, daylight + 4, raw->color.pre_mul);
    const auto data = parsed(*raw);
    EXPECT_EQ(levelsOf(data->whiteBalanceCfa), (std::array<float, 4>{1.0f, 2.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(data->redBalance, 1.0f);
    EXPECT_FLOAT_EQ(data->blueBalance, 3.0f);
}

// LibRaw's per-channel black levels are indexed by colour (red, green, blue, second green).
TEST(Levels, ComeFromTheBlackOfEachPositionsColourAndTheMaximum)
{
    // Each position gets the common black plus the offset of its colour index. The layout reads 0,
    // 1, 3, 2, so the offsets 0, 5, 9, 7 give 100, 105, 109, 107; adding them in storage order
    // would swap the last two.
    auto raw = bayerRecord(0xb4b4b4b4, 100, 4000); // R G / G2 B
    raw->color.cblack[1] = 5;
    raw->color.cblack[2] = 7;
    raw->color.cblack[3] = 9;
    const auto data = parsed(*raw);
    EXPECT_EQ(levelsOf(data->blackLevel), (std::array<float, 4>{100, 105, 109, 107}));
    EXPECT_EQ(levelsOf(data->whiteLevel), (std::array<float, 4>{4000, 4000, 4000, 4000}));

    auto demosaiced = bayerRecord(0, 100, 4000); // no layout: by position
    // Every position has colour index 0 here, so a lookup by colour would give 100 throughout. The
    // 109 in the last place shows that the offset was taken by position.
    demosaiced->color.cblack[3] = 9;
    EXPECT_EQ(levelsOf(parsed(*demosaiced)->blackLevel), (std::array<float, 4>{100, 100, 100, 109}));
}

struct FujiCase
{
    const char *name;
    QVariant value;
    std::array<float, 4> expected;
};

// The list replaces the record's level of 64 position by position. Two numbers leave the last two
// positions at 64, while text that is not a number counts as 0 and does not keep the old level.
const FujiCase kFujiCases[] = {
    {"four_values", QStringLiteral("1024 1024 1024 1024"), {1024, 1024, 1024, 1024}},
    {"short_list_keeps_the_rest", QStringLiteral("1000 1001"), {1000, 1001, 64, 64}},
    {"not_numbers", QStringLiteral("a b c d"), {0, 0, 0, 0}},
};

class FujiBlackLevel : public ::testing::TestWithParam<FujiCase> {};

TEST_P(FujiBlackLevel, ReplacesTheRecordLevels)
{
    const FujiCase &c = GetParam();
    const auto data = parsed(*bayerRecord(0x94949494, 64), {{"RAF:BlackLevel", c.value}});
    EXPECT_EQ(levelsOf(data->blackLevel), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lists, FujiBlackLevel, ::testing::ValuesIn(kFujiCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct DngBlackCase
{
    const char *name;
    uint32_t recordBlack;
    QVariantMap metadata;
    float expected;
};

// The tag counts only in a DNG, matched without regard to case, and only where its directory's
// PhotometricInterpretation is numerically 32803; int, qlonglong and double all qualify, text does
// not. Its first number goes to all four positions and can raise the record's level but not lower
// it. Where two directories qualify, the later key decides, not the larger level: 128 wins over
// 256.
const DngBlackCase kDngBlackCases[] = {
    {"raised_to_the_sub_ifd_level", 0,
     {{"File:FileType", "DNG"}, {"SubIFD:BlackLevel", "512 512 512 512"},
      {"SubIFD:PhotometricInterpretation", qlonglong(32803)}},
     512},
    {"record_already_higher", 600,
     {{"File:FileType", "DNG"}, {"SubIFD:BlackLevel", "512 512 512 512"},
      {"SubIFD:PhotometricInterpretation", qlonglong(32803)}},
     600},
    {"photometric_as_text_ignored", 0,
     {{"File:FileType", "DNG"}, {"SubIFD:BlackLevel", "512"}, {"SubIFD:PhotometricInterpretation", "32803"}},
     0},
    {"preview_ifd_ignored", 0,
     {{"File:FileType", "DNG"}, {"IFD0:BlackLevel", "512"}, {"IFD0:PhotometricInterpretation", 2}},
     0},
    {"not_a_dng", 0,
     {{"File:FileType", "NEF"}, {"SubIFD:BlackLevel", "512"}, {"SubIFD:PhotometricInterpretation", 32803}},
     0},
    {"last_key_wins", 0,
     {{"File:FileType", "dng"}, {"SubIFD1:BlackLevel", "256"}, {"SubIFD1:PhotometricInterpretation", 32803},
      {"SubIFD2:BlackLevel", "128 1"}, {"SubIFD2:PhotometricInterpretation", 32803.0}},
     128},
};

class DngBlackLevel : public ::testing::TestWithParam<DngBlackCase> {};

TEST_P(DngBlackLevel, ComesFromTheMosaicImageDirectory)
{
    const DngBlackCase &c = GetParam();
    MessageCapture log;
    const auto data = parsed(*bayerRecord(0x94949494, c.recordBlack), c.metadata);
    EXPECT_EQ(levelsOf(data->blackLevel), (std::array<float, 4>{c.expected, c.expected, c.expected, c.expected}));
    // The message has to appear exactly when the level changes. A record at 600 stays above the
    // tag's 512, so nothing may be logged.
    EXPECT_EQ(log.contains("DNG metadata: Assign blacklevel from dng metadata"), c.expected != c.recordBlack);
}

INSTANTIATE_TEST_SUITE_P(Metadata, DngBlackLevel, ::testing::ValuesIn(kDngBlackCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Parse, InvalidRecordChangesNothing)
{
    MessageCapture log;
    const VExifToolMetadata metadata = metadataOf({{"EXIF:Orientation", 6}});
    // The null record stops parse before it reads the tags: orientation stays 1 although the
    // metadata says 6, and no summary is logged.
    TestRawData data(nullptr, metadata, true);
    data.parse(metadata);
    EXPECT_FALSE(data.isValid());
    EXPECT_TRUE(log.contains("RAW data is not valid, cannot parse."));
    EXPECT_EQ(data.orientation, 1);
    EXPECT_TRUE(data.cfaPattern.isEmpty());
    EXPECT_EQ(levelsOf(data.whiteLevel), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(log.contains("Parsed RAW Metadata:"));
}

TEST(Parse, UnusableFrameFlagStillParses)
{
    const auto raw = bayerRecord(0x94949494, 0, 1000);
    const VExifToolMetadata metadata = metadataOf({{"EXIF:Orientation", 8}});
    // The flag makes isValid() false, as the null record does above, yet parse has a record to
    // work on and must fill the fields. The caller therefore can't take filled fields as a sign of
    // a valid frame. The record is held in a local because parse runs in a later statement.
    TestRawData data(raw.get(), metadata, false);
    EXPECT_FALSE(data.isValid());
    data.parse(metadata);
    EXPECT_EQ(data.orientation, 8);
    EXPECT_EQ(data.whiteLevel[0], 1000.0f);
}

TEST(Parse, CopiesTheColourMatrixAndLogsTheSummary)
{
    auto raw = bayerRecord(0x94949494, 16, 1023, {2.0f, 1.0f, 1.5f, 0});
    // LibRaw's matrix has a fourth column. The 9s there would show up in the comparison if the
    // copy ran through the twelve floats without skipping it.
    const float m[3][4] = {{1.5f, -0.25f, -0.25f, 9}, {-0.125f, 1.25f, -0.125f, 9}, {0, -0.5f, 1.5f, 9}};
    std::memcpy(raw->color.rgb_cam, m, sizeof(m));
    MessageCapture log;
    const auto data = parsed(*raw, {{"EXIF:Orientation", 3}});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(data->camera2sRGB.at<float>(r, c), m[r][c]);
    EXPECT_EQ(data->orientation, 3);
    // The summary must come as consecutive messages in this order, with whole numbers printed
    // without decimals. The balance line goes by position, so its green 1 appears twice.
    const QStringList expected = {"Parsed RAW Metadata:", "Orientation 3", "Black level 16 16 16 16",
                                  "White level 1023 1023 1023 1023", "CFA pattern \"RGGB\" - 0 1 2 3",
                                  "Red and Blue balance 2 1.5", "White balance (CFA) 2 1 1 1.5"};
    const QStringList lines = log.messages();
    const qsizetype start = lines.indexOf(expected.first());
    // Stops the test when the heading is missing, since a start of -1 would make the slice below
    // meaningless.
    ASSERT_GE(start, 0);
    EXPECT_EQ(lines.mid(start, expected.size()), expected);
    // value() yields an empty string past the end of the list, so a missing line fails the check
    // instead of reading out of range. Only the start of the matrix line is fixed, not its number
    // format.
    EXPECT_TRUE(lines.value(start + expected.size()).startsWith("camera2sRGB"));
}

} // namespace

namespace {

// A frame parsed from its record alone (as LibRaw gives it) against the same frame parsed with
// further metadata, and the same metadata over a record that differs.
struct AlikeCase
{
    const char *name;
    QVariantMap metadata;
    // Null leaves the record as it is; otherwise the function alters the copy before it is parsed.
    void (*changeRecord)(libraw_data_t &);
    bool alike;
};

// What counts is the parsed result, not the tags. A DNG level of 32 leaves the record's 64 in
// place and the frames stay alike, while 512 replaces it. One Fuji level that is off by 1 is
// enough to differ. The NaN row guards against a test of the form "difference above a limit",
// which is false for NaN and would call the frames alike.
const AlikeCase kAlikeCases[] = {
    {"same_record_and_tags", {}, nullptr, true},
    {"orientation_aside", {{"EXIF:Orientation", 6}}, nullptr, true},
    {"dng_level_below_the_record", {{"File:FileType", "DNG"}, {"SubIFD:BlackLevel", "32"},
                                    {"SubIFD:PhotometricInterpretation", 32803}}, nullptr, true},
    {"dng_level_above_the_record", {{"File:FileType", "DNG"}, {"SubIFD:BlackLevel", "512"},
                                    {"SubIFD:PhotometricInterpretation", 32803}}, nullptr, false},
    {"fuji_black_level", {{"RAF:BlackLevel", "64 64 64 65"}}, nullptr, false},
    {"white_level", {}, [](libraw_data_t &raw) { raw.color.maximum = 4000; }, false},
    {"multipliers", {}, [](libraw_data_t &raw) { raw.color.cam_mul[2] = 1.25f; }, false},
    {"layout", {}, [](libraw_data_t &raw) { raw.idata.filters = 0x16161616; }, false},
    {"colour_matrix", {}, [](libraw_data_t &raw) { raw.color.rgb_cam[1][2] = 0.5f; }, false},
    {"nan_in_the_matrix", {}, [](libraw_data_t &raw) { raw.color.rgb_cam[0][0] = NAN; }, false},
};

class DevelopsAlike : public ::testing::TestWithParam<AlikeCase> {};

TEST_P(DevelopsAlike, ComparesWhatTheDevelopmentReads)
{
    const AlikeCase &c = GetParam();
    const auto record = bayerRecord(0x94949494, 64, 4095, {2.0f, 1.0f, 1.5f, 0});
    // A member-wise copy is enough, because the pointers in a zeroed record are null and the two
    // records share no memory.
    auto other = std::make_unique<libraw_data_t>(*record);
    if (c.changeRecord)
        c.changeRecord(*other);
    const auto own = parsed(*record, {{"EXIF:Orientation", 1}});
    const auto withTags = parsed(*other, c.metadata);
    // Asked in both directions, because the answer must not depend on which frame is the argument.
    EXPECT_EQ(withTags->developsAlike(*own), c.alike);
    EXPECT_EQ(own->developsAlike(*withTags), c.alike);
}

INSTANTIATE_TEST_SUITE_P(Frames, DevelopsAlike, ::testing::ValuesIn(kAlikeCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
