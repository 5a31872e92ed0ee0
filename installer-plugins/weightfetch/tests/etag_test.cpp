/*
 * Checks the ETag computed for model bytes, in one call or piece by piece, and its comparison with
 * files on disk. Content that fits one part gives a quoted digest; longer content adds a dash and
 * the number of parts, so the same bytes can have different tags for the two part sizes.
 */
#include <weightfetch/digest.h>
#include <weightfetch/etag.h>

#include "casenames.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

struct EtagCase
{
    const char *name;
    // A std::string, because the contents hold zero bytes that would end a C string.
    std::string bytes;
    const char *etag8MiB;     // parts of 8,388,608 bytes
    const char *etag17179870; // parts of 17,179,870 bytes
};

// 8,388,609 bytes need two parts of 8,388,608 but only one of 17,179,870, so just the first tag
// ends in -2. 20,000,000 bytes make three and two parts. A part filled exactly does not open
// another.
const EtagCase kEtagCases[] = {
    {"empty", "", "\"\"", "\"\""},
    {"abc", "abc", "\"900150983cd24fb0d6963f7d28e17f72\"", "\"900150983cd24fb0d6963f7d28e17f72\""},
    {"one_part_exactly", std::string(8388608, '\0'), "\"96995b58d4cbf6aaa9041b4f00c7f6ae\"",
     "\"96995b58d4cbf6aaa9041b4f00c7f6ae\""},
    {"one_byte_over", std::string(8388609, '\0'), "\"a5eb57d36bf73a683183c5a0fb4a37ab-2\"",
     "\"cba5242e77abe5709a262350cf64d835\""},
    {"twenty_million", std::string(20000000, '\0'), "\"fee4441cc5d2334340a5aed7a5821535-3\"",
     "\"b9a0fff9b9dd2609c335d1257e5c6e49-2\""},
};

class Etags : public ::testing::TestWithParam<EtagCase> {};

TEST_P(Etags, MatchTheServersMultipartForm)
{
    EXPECT_EQ(weightfetch::etagHash(GetParam().bytes, 8388608), GetParam().etag8MiB);
    EXPECT_EQ(weightfetch::etagHash(GetParam().bytes, 17179870), GetParam().etag17179870);
}

TEST_P(Etags, DoNotDependOnHowTheBytesArrive)
{
    weightfetch::EtagHasher hasher(8388608);
    const std::string &bytes = GetParam().bytes;
    // 1,000,003 does not divide the part size: the ninth piece starts at 8,000,024 and crosses the
    // boundary at 8,388,608, so update() has to split it. Empty content makes no call at all.
    for (size_t at = 0; at < bytes.size(); at += 1000003)
        hasher.update(bytes.data() + at, std::min<size_t>(1000003, bytes.size() - at));
    EXPECT_EQ(hasher.etag(), GetParam().etag8MiB);
}

INSTANTIATE_TEST_SUITE_P(Cases, Etags, ::testing::ValuesIn(kEtagCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Sha256, IsTheStandardDigest)
{
    EXPECT_EQ(weightfetch::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class EtagComparison : public ::testing::Test
{
protected:
    std::string write(const std::string &name, const std::string &bytes)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        // Binary mode keeps line ends from being translated, which would change the digest.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    QTemporaryDir dir;
};

// One byte more than the smaller part gives the file two different tags, and both are accepted.
// Upper-case digits or missing quotes are refused.
TEST_F(EtagComparison, AcceptsEitherPartSizeExactly)
{
    ASSERT_TRUE(dir.isValid());
    const std::string file = write("model.vx", std::string(8388609, '\0'));
    EXPECT_TRUE(weightfetch::compareEtag("\"a5eb57d36bf73a683183c5a0fb4a37ab-2\"", file));
    EXPECT_TRUE(weightfetch::compareEtag("\"cba5242e77abe5709a262350cf64d835\"", file));
    EXPECT_FALSE(weightfetch::compareEtag("\"CBA5242E77ABE5709A262350CF64D835\"", file));
    EXPECT_FALSE(weightfetch::compareEtag("cba5242e77abe5709a262350cf64d835", file));
    EXPECT_FALSE(weightfetch::compareEtag("", file));
}

// Two bare quotes are the tag computed for empty content, so a plain comparison would accept an
// empty file.
TEST_F(EtagComparison, EmptyOrMissingFilesNeverMatch)
{
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(weightfetch::compareEtag("\"\"", write("empty.vx", "")));
    EXPECT_FALSE(weightfetch::compareEtag("\"\"", dir.filePath("missing.vx").toStdString()));
    EXPECT_FALSE(weightfetch::compareEtag("\"\"", dir.path().toStdString())) << "a folder";
}

} // namespace
