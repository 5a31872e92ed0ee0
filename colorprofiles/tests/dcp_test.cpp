// DNG camera profiles: the real profiles of the test data, byte orders and inline values of
// made-up files, files that must be refused, and hue/saturation maps with their mixing.
#include <sensortone/cameraprofiledata.h>
#include <sensortone/dcpreader.h>

#include <profilefile.h>

#include <casenames.h>
#include <messagecapture.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <functional>
#include <vector>

namespace {

// Loads DNG camera profiles through DCPReader and checks the tags it hands out, then feeds such
// data to CameraProfileData to check map parsing, mixing and tone curves. Real profiles are
// compared with a table of expectations, both plain and gzip-compressed. Made-up files come from
// tiff(), which lays out a header, one directory and the longer values in either byte order, and
// MadeUpDcp writes them to a temporary folder for loading. Hue/saturation sections come from
// hueSatSection() or twoMapSection(); illuminants have to be set before parseHueSatMap(), because
// that call also produces the mixed map.
enum Tag : unsigned short {
    ColorMatrix1 = 50721,
    CalibrationIlluminant1 = 50778,
    CalibrationIlluminant2 = 50779,
    ProfileName = 50936,
    HueSatMapDims = 50937,
    HueSatMapData1 = 50938,
    HueSatMapData2 = 50939,
    ToneCurve = 50940,
    LookTableDims = 50981,
    LookTableData = 50982,
};

QString testData(const char *name)
{
    return QStringLiteral(VARNEL_TESTDATA_DIR "/dcp/") + QString::fromUtf8(name);
}

// Asks tagInfo() for the count first, so that the buffer is large enough before the reader fills
// it. T has to match the width of the stored type: a 16-bit value read as unsigned int comes back
// as 0, as a later test shows.
template<typename T>
std::vector<T> values(const DCPReader &reader, unsigned short tag)
{
    unsigned int count = 0;
    ImageFileDirectory::Type type;
    EXPECT_TRUE(reader.tagInfo(tag, count, type)) << tag;
    std::vector<T> out(count);
    if constexpr (std::is_same_v<T, impl::RationalValue<int>>)
        reader.rationalTagData(tag, out.data());
    else
        reader.tagData(tag, out.data());
    return out;
}

// Going through constData() ends the text at the first NUL, so the terminator stored with an ASCII
// tag does not become part of the string.
QString text(const DCPReader &reader, unsigned short tag)
{
    QByteArray bytes;
    EXPECT_TRUE(reader.tagData(tag, &bytes));
    return QString::fromLatin1(bytes.constData());
}

struct RealProfile
{
    // Becomes part of the test name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    const char *file;
    unsigned short illuminant1;
    // Divisions in the order hue, saturation, value; their product is the number of entries per
    // map, such as 90 * 30 * 1 = 2700.
    std::vector<unsigned int> hueSatDims;
    bool twoMaps;
    bool lookTable;
};

// The rows differ on purpose: two maps with a look table, two maps without one, and a single map
// with several value divisions.
const RealProfile kRealProfiles[] = {
    {"canon_eos_rp", "Canon EOS RP.dcp", 17, {90, 30, 1}, true, true},
    {"canon_eos_5d_mark_ii", "Canon EOS 5D Mark II.dcp", 17, {90, 30, 1}, true, false},
    {"sony_nex_5n", "Sony NEX-5N.dcp", 20, {6, 6, 3}, false, false},
};

class RealDcp : public ::testing::TestWithParam<RealProfile> {};

TEST_P(RealDcp, ReadsItsTags)
{
    const RealProfile &p = GetParam();
    DCPReader reader;
    ASSERT_TRUE(reader.load(testData(p.file)));
    // The expected name is taken from the file name, so a profile added to the table has to be
    // stored under its embedded profile name.
    EXPECT_EQ(text(reader, ProfileName) + ".dcp", QString::fromUtf8(p.file));
    EXPECT_EQ(values<unsigned short>(reader, CalibrationIlluminant1), std::vector<unsigned short>{p.illuminant1});

    const auto matrix = values<impl::RationalValue<int>>(reader, ColorMatrix1);
    ASSERT_EQ(matrix.size(), 9u);
    EXPECT_EQ(matrix[0].denominator, 10000);
    EXPECT_GT(matrix[0].numerator, 0);
    EXPECT_GT(matrix[4].numerator, 0); // green responds to Y

    const auto dims = values<unsigned int>(reader, HueSatMapDims);
    EXPECT_EQ(dims, p.hueSatDims);
    // Widening the first factor makes the whole product run in size_t instead of unsigned int.
    const std::size_t entries = std::size_t(dims[0]) * dims[1] * dims[2];
    const auto map1 = values<float>(reader, HueSatMapData1);
    // An entry is three floats: hue shift, saturation scale, value scale. 6 * 6 * 3 divisions give
    // 108 entries and 324 floats. The assertion also guards the two index accesses below.
    ASSERT_EQ(map1.size(), entries * 3);
    EXPECT_EQ(map1[0], 0.0f); // no hue shift for greys
    EXPECT_EQ(map1[1], 1.0f);
    unsigned int count;
    ImageFileDirectory::Type type;
    // The return value of tagInfo() tells whether the tag is present, so it can be compared with
    // the flag directly.
    EXPECT_EQ(reader.tagInfo(HueSatMapData2, count, type), p.twoMaps);
    EXPECT_EQ(reader.tagInfo(LookTableData, count, type), p.lookTable);
}

// Compresses the file's bytes unchanged and loads them through the same load() call, so a
// difference can only come from the inflating path. The floats are compared exactly, since no
// arithmetic lies between the two reads.
TEST_P(RealDcp, ReadsTheSameWhenCompressed)
{
    QFile file(testData(GetParam().file));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile compressed(folder.filePath("profile.dcp.gz"));
    ASSERT_TRUE(compressed.open(QIODevice::WriteOnly));
    compressed.write(profilewriter::gzip(file.readAll()));
    // Closing flushes the buffered bytes; the reader opens the file by name and would otherwise
    // see an incomplete stream.
    compressed.close();

    DCPReader plain, inflated;
    ASSERT_TRUE(plain.load(testData(GetParam().file)));
    ASSERT_TRUE(inflated.load(compressed.fileName()));
    EXPECT_EQ(values<float>(plain, HueSatMapData1), values<float>(inflated, HueSatMapData1));
    EXPECT_EQ(text(plain, ProfileName), text(inflated, ProfileName));
}

INSTANTIATE_TEST_SUITE_P(Files, RealDcp, ::testing::ValuesIn(kRealProfiles),
                         [](const auto &info) { return std::string(info.param.name); });

// A hue/saturation-map section of the profile format from a DCP's maps.
QByteArray hueSatSection(const DCPReader &reader)
{
    const auto dims = values<unsigned int>(reader, HueSatMapDims);
    unsigned int count;
    ImageFileDirectory::Type type;
    const bool twoMaps = reader.tagInfo(HueSatMapData2, count, type);
    QByteArray section;
    // The section header is five 32-bit integers: three divisions, the encoding (0) and the number
    // of maps. For 90 x 30 x 1 with two maps, 20 header bytes are followed by 2 * 2700 * 12 bytes,
    // 64820 in total.
    for (qint32 v : {qint32(dims[0]), qint32(dims[1]), qint32(dims[2]), 0, twoMaps ? 2 : 1}) {
        char le[4];
        qToLittleEndian(v, le);
        section.append(le, 4);
    }
    // The maps follow one another without a separator, so their order and the count in the header
    // are all that tells them apart.
    for (unsigned short tag : {HueSatMapData1, HueSatMapData2}) {
        if (tag == HueSatMapData2 && !twoMaps)
            break;
        for (float f : values<float>(reader, tag)) {
            char le[4];
            qToLittleEndian(f, le);
            section.append(le, 4);
        }
    }
    return section;
}

TEST(DcpProfileData, TakesTheHueSatMapsAndToneCurveOfARealProfile)
{
    DCPReader reader;
    ASSERT_TRUE(reader.load(testData("Canon EOS RP.dcp")));
    // Both illuminants are set before the section is parsed, since parseHueSatMap() fills
    // hueSatMap from them.
    CameraProfileData data;
    data.calibrationIlluminant1 = values<unsigned short>(reader, CalibrationIlluminant1)[0];
    data.calibrationIlluminant2 = values<unsigned short>(reader, CalibrationIlluminant2)[0];
    QByteArray section = hueSatSection(reader);
    ASSERT_TRUE(data.parseHueSatMap(section));
    EXPECT_EQ(data.hueSatMapDims, QVector3D(90, 30, 1));
    EXPECT_EQ(data.hueSatMap1.count(), 2700u);
    // Standard Light A and D50: the reference white is the second illuminant itself.
    ASSERT_EQ(data.hueSatMap.count(), 2700u);
    EXPECT_EQ(data.hueSatMap.data()[1234].sat(), data.hueSatMap2.data()[1234].sat());
    // Shows that the two maps differ at this entry; without that, the equality above would hold
    // whichever map had been taken.
    EXPECT_NE(data.hueSatMap1.data()[1234].sat(), data.hueSatMap2.data()[1234].sat());

    QByteArray curve; // the file is little-endian, as the section is
    ASSERT_TRUE(reader.tagData(ToneCurve, &curve));
    ASSERT_TRUE(data.parseToneCurve(curve));
    EXPECT_FALSE(data.toneCurve.isDefault());
    const auto points = values<float>(reader, ToneCurve);
    // The curve is stored as alternating input and output values, so index 1000 is the input of
    // point 500 and index 1001 its output.
    EXPECT_NEAR(data.toneCurve.getValue(points[1000]), points[1001], 1e-6);
    const QList<float> table = data.toneCurve.getCurve();
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));

    DCPReader linear;
    ASSERT_TRUE(linear.load(testData("Canon EOS 5D Mark II.dcp")));
    CameraProfileData linearData;
    QByteArray linearCurve;
    ASSERT_TRUE(linear.tagData(ToneCurve, &linearCurve));
    ASSERT_TRUE(linearData.parseToneCurve(linearCurve));
    // This profile's curve is a straight line, so table position 30000 has to hold about 30000;
    // the tolerance allows for rounding to a whole step.
    EXPECT_NEAR(linearData.toneCurve.getCurve()[30000], 30000, 0.5);
}

// A TIFF-structured file with one directory; values longer than four bytes follow the directory.
struct Entry
{
    unsigned short tag;
    // TIFF type code, for instance 2 for ASCII, 3 for SHORT, 4 for LONG, 10 for SRATIONAL and 11
    // for FLOAT.
    unsigned short type;
    // Counts values, not bytes: three LONGs have count 3 and a value of 12 bytes. tiff() does not
    // compare the two, which lets a test describe a mismatch.
    quint32 count;
    QByteArray value; // in the file's byte order
    std::optional<quint32> valueField = std::nullopt; // overrides the field written
};

// Writes the low bytes of v, least significant first, and mirrors the index for big-endian. 17234
// is 0x4352, so two bytes become 52 43 or 43 52. At most eight bytes make sense, as the shift has
// to stay below 64.
QByteArray number(quint64 v, int bytes, bool bigEndian)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[bigEndian ? bytes - 1 - i : i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

QByteArray tiff(bool bigEndian, quint16 version, const std::vector<Entry> &entries)
{
    QByteArray file(bigEndian ? "MM" : "II");
    file += number(version, 2, bigEndian) + number(8, 4, bigEndian) + number(entries.size(), 2, bigEndian);
    QByteArray values;
    // Header (8), entry count (2), 12 bytes per entry and the next-directory offset (4) come
    // before the values. With five entries the first long value starts at 8 + 2 + 60 + 4 = 74.
    const quint32 valuesStart = quint32(8 + 2 + entries.size() * 12 + 4);
    for (const Entry &e : entries) {
        file += number(e.tag, 2, bigEndian) + number(e.type, 2, bigEndian) + number(e.count, 4, bigEndian);
        if (e.valueField) {
            file += number(*e.valueField, 4, bigEndian);
        } else if (e.value.size() <= 4) {
            // Short values sit at the start of the four-byte field in both byte orders, so the
            // padding goes behind them.
            file += e.value + QByteArray(4 - e.value.size(), '\0');
        } else {
            // The offset uses the size of the values collected so far, so it has to be written
            // before this value is appended.
            file += number(valuesStart + quint32(values.size()), 4, bigEndian);
            values += e.value;
        }
    }
    // A next-directory offset of 0 ends the chain of directories.
    return file + number(0, 4, bigEndian) + values;
}

// Copies the float's bits into an integer so that number() can order the bytes independently of
// the host.
QByteArray floatBits(float f, bool bigEndian)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    return number(bits, 4, bigEndian);
}

// Gives a test its own temporary folder, removed together with the fixture, and numbers the files
// so that one test can load several without overwriting an earlier one.
class MadeUpDcp : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    bool load(DCPReader &reader, const QByteArray &bytes)
    {
        QFile file(folder.filePath(QStringLiteral("made-up-%1.dcp").arg(serial++)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return reader.load(file.fileName());
    }

    QTemporaryDir folder;
    int serial = 0;
};

TEST_F(MadeUpDcp, ReadsInlineValuesInEitherByteOrder)
{
    for (bool bigEndian : {false, true}) {
        DCPReader reader;
        // The illuminant, the single float and the name fit into the entry; the three LONGs and
        // the rational take 12 and 8 bytes and are reached by offset. "Cam" has three bytes for a
        // count of 4, so the padding supplies its NUL. The cast of -5 keeps its two's complement
        // bits, which have to come back as a signed numerator.
        ASSERT_TRUE(load(reader, tiff(bigEndian, 17234,
                                      {{CalibrationIlluminant1, 3, 1, number(17, 2, bigEndian)},
                                       {ToneCurve, 11, 1, floatBits(1.5f, bigEndian)},
                                       {LookTableDims, 4, 3, number(36, 4, bigEndian) + number(8, 4, bigEndian)
                                                                 + number(16, 4, bigEndian)},
                                       {ColorMatrix1, 10, 1, number(quint32(-5), 4, bigEndian) + number(3, 4, bigEndian)},
                                       {ProfileName, 2, 4, "Cam"}})))
            << bigEndian;
        EXPECT_EQ(values<unsigned short>(reader, CalibrationIlluminant1)[0], 17);
        EXPECT_EQ(values<float>(reader, ToneCurve)[0], 1.5f);
        EXPECT_EQ(values<unsigned int>(reader, LookTableDims), (std::vector<unsigned int>{36, 8, 16}));
        const auto rational = values<impl::RationalValue<int>>(reader, ColorMatrix1)[0];
        EXPECT_EQ(rational.numerator, -5);
        EXPECT_EQ(rational.denominator, 3);
        EXPECT_EQ(text(reader, ProfileName), "Cam");

        unsigned int count;
        ImageFileDirectory::Type type;
        ASSERT_TRUE(reader.tagInfo(LookTableDims, count, type));
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(type, ImageFileDirectory::LONG);
        // A tag that is not in the directory is reported by the return value.
        EXPECT_FALSE(reader.tagInfo(12345, count, type));
    }
}

TEST_F(MadeUpDcp, LaterEntryOfATagWinsAndWideReadsPadWithZeros)
{
    DCPReader reader;
    // Uses 19540, the other accepted version number, with two entries for the same tag and one
    // entry of a type code that TIFF does not define.
    ASSERT_TRUE(load(reader, tiff(false, 19540, {{CalibrationIlluminant1, 3, 1, number(17, 2, false)},
                                                 {CalibrationIlluminant1, 3, 1, number(21, 2, false)},
                                                 {CalibrationIlluminant2, 99, 1, "\x07"}})));
    EXPECT_EQ(values<unsigned short>(reader, CalibrationIlluminant1)[0], 21);
    // Starts at 99 so that the 0 expected below proves a write and not an untouched buffer.
    unsigned int wide[1] = {99};
    ASSERT_TRUE(reader.tagData(CalibrationIlluminant1, wide));
    EXPECT_EQ(wide[0], 0u); // two bytes hold no 32-bit value
    unsigned int count;
    ImageFileDirectory::Type type;
    ASSERT_TRUE(reader.tagInfo(CalibrationIlluminant2, count, type));
    // An unknown type code does not hide the entry; it is reported as UNDEFINED.
    EXPECT_EQ(type, ImageFileDirectory::UNDEFINED);
    // For a missing tag the caller's buffer has to keep its content, so a default set beforehand
    // survives.
    float untouched = 4.0f;
    EXPECT_FALSE(reader.tagData(ToneCurve, &untouched));
    EXPECT_EQ(untouched, 4.0f);
}

struct MalformedDcp
{
    const char *name;
    // A function instead of bytes, so the file is built when its test runs and not during static
    // initialisation.
    std::function<QByteArray()> file;
    const char *message;
};

// The value cases use a 26-byte file. An offset of 0xFFFFFFF8 plus four floats (16 bytes) is
// 0x100000008, which 32-bit arithmetic would reduce to 8, inside the file. Likewise 0x20000001
// doubles need 0x100000008 bytes, again 8 after wrapping. Both are refused only if the bounds are
// computed in a wider type. The 500-entry case claims 6000 directory bytes in a file of 14.
const MalformedDcp kMalformedDcps[] = {
    {"plain_tiff", [] { return tiff(false, 42, {}); }, "Found 42 but expected 17234 or 19540"},
    {"no_tiff_marker", [] { return QByteArray("XX\x52\x43\x08\x00\x00\x00", 8); }, "Invalid TIFF marker"},
    {"empty", [] { return QByteArray(); }, "Invalid TIFF marker"},
    {"header_cut_short", [] { return QByteArray("II\x52\x43", 4); }, "header is truncated"},
    {"directory_beyond_file",
     [] { QByteArray f = tiff(false, 17234, {}); return f.replace(4, 4, number(0xFFFFFFF0u, 4, false)); },
     "lies beyond the file"},
    {"more_entries_than_file",
     [] { QByteArray f = tiff(false, 17234, {}); return f.replace(8, 2, number(500, 2, false)); },
     "reaches beyond the file"},
    {"value_beyond_file", [] { return tiff(false, 17234, {{HueSatMapData1, 11, 100, {}, 8}}); }, "reaches beyond the file"},
    {"value_offset_wraps_32_bits",
     [] { return tiff(false, 17234, {{HueSatMapData1, 11, 4, {}, 0xFFFFFFF8u}}); }, "reaches beyond the file"},
    {"value_size_overflows_32_bits",
     [] { return tiff(false, 17234, {{HueSatMapData1, 12, 0x20000001u, {}, 8}}); }, "reaches beyond the file"},
    {"gzip_cut_short",
     [] {
         // A gzip stream ends with eight bytes of checksum and length, so dropping six cuts into
         // that trailer while the compressed data stays complete.
         const QByteArray z = profilewriter::gzip(tiff(false, 17234, {{ProfileName, 2, 40, QByteArray(40, 'a')}}));
         return z.left(z.size() - 6);
     },
     "gUncompress: Input data is truncated"},
};

// Takes the parameter through WithParamInterface because MadeUpDcp already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class RefusedDcp : public MadeUpDcp, public ::testing::WithParamInterface<MalformedDcp> {};

TEST_P(RefusedDcp, IsRefusedAndKeepsNothing)
{
    DCPReader reader;
    MessageCapture log;
    EXPECT_FALSE(load(reader, GetParam().file()));
    EXPECT_TRUE(log.contains(GetParam().message)) << log.messages().join('\n').toStdString();
    unsigned int count;
    ImageFileDirectory::Type type;
    // The value cases do have this tag in their directory, so there the check proves that a
    // refused file leaves no entry behind.
    EXPECT_FALSE(reader.tagInfo(HueSatMapData1, count, type));
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedDcp, ::testing::ValuesIn(kMalformedDcps),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DcpReader, MissingFileIsRefused)
{
    MessageCapture log;
    DCPReader reader;
    EXPECT_FALSE(reader.load("/nonexistent/profile.dcp"));
    EXPECT_TRUE(log.contains("Could not open DCP file for reading:"));
}

// A hue/saturation-map section: maps of 4 x 2 x 1 entries, the first with hue shift 10 and the
// second with hue shift 20 everywhere.
QByteArray twoMapSection(int maps = 2, int encoding = 0)
{
    QByteArray section;
    // Accepts integers and floats alike, but only four-byte types: the buffer has room for no
    // more.
    auto append = [&section](auto v) {
        char le[4];
        qToLittleEndian(v, le);
        section.append(le, 4);
    };
    for (qint32 v : {4, 2, 1, encoding, maps})
        append(v);
    // Both maps are written whatever the header says. With maps = 1 the second one is 96 surplus
    // bytes, which the parser has to tolerate.
    for (float shift : {10.0f, 20.0f})
        for (int i = 0; i < 8; ++i)
            append(shift), append(1.0f), append(1.0f);
    return section;
}

struct MixCase
{
    const char *name;
    unsigned int illuminant1;
    unsigned int illuminant2;
    float hueShift; // of the mixed map
};

// 0.234247 is (1/5000 - 1/6500) / (1/2850 - 1/6500): the weight of Standard Light A against D65
// when D50 is the target and the interpolation runs in reciprocal temperature. The first row gives
// 2.34247 + 15.31506 = 17.65753. When both illuminants lie on the same side of D50, the nearer one
// is taken whole.
const MixCase kMixes[] = {
    {"a_and_d65_weights_first_by_0_234", 17, 21, 10.0f * 0.234247f + 20.0f * 0.765753f},
    {"d65_and_a_weights_second_by_0_234", 21, 17, 20.0f * 0.234247f + 10.0f * 0.765753f},
    {"unknown_first_takes_first", 0, 21, 10.0f},
    {"fluorescent_first_takes_second", 2, 21, 20.0f},
    {"daylight_first_takes_first", 1, 17, 10.0f},
    {"same_illuminant_takes_first", 21, 21, 10.0f},
    {"both_above_d50_take_the_lower", 22, 21, 20.0f},
    {"both_below_d50_take_the_higher", 17, 24, 20.0f},
};

class MixHueSatMaps : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixHueSatMaps, WeighsByIlluminantTemperature)
{
    CameraProfileData data;
    data.calibrationIlluminant1 = GetParam().illuminant1;
    data.calibrationIlluminant2 = GetParam().illuminant2;
    QByteArray section = twoMapSection();
    ASSERT_TRUE(data.parseHueSatMap(section));
    ASSERT_EQ(data.hueSatMap.count(), 8u);
    // A map has the same shift in all its entries, so index 5 stands for any other. The tolerance
    // covers the weights being written with six digits.
    EXPECT_NEAR(data.hueSatMap.at(5).hue(), GetParam().hueShift, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Illuminants, MixHueSatMaps, ::testing::ValuesIn(kMixes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HueSatMapSection, OneMapLeavesTheOthersAndBadSectionsAreRefused)
{
    CameraProfileData data;
    QByteArray one = twoMapSection(1);
    ASSERT_TRUE(data.parseHueSatMap(one));
    EXPECT_EQ(data.hueSatMap1.count(), 8u);
    EXPECT_TRUE(data.hueSatMap2.isEmpty());
    EXPECT_TRUE(data.hueSatMap.isEmpty());
    // With a single map no mixed map is stored, yet the mixing call still returns eight entries,
    // so callers have to go through it here instead of reading hueSatMap.
    EXPECT_EQ(data.mixHueSatMapData().count(), 8u);

    struct Case { const char *name; QByteArray section; const char *warning; };
    // The second case keeps the 20-byte header, the full first map (8 * 12 = 96 bytes) and 40
    // bytes of the second. Refusing it must therefore also leave the first map empty, although
    // that one was complete.
    const Case refused[] = {
        {"encoding_1", twoMapSection(2, 1), "Unhandled HueSatMap table encoding: 1"},
        {"second_map_cut_short", twoMapSection().left(20 + 12 * 8 + 40), "shorter than its"},
        {"header_cut_short", twoMapSection().left(16), "shorter than its header"},
    };
    for (const Case &c : refused) {
        CameraProfileData untouched;
        QByteArray section = c.section;
        MessageCapture log;
        EXPECT_FALSE(untouched.parseHueSatMap(section)) << c.name;
        EXPECT_TRUE(untouched.hueSatMap1.isEmpty()) << c.name;
        EXPECT_TRUE(log.contains(c.warning)) << c.name;
    }
}

} // namespace
