/*
 * Checks what a frame record takes from LibRaw's data and from the metadata map, and the white
 * balance derived from them. Most tests fill a libraw_data_t, construct a VLibbayerline from it
 * and compare the fields, with log messages captured where a warning is part of the result. The
 * DNG levels are expected only when a DNG version and the linear photometric value come together.
 * The last test covers the library's QML resource and the meta-object of VRawData.
 */
#include "rawtestsupport.h"

#include <casenames.h>
#include <messagecapture.h>

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

using namespace rawtest;

namespace {

// NaN compares unequal to every number, so it counts neither as a 0 nor as a 1.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct BalanceCase
{
    const char *name;
    float a, b, c;
    bool usable;
};

// A single 0 makes a triple unusable, but a 1 does so only when all three are 1. The NaN rows fix
// that such a triple is accepted at any position.
const BalanceCase kBalances[] = {
    {"all_one", 1, 1, 1, false},
    {"zero_first", 0, 1, 2, false},
    {"zero_last", 2, 1, 0, false},
    {"one_differs", 1, 1, 2, true},
    {"nan_first", kNaN, 1, 2, true},
    {"nan_middle", 2, kNaN, 1, true},
    {"nan_last", 1, 1, kNaN, true},
};

class WhiteBalanceCheck : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(WhiteBalanceCheck, AcceptsNonZeroTriplesThatAreNotAllOne)
{
    // The check depends on its three arguments, so a record without LibRaw data is enough.
    const VLibbayerline record(nullptr, metadataOf());
    const BalanceCase &c = GetParam();
    EXPECT_EQ(record.validWhiteBalance(c.a, c.b, c.c), c.usable);
}

INSTANTIATE_TEST_SUITE_P(Triples, WhiteBalanceCheck, ::testing::ValuesIn(kBalances),
                         [](const auto &info) { return std::string(info.param.name); });

// A DNG record whose LibRaw levels differ from its DNG levels.
std::unique_ptr<libraw_data_t> dngRecord()
{
    auto raw = bayerRecord(0x94949494, 64, 4095);
    raw->idata.dng_version = 0x01040000;
    // The extra black levels sit at different indexes, 2 for LibRaw and 0 for DNG, so a test can
    // tell a replaced array from a merged one.
    raw->color.cblack[2] = 3;
    auto &levels = raw->color.dng_levels;
    levels.dng_cblack[0] = 7;
    levels.dng_black = 512;
    levels.dng_whitelevel[0] = 16383;
    levels.analogbalance[0] = 1.25f;
    levels.analogbalance[1] = 1.0f;
    levels.analogbalance[2] = 0.8f;
    return raw;
}

TEST(FrameRecord, LinearDngTakesTheDngLevelsAndAnalogBalance)
{
    const auto raw = dngRecord();
    const VLibbayerline record(raw.get(), metadataOf({{"EXIF:PhotometricInterpretation", 34892}}));
    ASSERT_TRUE(record.isValid());
    EXPECT_TRUE(record.isLinearDng());
    EXPECT_EQ(record.black, 512u);
    EXPECT_EQ(record.cblack[0], 7u);
    // LibRaw's 3 must be gone here, which shows that the DNG array replaces cblack as a whole.
    EXPECT_EQ(record.cblack[2], 0u);
    EXPECT_EQ(record.maximum, 16383u);
    EXPECT_FLOAT_EQ(record.analogbalance[0], 1.25f);
    EXPECT_FLOAT_EQ(record.analogbalance[2], 0.8f);
}

TEST(FrameRecord, MosaicOrMissingPhotometricKeepsLibRawLevels)
{
    const auto raw = dngRecord();
    // 32803 marks a colour filter array; the empty map has no photometric entry at all.
    for (const QVariantMap &map : {QVariantMap{{"EXIF:PhotometricInterpretation", 32803}}, QVariantMap{}}) {
        // Created before the record, whose construction logs the warning, and anew in each pass so
        // that no message carries over to the next.
        MessageCapture log;
        const VLibbayerline record(raw.get(), metadataOf(map));
        EXPECT_FALSE(record.isLinearDng());
        EXPECT_EQ(record.black, 64u);
        EXPECT_EQ(record.cblack[2], 3u);
        EXPECT_EQ(record.maximum, 4095u);
        // The DNG levels hold 1.25 here, so 0 shows that the analog balance was not taken.
        EXPECT_EQ(record.analogbalance[0], 0.0f);
        EXPECT_EQ(log.contains("Missing Photometric Interpretation in metadata"), map.isEmpty());
    }
}

// The photometric value alone sets linearRaw. A linear DNG also needs the DNG version, which this
// test does not set.
TEST(FrameRecord, LinearPhotometricOutsideADngIsNotALinearDng)
{
    const auto raw = bayerRecord(0x94949494);
    const VLibbayerline record(raw.get(), metadataOf({{"EXIF:PhotometricInterpretation", 34892}}));
    EXPECT_TRUE(record.linearRaw);
    EXPECT_FALSE(record.isLinearDng());
}

TEST(FrameRecord, NullRecordIsInvalidAndReadsNoMetadata)
{
    MessageCapture log;
    const VLibbayerline record(nullptr, metadataOf());
    EXPECT_FALSE(record.isValid());
    EXPECT_FALSE(record.isLinearDng());
    // An empty map makes a real record warn about the missing photometric entry, so silence shows
    // that the metadata was not consulted.
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST(FrameRecord, CopiesTheCameraData)
{
    auto raw = bayerRecord(0x16161616);
    // Unequal row and column indexes, several of them in the last row, reveal a transposed or
    // shortened copy.
    raw->color.rgb_cam[1][2] = -0.25f;
    raw->color.cam_xyz[3][1] = 0.5f;
    raw->color.dng_color[1].illuminant = 21;
    raw->color.dng_color[1].forwardmatrix[2][3] = 0.125f;
    std::strcpy(raw->idata.cdesc, "RGBE");
    raw->idata.xtrans[5][4] = 2;
    const VLibbayerline record(raw.get(), metadataOf());
    EXPECT_EQ(record.filters, 0x16161616u);
    EXPECT_EQ(record.rgb_cam[1][2], -0.25f);
    EXPECT_EQ(record.cam_xyz[3][1], 0.5f);
    EXPECT_EQ(record.dng_color[1].illuminant, 21);
    EXPECT_EQ(record.dng_color[1].forwardmatrix[2][3], 0.125f);
    EXPECT_STREQ(record.cdesc, "RGBE");
    EXPECT_EQ(record.xtrans[5][4], 2);
}

// Describes the two possible sources of the white point, the expected result and whether the
// colour cast warning must appear.
struct NeutralCase
{
    const char *name;
    std::array<float, 4> camMul;
    std::array<float, 3> analog; // given to a linear DNG record
    std::array<float, 3> neutral;
    bool critical;
};

// Neutral is the reciprocal of the source: multipliers 2, 1, 1.5 give 0.5, 1, 0.667, and balance
// 1.25, 1, 0.8 gives 0.8, 1, 1.25. Multipliers that are all 1 or all 0 do not count, and without a
// usable balance the result is 1, 1, 1 with a warning.
const NeutralCase kNeutrals[] = {
    {"camera_multipliers", {2.0f, 1.0f, 1.5f, 0}, {0, 0, 0}, {0.5f, 1.0f, 1.0f / 1.5f}, false},
    {"analog_balance", {1, 1, 1, 0}, {1.25f, 1.0f, 0.8f}, {0.8f, 1.0f, 1.25f}, false},
    {"neither", {1, 1, 1, 0}, {0, 0, 0}, {1, 1, 1}, true},
    {"all_zero", {0, 0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
};

class Neutral : public ::testing::TestWithParam<NeutralCase> {};

TEST_P(Neutral, IsTheWhitePointRelativeToGreen)
{
    const NeutralCase &c = GetParam();
    auto raw = bayerRecord(0x94949494, 0, 65535, c.camMul);
    // Together with the photometric value below this makes a linear DNG, without which the analog
    // balance would not reach the record.
    raw->idata.dng_version = 0x01040000;
    std::copy(c.analog.begin(), c.analog.end(), raw->color.dng_levels.analogbalance);
    // Must exist before both the construction and the neutral() call, so that a message from
    // either is caught.
    MessageCapture log;
    const VLibbayerline record(raw.get(), metadataOf({{"EXIF:PhotometricInterpretation", 34892}}));
    const std::array<float, 3> n = record.neutral();
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(n[i], c.neutral[i]) << i;
    EXPECT_EQ(log.contains("Invalid cam_mul and analog_balance. Saved DNG may have color cast."), c.critical);
}

INSTANTIATE_TEST_SUITE_P(Records, Neutral, ::testing::ValuesIn(kNeutrals),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The resource path must exist in the running binary. The meta-object checks fix the class name
// without a namespace, and QObject as the direct base.
TEST(Library, RegistersItsQmlModuleAndNamesItsClass)
{
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/VRawData/qmldir")));
    VRawData data(nullptr, metadataOf(), true);
    EXPECT_STREQ(data.metaObject()->className(), "VRawData");
    // qt_metacast gives the object's own address for its class name and null for a name it does
    // not know.
    EXPECT_EQ(data.qt_metacast("VRawData"), &data);
    EXPECT_EQ(data.metaObject()->superClass(), &QObject::staticMetaObject);
}

} // namespace
