/*
 * Tests how ModelReaderUtil unpacks zip archives into a folder and reads single entries from them,
 * along with the helpers dirname, createDir and removeDir. The Archives fixture gives each test a
 * temporary folder and records the engine's log lines, which some tests count to learn what
 * happened inside. Logger and password are shared by the whole process, so TearDown puts both
 * back. Tables of cases drive the tests for hostile archives, failed unpacks and parent paths.
 */
#include <weightfetch/modelreaderutil.h>

#include "casenames.h"
#include "ziptestsupport.h"

#include <neuralcore/nrclog.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using neuralutil::ModelReaderUtil;

// Global because the logger is a plain function with no context argument. SetUp empties it for
// each test.
std::vector<std::string> gEngineLines;

void recordEngineLine(int, const char *text)
{
    gEngineLines.emplace_back(text);
}

// Counts the lines that start with prefix; rfind with position 0 looks nowhere else.
int engineLogCount(const std::string &prefix)
{
    return static_cast<int>(std::count_if(gEngineLines.begin(), gEngineLines.end(),
                                          [&](const std::string &line) { return line.rfind(prefix, 0) == 0; }));
}

std::string text(const neuralutil::Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A destination folder inside a private folder, so that escapes would land in the test's own space.
class Archives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        destination = dir.filePath("cache/coreMLCache").toStdString();
        ASSERT_TRUE(fs::create_directories(destination));
        gEngineLines.clear();
        nrcSetLogger(&recordEngineLine);
    }
    void TearDown() override
    {
        nrcSetLogger(nullptr);
        // Some tests change the password, which would otherwise carry over into the tests that
        // follow.
        ModelReaderUtil::setPassword(ModelReaderUtil::kDefaultPassword);
    }

    std::string path(const std::string &name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    // The unpacked folder takes the archive's file name, not the name of the top folder inside it,
    // so tests that use this must call their archive "x-mlc.vx".
    std::string target() const { return destination + "/x-mlc.vx"; }

    QTemporaryDir dir;
    std::string destination;
};

// One top folder with a nested file of 300000 bytes, and a file beside that folder which unpacking
// must leave out.
const std::vector<ZipItem> kCompiledModel = {
    {"top/", "", ZipItem::Folder},
    {"top/model.bin", "model bytes"},
    {"top/sub/", "", ZipItem::Folder},
    {"top/sub/weights.bin", std::string(300000, 'w')},
    {"readme.txt", "skipped"},
};

// The first unpack sets no password, so it shows that the default one is in force. The second runs
// with overwrite on and the wrong password, and must fail without touching the folder already
// there.
TEST_F(Archives, UnpackTheTopFolderWithTheFixedPassword)
{
    const std::string archive = path("x-mlc.vx");
    writeZip(archive, kCompiledModel, ModelReaderUtil::kDefaultPassword);

    EXPECT_EQ(ModelReaderUtil::UncompressZip(archive, destination, true), target());
    EXPECT_EQ(readBytes(target() + "/model.bin"), "model bytes");
    EXPECT_EQ(readBytes(target() + "/sub/weights.bin"), std::string(300000, 'w'));
    EXPECT_FALSE(fs::exists(target() + "/readme.txt"));
    EXPECT_FALSE(fs::exists(destination + "/readme.txt"));

    ModelReaderUtil::setPassword("another password");
    EXPECT_EQ(ModelReaderUtil::UncompressZip(archive, destination, true), "")
        << "the entries are encrypted";
    EXPECT_EQ(readBytes(target() + "/model.bin"), "model bytes") << "the folder unpacked before stays";
}

TEST_F(Archives, OverwriteReplacesTheWholeFolder)
{
    const std::string archive = path("x-mlc.vx");
    writeZip(archive, kCompiledModel);
    ASSERT_TRUE(fs::create_directories(target()));
    writeBytes(target() + "/stale.bin", "old");

    // Without overwrite an existing folder counts as the result: its path is returned and nothing
    // is unpacked, so model.bin is still absent.
    EXPECT_EQ(ModelReaderUtil::UncompressZip(archive, destination, false), target());
    EXPECT_TRUE(fs::exists(target() + "/stale.bin")) << "kept without overwrite";
    EXPECT_FALSE(fs::exists(target() + "/model.bin"));

    EXPECT_EQ(ModelReaderUtil::UncompressZip(archive, destination, true), target());
    EXPECT_FALSE(fs::exists(target() + "/stale.bin"));
    EXPECT_TRUE(fs::exists(target() + "/model.bin"));
    EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 1)
        << "the replaced folder is gone";
}

bool gTargetSeenWhileUnpacking = false;
std::string gWatchedTarget;

// Stands in for the recording logger during one test. It runs in the middle of unpacking, whenever
// a folder is being created, and notes whether the final folder can already be seen at that
// moment.
void watchTarget(int, const char *text)
{
    if (std::string(text).rfind("Creating dir ", 0) == 0 && fs::exists(gWatchedTarget))
        gTargetSeenWhileUnpacking = true;
}

TEST_F(Archives, TheTargetAppearsOnlyOnceUnpackedWhole)
{
    const std::string archive = path("x-mlc.vx");
    writeZip(archive, kCompiledModel);
    // Set before the logger is installed, since watchTarget reads it.
    gWatchedTarget = target();
    gTargetSeenWhileUnpacking = false;
    nrcSetLogger(&watchTarget);

    EXPECT_EQ(ModelReaderUtil::UncompressZip(archive, destination, true), target());
    EXPECT_FALSE(gTargetSeenWhileUnpacking) << "an interrupted unpack would leave a partial folder";
    EXPECT_EQ(readBytes(target() + "/sub/weights.bin"), std::string(300000, 'w'));
    EXPECT_EQ(fs::directory_iterator(destination)->path(), target()) << "nothing is left beside it";
}

// Sets a 32-bit field of every local and central header that names entryName.
void patchHeaders(std::string &bytes, const std::string &entryName, size_t localOffset,
                  size_t centralOffset, uint32_t value)
{
    // Where each kind of zip header keeps the length of the entry name and the name itself,
    // counted from its signature. The caller gives the offset of the field to change, as it
    // differs between the two.
    const struct
    {
        const char *signature;
        size_t nameLengthAt;
        size_t nameAt;
        size_t fieldAt;
    } kinds[] = {{"PK\x03\x04", 26, 30, localOffset}, {"PK\x01\x02", 28, 46, centralOffset}};
    for (const auto &kind : kinds) {
        for (size_t at = bytes.find(kind.signature); at != std::string::npos;
             at = bytes.find(kind.signature, at + 4)) {
            const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
            // Zip numbers are little-endian: the 12 characters of "top/data.bin" are stored as 12,
            // 0.
            const size_t nameLength = byte(kind.nameLengthAt) | byte(kind.nameLengthAt + 1) << 8;
            if (bytes.compare(at + kind.nameAt, nameLength, entryName) != 0)
                continue;
            // Written lowest byte first, so 1024 becomes 00 04 00 00.
            for (int i = 0; i < 4; ++i)
                bytes[at + kind.fieldAt + i] = static_cast<char>(value >> (8 * i));
        }
    }
}

// One archive and what should become of it. damage may be left empty; otherwise it changes the
// finished archive's bytes. name becomes part of the test's name and must be unique within the
// table.
struct HostileCase
{
    const char *name;
    std::vector<ZipItem> items;
    std::function<void(std::string &archiveBytes)> damage;
    neuralutil::UnpackLimits limits;
    bool unpacks;
};

// The tables below copy this while static objects are being initialised, so it has to stay above
// them.
const std::string kPayload = "payload-0123456789abcdef";

// The limits are given per entry, then in total. One entry of 200 bytes breaks a limit of 100 but
// not 1000, while two of 80 bytes each stay under 100 and together reach 160. The damaged entries
// are stored uncompressed, so that the payload can be found in the archive's bytes.
const HostileCase kHostileCases[] = {
    {"dot_dot_entry", {{"top/", "", ZipItem::Folder}, {"top/../../escape.txt", kPayload}}, {}, {}, false},
    {"absolute_entry", {{"top/", "", ZipItem::Folder}, {"/escape.txt", kPayload}}, {}, {}, false},
    {"backslash_entry", {{"top/", "", ZipItem::Folder}, {"top\\..\\..\\escape.txt", kPayload}}, {}, {}, false},
    {"oversized_entry", {{"top/", "", ZipItem::Folder}, {"top/big.bin", std::string(200, 'b')}}, {},
     {100, 1000}, false},
    {"over_the_total", {{"top/a.bin", std::string(80, 'a')}, {"top/b.bin", std::string(80, 'b')}}, {},
     {100, 100}, false},
    {"truncated_entry", {{"top/", "", ZipItem::Folder}, {"top/data.bin", kPayload, ZipItem::StoredFile}},
     [](std::string &bytes) {
         // Offsets 22 and 24 are the uncompressed size in the local and the central header. The
         // entry then claims 24 + 1000 = 1024 bytes but holds 24.
         patchHeaders(bytes, "top/data.bin", 22, 24, static_cast<uint32_t>(kPayload.size() + 1000));
     },
     {}, false},
    {"corrupt_entry", {{"top/", "", ZipItem::Folder}, {"top/data.bin", kPayload, ZipItem::StoredFile}},
     [](std::string &bytes) { bytes[bytes.find(kPayload) + 3] ^= 0x55; }, {}, false},
    {"link_entry_skipped", {{"top/", "", ZipItem::Folder}, {"top/link", "../../escape.txt", ZipItem::Link}},
     {}, {}, true},
};

class HostileArchives : public Archives, public ::testing::WithParamInterface<HostileCase> {};

// Each archive also gets a harmless last entry. It must arrive when the archive is accepted, and
// must not be left behind when another entry makes the unpack fail.
TEST_P(HostileArchives, NeverWriteOutsideTheTarget)
{
    const std::string archive = path("x-mlc.vx");
    std::vector<ZipItem> items = GetParam().items;
    items.push_back({"top/good.bin", "good"});
    writeZip(archive, items);
    if (GetParam().damage) {
        std::string bytes = readBytes(archive);
        GetParam().damage(bytes);
        writeBytes(archive, bytes);
    }

    const std::string result =
        ModelReaderUtil::UncompressZip(archive, destination, true, GetParam().limits);
    // These lie three, two and one levels above the target folder, where entries with ".." could
    // end up.
    for (const char *escape : {"escape.txt", "cache/escape.txt", "cache/coreMLCache/escape.txt"})
        EXPECT_FALSE(fs::exists(path(escape))) << escape;
    if (GetParam().unpacks) {
        EXPECT_EQ(result, target());
        EXPECT_EQ(readBytes(target() + "/good.bin"), "good");
        // symlink_status looks at the link itself. A plain exists would follow it and report a
        // link to a missing file as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(target() + "/link")));
    } else {
        EXPECT_EQ(result, "");
        EXPECT_TRUE(fs::is_empty(destination)) << "what was written is removed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchives, ::testing::ValuesIn(kHostileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// write creates the broken archive and may also change the password, which TearDown restores.
struct FailedUnpackCase
{
    const char *name;
    std::function<void(const std::string &archive)> write;
    const char *engineLine; // logged once, followed by the archive's path
};

const FailedUnpackCase kFailedUnpackCases[] = {
    {"not_a_zip", [](const std::string &archive) { writeBytes(archive, "not a zip archive"); },
     "Can't open zip "},
    {"wrong_password",
     [](const std::string &archive) {
         // Encrypted with one password and then read with another, so the archive itself is
         // intact.
         writeZip(archive, kCompiledModel, ModelReaderUtil::kDefaultPassword);
         ModelReaderUtil::setPassword("another password");
     },
     "Can't open file in zip "},
    {"corrupt_entry",
     [](const std::string &archive) {
         writeZip(archive, {{"top/data.bin", kPayload, ZipItem::StoredFile}});
         std::string bytes = readBytes(archive);
         // Changes the payload's fourth byte from "l" to "9". The size stays right, so the damage
         // shows only in the entry's checksum.
         bytes[bytes.find(kPayload) + 3] ^= 0x55;
         writeBytes(archive, bytes);
     },
     "Can't read file in zip "},
};

class FailedUnpacks : public Archives, public ::testing::WithParamInterface<FailedUnpackCase> {};

// The target already holds a model and overwrite is on, so a failure must leave that model as it
// was. The log line tells the causes apart, since the return value is the same empty string for
// all of them.
TEST_P(FailedUnpacks, KeepTheFolderTheyWouldReplace)
{
    const std::string archive = path("x-mlc.vx");
    GetParam().write(archive);
    ASSERT_TRUE(fs::create_directories(target()));
    writeBytes(target() + "/model.bin", "the model that worked");

    EXPECT_EQ(ModelReaderUtil::UncompressZip(archive, destination, true), "");
    EXPECT_EQ(readBytes(target() + "/model.bin"), "the model that worked");
    EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 1)
        << "nothing is left beside it";
    EXPECT_EQ(engineLogCount(GetParam().engineLine + archive), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedUnpacks, ::testing::ValuesIn(kFailedUnpackCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Archives, EntriesMatchWholePathComponentsAndAreCachedOnceRead)
{
    const std::string archive = path("net.vx");
    // The wrong entry comes first, so a search that compared only the ends of names would return
    // it for "model.bin".
    writeZip(archive, {{"top/xmodel.bin", "wrong one"}, {"top/model.bin", "right one"}},
             ModelReaderUtil::kDefaultPassword);

    EXPECT_EQ(text(ModelReaderUtil::ReadZipEntry(archive, "model.bin")), "right one");
    EXPECT_EQ(text(ModelReaderUtil::ReadModel(archive, "model.bin")), "right one");
    EXPECT_EQ(engineLogCount("Trying to open zip"), 1) << "the second read comes from the cache";
    EXPECT_TRUE(ModelReaderUtil::ReadZipEntry(archive, "Model.bin").empty())
        << "entry names are compared in lower case";
    EXPECT_TRUE(ModelReaderUtil::ReadZipEntry(archive, "odel.bin").empty());
}

// The damaged entry gives an empty result both times. Two openings in the log show that the second
// read went back to the archive instead of taking the empty result from the cache.
TEST_F(Archives, FailedEntryReadsAreNotCached)
{
    const std::string archive = path("damaged.vx");
    writeZip(archive, {{"top/data.bin", kPayload, ZipItem::StoredFile}});
    std::string bytes = readBytes(archive);
    bytes[bytes.find(kPayload)] ^= 0x55;
    writeBytes(archive, bytes);

    EXPECT_TRUE(ModelReaderUtil::ReadZipEntry(archive, "data.bin").empty());
    EXPECT_TRUE(ModelReaderUtil::ReadZipEntry(archive, "data.bin").empty());
    EXPECT_EQ(engineLogCount("Trying to open zip"), 2);
}

TEST_F(Archives, PlainModelsAreReadFromTheFolder)
{
    writeBytes(path("plain.bin"), "plain bytes");
    // Given a folder instead of an archive, ReadModel takes the file straight from it. The path is
    // passed with its trailing slash.
    const std::string folder = dir.path().toStdString() + "/";
    EXPECT_EQ(text(ModelReaderUtil::ReadModel(folder, "plain.bin")), "plain bytes");
    EXPECT_TRUE(ModelReaderUtil::ReadModel(folder, "missing.bin").empty());
}

struct DirnameCase
{
    const char *name;
    const char *path;
    const char *parent;
};

// Trailing slashes are dropped before the last component is cut off, so "/a/b/" gives "/a". A name
// without a slash gives ".", and doubled slashes count as one separator.
const DirnameCase kDirnameCases[] = {
    {"trailing_slash", "/a/b/", "/a"}, {"bare_name", "a", "."},     {"only_slashes", "///", "/"},
    {"empty", "", "."},                {"top_level", "/a", "/"},    {"doubled_slash", "a//b", "a"},
    {"relative", "a/b", "a"},
};

class Dirname : public ::testing::TestWithParam<DirnameCase> {};

TEST_P(Dirname, GivesTheParent)
{
    EXPECT_EQ(neuralutil::dirname(GetParam().path), GetParam().parent);
}

INSTANTIATE_TEST_SUITE_P(Cases, Dirname, ::testing::ValuesIn(kDirnameCases),
                         [](const auto &info) { return std::string(info.param.name); });

// createDir makes missing parents and returns 0 also for a folder that exists, but 1 for ".".
// removeDir returns 0 also when there is nothing to remove.
TEST_F(Archives, FolderOperationsMakeParentsAndNeverFollowLinks)
{
    const std::string nested = path("made/a/b");
    EXPECT_EQ(neuralutil::createDir(nested), 0);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(neuralutil::createDir(nested), 0) << "already there";
    EXPECT_EQ(neuralutil::createDir("."), 1);

    const std::string outside = path("outside");
    ASSERT_TRUE(fs::create_directory(outside));
    writeBytes(outside + "/keep.txt", "keep");
    // The link sits inside the tree that is removed next. Removing must delete the link itself,
    // and keep.txt behind it shows that its target was not entered.
    fs::create_directory_symlink(outside, nested + "/link");
    EXPECT_EQ(neuralutil::removeDir(path("made")), 0);
    EXPECT_FALSE(fs::exists(path("made")));
    EXPECT_EQ(readBytes(outside + "/keep.txt"), "keep");
    EXPECT_EQ(neuralutil::removeDir(path("made")), 0) << "nothing there";
}

} // namespace
