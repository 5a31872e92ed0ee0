/*
 * Checks the log hook, the backend name table, Linux device discovery and the SystemInfo object.
 * Log tests share a fixture that collects lines in a global list, and device tests build a small
 * imitation of the DRM folder in a temporary directory. The SystemInfo tests run against the real
 * machine, so they compare its fields with a fresh reading or a loose bound instead of fixed
 * values.
 */
#include <neuralcore/backends.h>
#include <neuralcore/nrclog.h>
#include <neuralcore/systeminfo.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Global because the hook is a plain function pointer and carries no context. SetUp empties it
// before each test of the fixture.
std::vector<std::pair<int, std::string>> gLines;

void recordLine(int level, const char *text)
{
    gLines.emplace_back(level, text);
}

// Records the engine's log for one test.
class EngineLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLines.clear();
        nrcSetLogger(&recordLine);
    }
    // Without this, the hook would go on collecting lines from tests outside the fixture.
    void TearDown() override { nrcSetLogger(nullptr); }

    static bool logged(const std::string &text)
    {
        // Compares whole lines, not parts of them.
        for (const auto &line : gLines) {
            if (line.second == text)
                return true;
        }
        return false;
    }
};

TEST_F(EngineLog, HookGetsFormattedTextAndLevel)
{
    nrcLog(2, "Model %s failed: %d", "x", 7);
    nrcLog(1, "%s", ""); // empty text reaches no hook
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0].first, 2);
    EXPECT_EQ(gLines[0].second, "Model x failed: 7");

    // With the hook removed the count has to stay at 1.
    nrcSetLogger(nullptr);
    nrcLog(1, "dropped");
    EXPECT_EQ(gLines.size(), 1u);
}

TEST_F(EngineLog, LongMessagesAreNotCut)
{
    // Far longer than a typical fixed buffer, so text cut at some size limit would show.
    const std::string longText(5000, 'a');
    nrcLog(0, "%s!", longText.c_str());
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0].second, longText + "!");
}

struct BackendCase
{
    const char *name;
    int flag;
    const char *flagName;
};

// Each row is checked in both directions. "CoreML" fails the exact comparison and gives 0, and 0
// in turn maps to "none", which is why flagName can differ from name.
const BackendCase kBackendCases[] = {
    {"dnn", 1, "dnn"},           {"coreml", 8, "coreml"},     {"tensorrt", 256, "tensorrt"},
    {"CoreML", 0, "none"},       {"", 0, "none"},             {"openvino16", 128, "openvino16"},
};

class BackendNames : public ::testing::TestWithParam<BackendCase> {};

TEST_P(BackendNames, MapBetweenNameAndFlag)
{
    EXPECT_EQ(neuralcore::TypeFor(GetParam().name), GetParam().flag);
    EXPECT_EQ(neuralcore::MBNameFor(GetParam().flag), GetParam().flagName);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackendNames, ::testing::ValuesIn(kBackendCases),
                         [](const auto &info) {
                             // Test names must not be empty, so the row without a name gets a word
                             // of its own; others read like "coreml_8".
                             return info.param.name[0] ? std::string(info.param.name) + "_"
                                                             + std::to_string(info.param.flag)
                                                       : std::string("empty");
                         });

TEST(BackendFlags, LowestKnownBitNamesACombination)
{
    // 12 is 4 + 8, and the lower bit, openvino, wins.
    EXPECT_EQ(neuralcore::MBNameFor(12), "openvino");
    // 512 is bit 9, one past the last table entry, so it is ignored here and in the combination
    // below.
    EXPECT_EQ(neuralcore::MBNameFor(512), "none");
    EXPECT_EQ(neuralcore::MBNameFor(512 | 32), "onnx");
    // 4 + 8 + 64 + 128: openvino, coreml, openvino8 and openvino16.
    EXPECT_EQ(neuralcore::AllBackends(), 204);
}

struct BrandCase
{
    const char *name;
    const char *text;
    bool apple;
    bool intel;
};

// Each text serves as a processor name for isApple and as a device name for isIntel.
const BrandCase kBrandCases[] = {
    {"apple_m1", "Apple M1 Pro", true, false},
    {"lower_case", "apple m2", true, false},
    {"intel", "Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz", false, true},
    {"amd", "AMD Ryzen 7 5800X", false, false},
};

class Brands : public ::testing::TestWithParam<BrandCase> {};

TEST_P(Brands, AreFoundInAnyCase)
{
    neuralutil::SystemInfo info(false);
    // Replaces the name read from the real machine; isApple evaluates it only when called.
    info.cpuName = GetParam().text;
    EXPECT_EQ(info.isApple(), GetParam().apple);
    neuralutil::DeviceInfo device;
    device.name = GetParam().text;
    EXPECT_EQ(device.isIntel(), GetParam().intel);
}

INSTANTIATE_TEST_SUITE_P(Cases, Brands, ::testing::ValuesIn(kBrandCases),
                         [](const auto &info) { return std::string(info.param.name); });

void write(const QString &path, const QString &text)
{
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test is marked failed but continues.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The line end imitates sysfs, so readers have to trim it. The file is flushed and closed when
    // it goes out of scope.
    file.write(text.toUtf8() + "\n");
}

// A DRM class folder as the kernel lays it out.
class DrmFolder : public ::testing::Test
{
protected:
    // The id files go to devices/<name>, and drm/<name>/device links there, as in sysfs. An empty
    // vram writes no memory file.
    void addCard(const QString &name, const QString &vendor, const QString &device,
                 const QString &vram = QString())
    {
        const QString folder = root.filePath(QStringLiteral("devices/") + name);
        ASSERT_TRUE(QDir().mkpath(folder));
        write(folder + "/vendor", vendor);
        write(folder + "/device", device);
        if (!vram.isEmpty())
            write(folder + "/mem_info_vram_total", vram);
        ASSERT_TRUE(QDir().mkpath(root.filePath("drm/" + name)));
        ASSERT_TRUE(QFile::link(folder, root.filePath("drm/" + name + "/device")));
    }
    std::string drm() const { return root.filePath("drm").toStdString(); }

    // Removes the whole tree when the fixture is destroyed.
    QTemporaryDir root;
};

TEST_F(DrmFolder, ListsPciCardsInNumericOrder)
{
    ASSERT_TRUE(root.isValid());
    // Added before card2, and also first in text order, so only a numeric sort gives the expected
    // result.
    addCard("card10", "0xfffe", "0x0002");
    // The upper-case vendor has to come out as "fffe", and 8589934592 bytes as 8 GB.
    addCard("card2", "0xFFFE", "0x0001", "8589934592");
    ASSERT_TRUE(QDir().mkpath(root.filePath("drm/card0"))); // firmware frame buffer: no PCI ids
    ASSERT_TRUE(QDir().mkpath(root.filePath("drm/card2-HDMI-A-1"))); // a connector
    ASSERT_TRUE(QDir().mkpath(root.filePath("drm/renderD128")));

    // The id list does not exist, which forces the "PCI vendor:device" names.
    const std::vector<neuralutil::DeviceInfo> devices =
        neuralutil::linux_gpuList(drm(), {root.filePath("none.ids").toStdString()});
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "PCI fffe:0001");
    // The serial is the last part of the resolved link, here the folder devices/card2.
    EXPECT_EQ(devices[0].serial, "card2");
    EXPECT_FLOAT_EQ(devices[0].vramTotal, 8.0f);
    EXPECT_EQ(devices[0].index, 0);
    EXPECT_TRUE(devices[0].usable);
    EXPECT_EQ(devices[0].dataType, 2);
    EXPECT_EQ(devices[1].name, "PCI fffe:0002");
    // Position in the result, not the 10 of the card's name.
    EXPECT_EQ(devices[1].index, 1);
    EXPECT_FLOAT_EQ(devices[1].vramTotal, 0.0f);
}

TEST_F(DrmFolder, NamesCardsFromTheFirstListThatKnowsTheVendor)
{
    ASSERT_TRUE(root.isValid());
    addCard("card0", "0x1234", "0x0001");
    addCard("card1", "0x1234", "0x0009");
    addCard("card2", "0x5678", "0x0001");
    // The line with two tabs is a subsystem entry and must not be taken for a device.
    write(root.filePath("first.ids"), "# comment\n1234  Maker One\n\t0001  Model A\n\t\t1234 0001  Subsystem\n");
    // Vendor 1234 appears here under another name, which must lose to the first list. Vendor 5678
    // is known only here, without device 0001.
    write(root.filePath("second.ids"), "1234  Other Maker\n5678  Maker Two\n\t0002  Model B\n");

    const std::vector<neuralutil::DeviceInfo> devices = neuralutil::linux_gpuList(
        drm(), {root.filePath("first.ids").toStdString(), root.filePath("second.ids").toStdString()});
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "Maker One Model A");
    EXPECT_EQ(devices[1].name, "Maker One"); // vendor known, device not
    EXPECT_EQ(devices[2].name, "Maker Two");
}

TEST_F(DrmFolder, MissingFolderListsNothing)
{
    EXPECT_TRUE(neuralutil::linux_gpuList("/nonexistent/drm").empty());
}

TEST(MachineId, IsTheTrimmedFirstLineAndBounded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shortId = dir.filePath("short");
    const QString longId = dir.filePath("long");
    write(shortId, "0123456789abcdef0123456789abcdef");
    write(longId, QString(300, 'f'));
    EXPECT_EQ(neuralutil::linux_machineId(shortId.toStdString()), "0123456789abcdef0123456789abcdef");
    // 300 characters go in and the limit of 127 remains.
    EXPECT_EQ(neuralutil::linux_machineId(longId.toStdString()).size(), 127u);
    EXPECT_EQ(neuralutil::linux_machineId(dir.filePath("missing").toStdString()), "");
}

TEST_F(EngineLog, SystemInfoDescribesThisMachine)
{
    neuralutil::SystemInfo info(true);
    EXPECT_FALSE(info.isWindows);
    // A release that could not be read would give 0 and fail here.
    EXPECT_GT(info.osVersion, 2.0f);
    EXPECT_EQ(info.threads, static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_GT(info.ramTotal, 0.1);
    EXPECT_GT(info.ramUsed, 0.0);
    EXPECT_EQ(info.machineId, neuralutil::linux_machineId());
#if defined(__x86_64__)
    EXPECT_FALSE(info.cpuName.empty());
#endif
    ASSERT_FALSE(info.gpus.empty()) << "an instance allowing legacy devices always has one";
    // Whether the default device is expected depends on the machine, so a fresh scan decides; it
    // never adds the default itself.
    if (info.fetchGPUInfo().empty()) {
        EXPECT_TRUE(logged("Adding default GPU"));
        EXPECT_EQ(info.gpus[0].name, "Default GPU");
        EXPECT_TRUE(info.gpus[0].legacy);
        EXPECT_FLOAT_EQ(info.gpus[0].vramTotal, 2.0f);
    }
    ASSERT_FALSE(gLines.empty());
    EXPECT_TRUE(logged("=== System Information ==="));
    EXPECT_TRUE(logged("Device count: " + std::to_string(info.gpus.size())));
    EXPECT_TRUE(logged(info.machineId.empty() ? "Machine Id: unknown" : "Machine Id: known"));
    // An empty id would be found in any line, so the search only makes sense for a known one.
    if (!info.machineId.empty()) {
        for (const auto &line : gLines)
            EXPECT_EQ(line.second.find(info.machineId), std::string::npos) << "the id is not logged";
    }
    // Holds because the constructor logs last and the calls made since then write nothing.
    EXPECT_EQ(gLines.back().second, "==========================");
}

TEST_F(EngineLog, GpuListIsCachedUnlessRefreshed)
{
    // Allowing legacy devices guarantees a non-empty list, without which the first call below
    // would scan again.
    neuralutil::SystemInfo info(true);
    const size_t count = info.gpus.size();
    gLines.clear();
    // Equal addresses show that the member itself is returned, and the empty log that no scan took
    // place.
    EXPECT_EQ(&info.getGPUList(false), &info.gpus);
    EXPECT_TRUE(gLines.empty());

    info.getGPUList(true);
    // The logged count is the one before the refresh, followed by 1 for a forced one.
    EXPECT_TRUE(logged("Fetching GPU list " + std::to_string(count) + " 1"));
    // A refresh brings no default device.
    EXPECT_EQ(info.gpus.size(), info.fetchGPUInfo().size());
    EXPECT_TRUE(logged("Just fetched GPU list " + std::to_string(info.gpus.size())));
}

TEST(SystemInfoDevices, WithoutLegacyNoDefaultDeviceIsAdded)
{
    neuralutil::SystemInfo info(false);
    // Compared with a fresh scan, so the test holds on machines with and without graphics cards.
    EXPECT_EQ(info.gpus.size(), info.fetchGPUInfo().size());
    for (const neuralutil::DeviceInfo &device : info.gpus)
        EXPECT_NE(device.name, "Default GPU");
}

} // namespace
