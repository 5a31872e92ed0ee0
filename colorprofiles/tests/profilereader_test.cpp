// The profile file format: gzip and plain content, the JSON and look-table sections, and files
// that must be refused.
#include "profilefixtures.h"

#include <sensortone/cameraprofilereader.h>

#include <casenames.h>
#include <messagecapture.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using profilewriter::gzip;
using profilewriter::profileContent;

// Writes camera profiles with the project's profile writer, reads them back through
// CameraProfileReader and CameraProfileData, and compares fields and warnings. Intact content is
// loaded compressed and plain, matrix texts and JSON are passed in directly, and damaged content
// is made by patching or cutting the bytes of the known profile. The patches rely on the writer
// giving the same bytes for the same description, since known() builds the content anew on each
// call. Where warnings matter, a MessageCapture is created before the call under test.
std::vector<int> numerators(const QList<impl::RationalValue<int>> &matrix)
{
    std::vector<int> values;
    for (const auto &v : matrix) {
        // Only the numerators are returned, so the common denominator has to be checked here.
        EXPECT_EQ(v.denominator, 10000);
        values.push_back(v.numerator);
    }
    return values;
}

TEST(ProfileReader, ReadsGzipAndPlainContentAlike)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray content = profileContent(knownProfile());
    for (const QByteArray &bytes : {gzip(content), content}) {
        const CameraProfileData data = CameraProfileReader().load(writeFixture(folder, "profile", bytes));
        ASSERT_TRUE(data.isValid());
        // Digits after the fourth decimal are cut off, not rounded: 0.12345 becomes 1234. A value
        // ending in its point, such as "0.", is accepted.
        EXPECT_EQ(numerators(data.colorMatrix1),
                  (std::vector<int>{13458, -510, 0, 12120, 1234, -95000, 5000, 2500, -7500}));
        EXPECT_EQ(numerators(data.colorMatrix2).size(), 9u);
        EXPECT_EQ(numerators(data.forwardMatrix1)[0], 7000);
        EXPECT_EQ(numerators(data.forwardMatrix2)[8], 8000);
        EXPECT_EQ(data.calibrationIlluminant1, 17u);
        EXPECT_EQ(data.calibrationIlluminant2, 21u);
        // The keys are strings, so "80" comes after "125".
        EXPECT_EQ(data.baselineExposures.keys(), (QStringList{"100", "125", "80"}));
        EXPECT_DOUBLE_EQ(data.baselineExposures.value("125"), 0.17);
        EXPECT_EQ(data.lookTableDims, QVector3D(6, 3, 2));
        // 6 * 3 * 2 divisions give 36 entries.
        EXPECT_EQ(data.lookTable.count(), 36u);
        // knownProfile() assigns no tone curve, so the default one has to remain.
        EXPECT_TRUE(data.toneCurve.isDefault());
    }
}

TEST(ProfileReader, ProfileWithoutLookTableIsValid)
{
    profilewriter::ProfileDescription d = knownProfile();
    // The look table is optional in the description; after the reset the profile has to stay valid
    // with an empty table.
    d.lookTable.reset();
    QByteArray content = profileContent(d);
    const CameraProfileData data = CameraProfileReader().parse(content);
    EXPECT_TRUE(data.isValid());
    EXPECT_TRUE(data.lookTable.isEmpty());
}

struct MatrixCase
{
    const char *name;
    const char *text;
    // Numerators over 10000, without the values that were left out; empty when the text does not
    // split into nine pieces.
    std::vector<int> expected;
    int warnings;
};

// Two rules meet here. A wrong number of pieces gives an empty matrix and one warning. With nine
// pieces, an unreadable one is left out with its own warning, so two bad values leave seven
// numbers and two warnings. The doubled space turns eight values into nine pieces: the count
// passes, the empty piece is dropped, and eight remain. Empty text counts as one piece, not as
// zero.
const MatrixCase kMatrices[] = {
    {"fixed_point_forms", "1.3458 -0.051 0. 1.212 0.12345 -9.5 9.9999 -0.0001 -0.5",
     {13458, -510, 0, 12120, 1234, -95000, 99999, -1, -5000}, 0},
    {"values_without_point_left_out", "0 1.0 0 1.0 1.0 1.0 1.0 1.0 1.0", {10000, 10000, 10000, 10000, 10000, 10000, 10000}, 2},
    {"two_integer_digits_left_out", "12.5 -12.5 -9.5 1. 1. 1. 1. 1. 1.", {-95000, 10000, 10000, 10000, 10000, 10000, 10000}, 2},
    {"eight_values", "1. 1. 1. 1. 1. 1. 1. 1.", {}, 1},
    {"twelve_values", "1. 1. 1. 1. 1. 1. 1. 1. 1. 1. 1. 1.", {}, 1},
    {"empty", "", {}, 1},
    {"doubled_space_makes_an_empty_value", "1.  1. 1. 1. 1. 1. 1. 1.", std::vector<int>(8, 10000), 1},
};

class MatrixText : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixText, ReadsFixedPointTenThousandths)
{
    MessageCapture log;
    CameraProfileData data;
    EXPECT_EQ(numerators(data.stringToSRationalArray(QString::fromLatin1(GetParam().text))), GetParam().expected);
    // Compares the exact number of messages, so an additional warning fails the test as well.
    EXPECT_EQ(log.messages().size(), GetParam().warnings) << log.messages().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, MatrixText, ::testing::ValuesIn(kMatrices),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ProfileJson, MissingMatricesWarnButKeepTheProfileValid)
{
    QByteArray json = R"({"ColorMatrix1": "1. 0. 0. 0. 1. 0. 0. 0. 1.", "CalibrationIlluminant1": 21,
                          "CalibrationIlluminant2": 2.5, "BaselineExposure": {"100": "high", "200": 0.25}})";
    QByteArray none;
    MessageCapture log;
    const CameraProfileData data(json, none, none, none);
    EXPECT_TRUE(data.isValid());
    // The three absent matrices read as empty text, which splits into one piece; hence one such
    // warning for each of them.
    EXPECT_EQ(log.count("String to rational expected 9 values but got 1"), 3);
    EXPECT_EQ(data.colorMatrix1.size(), 9);
    EXPECT_TRUE(data.forwardMatrix2.isEmpty());
    EXPECT_EQ(data.calibrationIlluminant1, 21u);
    EXPECT_EQ(data.calibrationIlluminant2, 0u); // not a whole number
    // The fallback of -1.0 tells a missing key from a stored zero: "high" is not a number, but its
    // key is kept with 0.
    EXPECT_EQ(data.baselineExposures.value("100", -1.0), 0.0);
    EXPECT_EQ(data.baselineExposures.value("200"), 0.25);
}

// The sections are read independently: broken JSON makes the profile invalid, while the 4 * 2 * 1
// = 8 look-table entries still arrive.
TEST(ProfileJson, InvalidJsonInvalidatesTheProfileButTheLookTableIsRead)
{
    QByteArray json = "{not json";
    QByteArray lookTable = profilewriter::lookTableSection(profilewriter::LookTable::identity(4, 2, 1));
    QByteArray none;
    MessageCapture log;
    const CameraProfileData data(json, lookTable, none, none);
    EXPECT_FALSE(data.isValid());
    EXPECT_TRUE(log.contains("Could not parse camera profile JSON data"));
    EXPECT_TRUE(log.contains("Could not parse JSON profile data"));
    EXPECT_EQ(data.lookTable.count(), 8u);
}

// Content of the known profile with a look table of the given divisions and entries.
QByteArray withLookTable(int hue, int sat, int val, std::vector<float> entries)
{
    profilewriter::ProfileDescription d = knownProfile();
    d.lookTable = profilewriter::LookTable{hue, sat, val, std::move(entries)};
    return profileContent(d);
}

QByteArray known()
{
    return profileContent(knownProfile());
}

// Takes the start of the look-table section from the header, so cases can patch the section
// itself: hue, saturation and value divisions at 0, 4 and 8, the encoding at 12.
quint32 lookTableOffset()
{
    return qFromLittleEndian<quint32>(known().constData() + profilewriter::header::kLookTableOffset);
}

struct MalformedCase
{
    const char *name;
    std::function<QByteArray()> file;
    const char *warning;
};

// Most cases change one thing in an otherwise valid file, so the expected warning can be traced to
// that change. With 36 hue divisions the table would need 36 * 3 * 2 * 12 = 2592 bytes, but 432
// are present. The look tables of 12 and 24 floats match their divisions in size, so only the
// range check can object. The last case appends as many zeros as the limit allows, which together
// with the profile exceeds it.
const MalformedCase kMalformed[] = {
    {"wrong_magic", [] { return known().replace(0, 4, "VRNX"); }, "Camera profile header is incorrect"},
    {"shorter_than_magic", [] { return QByteArray("VRN"); }, "Camera profile header is incorrect"},
    {"version_2", [] { return withUint32(known(), profilewriter::header::kVersion, 2); },
     "Unhandled camera profile version: 2"},
    {"header_cut_short", [] { return known().left(12); }, "Camera profile header is truncated"},
    {"json_absent", [] { return withUint32(known(), profilewriter::header::kJsonOffset, 0); },
     "Could not parse JSON profile data"},
    {"json_beyond_content",
     [] {
         const QByteArray bytes = known();
         // A length equal to the whole content is too long as soon as the section starts behind
         // the header.
         return withUint32(bytes, profilewriter::header::kJsonLength, quint32(bytes.size()));
     },
     "reaches beyond the content"},
    {"json_offset_wraps_32_bits", [] { return withUint32(known(), profilewriter::header::kJsonOffset, 0xFFFFFFF0u); },
     "reaches beyond the content"},
    {"look_table_beyond_content",
     [] { return withUint32(known(), profilewriter::header::kLookTableLength, 0x7FFFFFFFu); },
     "reaches beyond the content"},
    {"look_table_cut_before_its_header",
     [] { return withUint32(known(), profilewriter::header::kLookTableLength, 8); }, "shorter than its header"},
    {"look_table_shorter_than_divisions",
     [] { return withUint32(known(), int(lookTableOffset()), 36); }, "shorter than its"},
    {"look_table_byte_size_overflows",
     [] {
         // 2048 cubed is 2^33 entries. A 32-bit byte size would come out as 0 and fit any section,
         // so the size check has to use a wider type.
         QByteArray bytes = withUint32(known(), int(lookTableOffset()), 2048);
         bytes = withUint32(bytes, int(lookTableOffset()) + 4, 2048);
         return withUint32(bytes, int(lookTableOffset()) + 8, 2048); // 12 bytes per entry: 0 in 32 bits
     },
     "shorter than its"},
    {"look_table_one_saturation_division", [] { return withLookTable(4, 1, 1, std::vector<float>(12, 1)); },
     "divisions out of range"},
    {"look_table_negative_hue_divisions", [] { return withLookTable(-4, 2, 1, std::vector<float>(24, 1)); },
     "divisions out of range"},
    {"look_table_value_not_finite",
     [] {
         std::vector<float> entries(24, 1.0f);
         // Divisions and entry count are valid and the other floats are 1, which leaves the NaN as
         // the only reason to refuse.
         entries[5] = std::numeric_limits<float>::quiet_NaN();
         return withLookTable(4, 2, 1, entries);
     },
     "not finite"},
    {"look_table_encoding_1", [] { return withUint32(known(), int(lookTableOffset()) + 12, 1); },
     "Unhandled LookTable encoding: 1"},
    {"gzip_cut_short", [] { const QByteArray z = gzip(known()); return z.left(z.size() / 2); },
     "gUncompress: Input data is truncated"},
    {"gzip_of_four_bytes", [] { return gzip(known()).left(4); }, "gUncompress: Input data is truncated"},
    {"gzip_corrupted",
     [] {
         QByteArray z = gzip(known());
         // The bytes before index 12 stay intact, so the content is still recognised as gzip and
         // the damage reaches the compressed data.
         for (int i = 12; i < 40; ++i)
             z[i] = char(~z[i]);
         return z;
     },
     "Camera profile header is incorrect"},
    {"gzip_inflating_beyond_the_limit",
     [] { return gzip(known() + QByteArray(CameraProfileReader::kMaxContentSize, '\0')); },
     "gUncompress: Inflated data is larger than"},
};

class MalformedProfile : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedProfile, IsInvalidWithAWarning)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The .gz name is used for plain content too, since the reader accepts both forms.
    const QString path = writeFixture(folder, "malformed.gz", GetParam().file());
    MessageCapture log;
    const CameraProfileData data = CameraProfileReader().load(path);
    EXPECT_FALSE(data.isValid());
    EXPECT_TRUE(log.contains(GetParam().warning)) << log.messages().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedProfile, ::testing::ValuesIn(kMalformed),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ProfileReader, MissingFileGivesAnInvalidProfile)
{
    MessageCapture log;
    EXPECT_FALSE(CameraProfileReader().load("/nonexistent/profile.gz").isValid());
    EXPECT_TRUE(log.contains("Could not open camera profile:"));
}

// One function has to handle both wrappers. qCompress() puts a four-byte size in front of its zlib
// stream, and mid(4) removes it.
TEST(ProfileReader, GzipUncompressInflatesZlibStreamsToo)
{
    const QByteArray content = known();
    EXPECT_EQ(CameraProfileReader::gzipUncompress(gzip(content)), content);
    EXPECT_EQ(CameraProfileReader::gzipUncompress(qCompress(content).mid(4)), content); // zlib without Qt's size
}

} // namespace
