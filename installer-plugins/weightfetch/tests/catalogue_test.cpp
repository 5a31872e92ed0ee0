/*
 * Checks how model descriptions are read into a catalogue and how a device, a memory factor, a
 * backend and model files are chosen. The catalogue tests write JSON files into a temporary
 * folder, let a ModelManager read them, then compare its modelInfo map and the recorded engine
 * log. The selector tests describe a machine in the fixture's SystemInfo, which SetUp makes the
 * process-wide one, and fill in its fields before they construct a DeviceSelector. Tables of cases
 * drive the parameterised tests, and the first field of a row names its test.
 */
#include <weightfetch/deviceselector.h>
#include <weightfetch/modelmanager.h>
#include <weightfetch/strutils.h>

#include "casenames.h"

#include <neuralcore/backends.h>
#include <neuralcore/nrclog.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Global because the logger callback is a plain function without a context argument.
// Catalogue::SetUp empties it, so a catalogue test sees only its own lines.
std::vector<std::string> gEngineLines;

void recordEngineLine(int, const char *text)
{
    gEngineLines.emplace_back(text);
}

// Matches a whole recorded line, so a message with an additional prefix or a trailing newline does
// not count.
bool engineLogged(const std::string &text)
{
    return std::find(gEngineLines.begin(), gEngineLines.end(), text) != gEngineLines.end();
}

struct VersionCase
{
    const char *name;
    const char *a;
    const char *b;
    bool newer;
};

// As text "1.10" would sort before "1.9"; as numbers 10 beats 9. A missing component counts as 0,
// so "2.0" and "2" are equal and neither is newer. 4294967297 is 2^32 + 1, which would wrap to 1
// in 32 bits and then lose against 2.
const VersionCase kVersionCases[] = {
    {"minor_as_number", "1.10", "1.9", true},
    {"minor_as_number_reversed", "1.9", "1.10", false},
    {"missing_component_is_zero", "2.0", "2", false},
    {"missing_component_is_zero_reversed", "2", "2.0", false},
    {"extra_patch", "1.0.1", "1", true},
    {"empty_against_zero", "", "0", false},
    {"both_empty", "", "", false},
    {"equal", "3.2.1", "3.2.1", false},
    {"beyond_32_bits", "4294967297", "2", true},
    {"far_beyond_64_bits", "99999999999999999999999999", "999", true},
};

class VersionComparison : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionComparison, ComparesComponentsAsNumbers)
{
    EXPECT_EQ(neuralutil::strutils::newer(GetParam().a, GetParam().b), GetParam().newer);
}

// GoogleTest builds the test name from the returned text, so the names in a table must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VersionComparison, ::testing::ValuesIn(kVersionCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct TemplateCase
{
    const char *name;
    const char *nameTemplate;
    const char *shortName;
    const char *expected;
};

// Tokens are replaced one kind after another, so a value put in early can bring a later token with
// it: [N] becomes a[S], and [S] then becomes 4. A value holding its own token is left as it is,
// since replacing it again would never end.
const TemplateCase kTemplateCases[] = {
    {"no_tokens", "fixed-model.vx", "dn", "fixed-model.vx"},
    {"every_token", "[N]-v[V]-c[C]-[W]x[H]-[S]x.vx", "dn", "dn-v2.1-c806-256x128-4x.vx"},
    {"repeated_token", "[N]_[N].vx", "dn", "dn_dn.vx"},
    {"value_holding_a_later_token", "[N].vx", "a[S]", "a4.vx"},
    {"value_holding_its_own_token", "[N].vx", "[N]", "[N].vx"},
};

class FileNameTemplates : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(FileNameTemplates, ReplaceTokensInOrder)
{
    // The fixed arguments supply [V] 2.1, [C] 806, [W] 256, [H] 128 and [S] 4; only the template
    // and the value for [N] change between cases.
    EXPECT_EQ(neuralcore::ModelManager::computeFilename(GetParam().nameTemplate, GetParam().shortName,
                                                        "2.1", 806, 256, 128, 4),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNameTemplates, ::testing::ValuesIn(kTemplateCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A models folder written by the test, with the engine log recorded.
class Catalogue : public ::testing::Test
{
protected:
    // If the folder could not be made, the assertion leaves SetUp early and GoogleTest skips the
    // test body but still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        gEngineLines.clear();
        nrcSetLogger(&recordEngineLine);
    }
    void TearDown() override { nrcSetLogger(nullptr); }

    std::string folder() const { return dir.path().toStdString(); }
    // The stream is a temporary that closes at the end of its statement, so the text is in the
    // file before the path is returned. Tests look for this path in log lines, so its form must
    // stay the same as the one the engine prints.
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = folder() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // The extra text is pasted in as raw JSON members, so it needs its own quotes and no comma at
    // either end. shortName holds the file name, which lets a test see which file an entry came
    // from.
    std::string describe(const std::string &file, const std::string &name, const std::string &version,
                         const std::string &extra = "\"enabled\": 1")
    {
        return write(file, "{\"name\": \"" + name + "\", \"version\": \"" + version + "\", " + extra
                               + ", \"shortName\": \"" + file + "\"}");
    }

    QTemporaryDir dir;
};

// Of all these entries only a.json, c.json and g.json end up in the map. The expected keys are in
// alphabetical order because a nlohmann object sorts its keys.
TEST_F(Catalogue, KeepsOneEnabledDescriptionPerModelAndVersion)
{
    describe("a.json", "M", "1.0");
    const std::string repeat = describe("b.json", "M", "1.0");
    describe("c.json", "M", "2.0");
    // The number 1 enables a model, while true and the text "1" both leave it disabled.
    const std::string boolEnabled = describe("d.json", "B", "1", "\"enabled\": true");
    const std::string textEnabled = describe("e.json", "T", "1", "\"enabled\": \"1\"");
    // The application version compared here lies from 998 up to, but not including, 1000. Compared
    // as text, "1000" would sort before "998" and the two results would not fit.
    const std::string tooNew = describe("f.json", "N", "1", "\"enabled\": 1, \"minAppVersion\": \"1000\"");
    describe("g.json", "Old", "1", "\"enabled\": 1, \"minAppVersion\": \"998\"");
    // One file is cut off and the other is valid JSON but not an object; both are reported with
    // the same message and neither stops the loading.
    const std::string broken = write("h.json", "{\"name\": ");
    const std::string list = write("i.json", "[1, 2]");
    // A usable description under another file ending, and a folder whose name ends in .json, must
    // both be passed over.
    write("notes.txt", "{\"name\": \"X\", \"version\": \"1\", \"enabled\": 1}");
    ASSERT_TRUE(std::filesystem::create_directory(folder() + "/dir.json"));

    // The first argument names the field that starts the key; true adds the version after a dash,
    // as in "M-1.0".
    neuralcore::ModelManager catalogue("name", true);
    ASSERT_TRUE(catalogue.setModelDirPath(folder()));
    std::vector<std::string> keys;
    for (const auto &item : catalogue.modelInfo.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"M-1.0", "M-2.0", "Old-1"}));
    EXPECT_EQ(catalogue.modelInfo["M-1.0"]["shortName"], "a.json") << "the first file listed stays";
    EXPECT_TRUE(engineLogged("ModelManager: Ignoring repeat model: " + repeat));
    for (const std::string &path : {boolEnabled, textEnabled, tooNew})
        EXPECT_TRUE(engineLogged("ModelManager disabling model " + path)) << path;
    EXPECT_TRUE(engineLogged("ModelManager can't parse JSON " + broken));
    EXPECT_TRUE(engineLogged("ModelManager can't parse JSON " + list));
}

// With the name alone as key, both versions of a model compete for one entry. 1.9 does not
// displace 1.10, as 9 is less than 10, while 1.0.1 replaces 1.0, whose missing third component
// counts as 0.
TEST_F(Catalogue, WithoutVersionsInTheKeyOnlyANewerVersionReplaces)
{
    describe("a.json", "M", "1.10");
    describe("b.json", "M", "1.9");
    describe("c.json", "K", "1.0");
    describe("d.json", "K", "1.0.1");

    neuralcore::ModelManager catalogue("name", false);
    ASSERT_TRUE(catalogue.loadModelInfoMap(folder()));
    EXPECT_EQ(catalogue.modelInfo["M"]["version"], "1.10");
    EXPECT_EQ(catalogue.modelInfo["K"]["version"], "1.0.1");
}

TEST_F(Catalogue, MissingFolderHasNoModels)
{
    neuralcore::ModelManager catalogue("name", true);
    const std::string missing = folder() + "/missing";
    EXPECT_FALSE(catalogue.setModelDirPath(missing));
    EXPECT_TRUE(catalogue.modelInfo.empty());
    EXPECT_TRUE(engineLogged("No models found in path " + missing));
}

// Memory is in GB. Devices are discrete unless told otherwise, which matters because small
// discrete devices are passed over and small integrated ones are not.
neuralutil::DeviceInfo gpu(const std::string &name, float vram, int dataType, bool discrete = true)
{
    neuralutil::DeviceInfo device;
    device.name = name;
    device.vramTotal = vram;
    device.dataType = dataType;
    device.discrete = discrete;
    device.usable = true;
    return device;
}

// A machine described by the test: the selector reads the process-wide system information.
class Machine : public ::testing::Test
{
protected:
    // The defaults describe a machine with AVX, 32 GB and no graphics device; tests change only
    // what they are about.
    void SetUp() override
    {
        previous = neuralutil::SystemInfo::__pSystemInfo;
        neuralutil::SystemInfo::__pSystemInfo = &info;
        info.gpus.clear();
        info.isWindows = false;
        info.avx = true;
        info.avx2 = true;
        info.ramTotal = 32.0;
        info.osVersion = 13.04f;
    }
    // Without this the global pointer would still point into the fixture after its destruction.
    void TearDown() override { neuralutil::SystemInfo::__pSystemInfo = previous; }

    neuralutil::SystemInfo info{false};
    neuralutil::SystemInfo *previous = nullptr;
};

// preferred is an index into devices, or -1 when none is chosen.
struct PreferredDeviceCase
{
    const char *name;
    std::vector<neuralutil::DeviceInfo> devices;
    int preferred;
};

// A discrete device with 1.5 GB is refused although an integrated one with 1 GB is taken. Between
// 4, 8 and 6 GB the second wins, index 1. In a tie at 8 GB the later device takes over when its
// data type is 2, but not when it is 1.
const PreferredDeviceCase kPreferredDeviceCases[] = {
    {"no_device", {}, -1},
    {"intel_never_on_this_system", {gpu("Intel Iris Plus", 8, 2)}, -1},
    {"small_discrete_skipped", {gpu("Radeon Pro 555", 1.5f, 2)}, -1},
    {"small_integrated_kept", {gpu("Apple M1", 1.0f, 2, false)}, 0},
    {"most_memory_wins", {gpu("A", 4, 1), gpu("B", 8, 1), gpu("C", 6, 2)}, 1},
    {"tie_kept_without_bit_2", {gpu("A", 8, 2), gpu("B", 8, 1)}, 0},
    {"tie_taken_with_bit_2", {gpu("A", 8, 1), gpu("B", 8, 2)}, 1},
};

// Takes WithParamInterface instead of TestWithParam, because Machine already derives from
// ::testing::Test and a second such base would be ambiguous.
class PreferredDevice : public Machine, public ::testing::WithParamInterface<PreferredDeviceCase> {};

TEST_P(PreferredDevice, HasTheMostMemory)
{
    info.gpus = GetParam().devices;
    // The field is read straight after construction, so the choice is made in the constructor and
    // the devices must be in place before it.
    EXPECT_EQ(neuralcore::DeviceSelector(false).preferredDevice, GetParam().preferred);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferredDevice, ::testing::ValuesIn(kPreferredDeviceCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct BlocksCase
{
    const char *name;
    std::vector<neuralutil::DeviceInfo> devices; // the first is the preferred one
    bool avx;
    double ram;
    float factor;
};

// Without AVX the factor stays at 0.1 even with 64 GB. The device rows keep the machine at 8 GB,
// worth 0.1 on a processor, so a larger factor there shows that device memory was used. At 5 GB,
// type 2 gives 0.7 and type 1 only 0.4.
const BlocksCase kBlocksCases[] = {
    {"processor_without_avx", {}, false, 64, 0.1f},
    {"processor_8_gb", {}, true, 8, 0.1f},
    {"processor_12_gb", {}, true, 12, 0.5f},
    {"processor_32_gb", {}, true, 32, 1.0f},
    {"type2_2_gb", {gpu("G", 2, 2)}, true, 8, 0.1f},
    {"type2_3_gb", {gpu("G", 3, 2)}, true, 8, 0.2f},
    {"type2_5_gb", {gpu("G", 5, 2)}, true, 8, 0.7f},
    {"type2_16_gb", {gpu("G", 16, 2)}, true, 8, 1.0f},
    {"type1_5_gb", {gpu("G", 5, 1)}, true, 8, 0.4f},
    {"type1_7_gb", {gpu("G", 7, 1)}, true, 8, 0.7f},
    {"type1_9_gb", {gpu("G", 9, 1)}, true, 8, 1.0f},
};

class BlocksPerDevice : public Machine, public ::testing::WithParamInterface<BlocksCase> {};

TEST_P(BlocksPerDevice, FollowMemory)
{
    info.gpus = GetParam().devices;
    info.avx = GetParam().avx;
    info.ramTotal = GetParam().ram;
    neuralcore::DeviceSelector selector(false);
    // -2 asks for the preferred device and falls back to the processor when there is none, as in
    // the rows without devices; -1 asks for the processor itself.
    EXPECT_FLOAT_EQ(selector.blocksForDevice(-2), GetParam().factor);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlocksPerDevice, ::testing::ValuesIn(kBlocksCases),
                         [](const auto &info) { return std::string(info.param.name); });

// By memory alone a type 2 device with 16 GB would get 1.0. Index 0 is passed because an Intel
// device is not preferred here, so -2 would not reach it.
TEST_F(Machine, IntelDevicesUseTheirDataType)
{
    info.gpus = {gpu("Intel UHD 630", 16, 2)};
    neuralcore::DeviceSelector selector(false);
    EXPECT_FLOAT_EQ(selector.blocksForDevice(0), 0.3f);
}

// mask holds the backends on offer as bits, and backend is the one bit expected back, or 0 for
// none.
struct BackendCase
{
    const char *name;
    bool onGpu;
    bool avx;
    int mask;
    int backend;
};

// With 4 and 8 both offered, the processor gets 4 and the graphics device 8. Bit 4 needs AVX even
// on the graphics device, so without AVX a mask of 4 gives 0, and 2 | 4 gives 2. Bit 1 goes before
// the others.
const BackendCase kBackendCases[] = {
    {"openvino_on_processor", false, true, 4 | 8, 4},
    {"coreml_on_gpu", true, true, 4 | 8, 8},
    {"openvino_on_gpu_without_coreml", true, true, 4, 4},
    {"nothing_without_avx", true, false, 4, 0},
    {"coreml_on_processor_without_avx", false, false, 4 | 8, 8},
    {"coreml_alone", false, true, 8, 8},
    {"openvino16_never_answered", false, true, 128, 0},
    {"dnn_first", true, true, 1 | 4 | 8, 1},
    {"tensorflow_fallback", true, false, 2 | 4, 2},
};

class PreferredBackend : public Machine, public ::testing::WithParamInterface<BackendCase> {};

TEST_P(PreferredBackend, FollowsTheDeviceAndProcessor)
{
    info.gpus = {gpu("G", 8, 2)};
    info.avx = GetParam().avx;
    neuralcore::DeviceSelector selector(false);
    EXPECT_EQ(selector.preferredBackend(GetParam().onGpu ? -2 : -1, GetParam().mask),
              GetParam().backend);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferredBackend, ::testing::ValuesIn(kBackendCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Machine, BackendsFollowSystemVersionCapabilityAndMemory)
{
    info.gpus = {gpu("GeForce RTX 3080", 10, 2), gpu("GeForce GTX 1080", 8, 2)};
    info.gpus[0].capability = 806;
    info.gpus[1].capability = 806; // a code that its family does not have
    info.osVersion = 12.06f;
    neuralcore::DeviceSelector selector(false);
    EXPECT_EQ(selector.deviceCapability(0), 806);
    EXPECT_EQ(selector.deviceCapability(1), 0);
    EXPECT_EQ(selector.deviceCapability(-1), 0);

    const json backends = json::parse(R"({"coreml": {}, "openvino8": {}, "onnx": {}, "bogus": {},
                                          "tensorrt": {"capabilities": [806]}})");
    EXPECT_EQ(selector.availableBackends(backends, 0, 13.0f), 64) << "no Core ML before 13.0";
    EXPECT_EQ(selector.availableBackends(backends, 0, 12.03f), 64 | 8);
    // 511 sets the nine bits from 1 to 256. Forcing adds 32 and 256 but not 8, because system
    // version 12.06 is still below 13.0, and the unknown name "bogus" adds no bit.
    selector.forceBackends(511);
    EXPECT_EQ(selector.availableBackends(backends, 0, 13.0f), 64 | 32 | 256);
    EXPECT_EQ(selector.availableBackends(backends, 1, 13.0f), 64 | 32) << "capability 0 not listed";
}

// Builds a map like the catalogue's, with one model under the key "dn-3". Members in extra are
// merged at the top level and replace those of the same name.
json describedModel(const json &backends, const json &extra = json::object())
{
    json description = {{"shortName", "dn"}, {"version", "3"}, {"backends", backends}};
    description.update(extra);
    return json{{"dn-3", description}};
}

TEST_F(Machine, ProcessorAndGraphicsDeviceGetTheirOwnFiles)
{
    info.gpus = {gpu("G", 16, 2)};
    // nlohmann turns a braced list into an object when each element is a pair starting with text,
    // and into an array otherwise: {64, 64} is an array, {{"blocks", ...}, {"nets", ...}} an
    // object. The backends have different templates, so the file name tells which was chosen; [S]
    // takes the scale key, "2".
    const json models = describedModel(
        {{"openvino", {{"scales", {{"1", {{"blocks", {64, 64}}, {"nets", {"[N]-ov.vx"}}}}}}}},
         {"coreml", {{"scales", {{"2", {{"blocks", {64, 64}}, {"nets", {"[N]-[S]x-mlc.vx"}}}}}}}}});
    neuralcore::DeviceSelector selector(false);
    EXPECT_EQ(selector.preferredModelFiles(models, -1), std::set<std::string>{"dn-ov.vx"});
    EXPECT_EQ(selector.preferredModelFiles(models, -2), std::set<std::string>{"dn-2x-mlc.vx"});

    info.gpus.clear();
    neuralcore::DeviceSelector processorOnly(false);
    EXPECT_EQ(processorOnly.preferredModelFiles(models, -2), std::set<std::string>{"dn-ov.vx"});
}

// Core ML is the only backend described, so nothing can take its place when 12.06 fails the
// required 13.0. Without that member, 12.06 is enough.
TEST_F(Machine, CoreMLNeedsTheDescribedSystemVersion)
{
    info.gpus = {gpu("G", 16, 2)};
    info.osVersion = 12.06f;
    const json coremlOnly = {
        {"coreml", {{"scales", {{"1", {{"blocks", {64, 64}}, {"nets", {"[N]-mlc.vx"}}}}}}}}};
    neuralcore::DeviceSelector selector(false);
    EXPECT_TRUE(selector.preferredModelFiles(describedModel(coremlOnly, {{"minCMLMacVersion", 13.0}}), -2)
                    .empty());
    EXPECT_EQ(selector.preferredModelFiles(describedModel(coremlOnly), -2),
              std::set<std::string>{"dn-mlc.vx"});
}

struct BlockIndexCase
{
    const char *name;
    bool avx;
    double ram;
    int pairs;
    const char *expected;
};

// On a processor with AVX: 8 GB give the factor 0.1, 12 GB 0.5, 32 GB 1.0.
const BlockIndexCase kBlockIndexCases[] = {
    {"factor_1_takes_the_last_pair", true, 32, 5, "b8x9.vx"},
    {"factor_0_1_takes_the_first_pair", true, 8, 5, "b0x1.vx"},
    {"factor_0_5_of_five_pairs", true, 12, 5, "b4x5.vx"},
    {"single_precision_product_of_fifteen_pairs", true, 8, 15, "b2x3.vx"},
    {"one_pair", true, 32, 1, "b0x1.vx"},
};

class BlockIndex : public Machine, public ::testing::WithParamInterface<BlockIndexCase> {};

TEST_P(BlockIndex, ScalesWithTheMemoryFactor)
{
    info.avx = GetParam().avx;
    info.ramTotal = GetParam().ram;
    json blocks = json::array();
    // Pair p holds the numbers 2p and 2p + 1, so the file name reveals the pair taken: b4x5 is
    // pair 2, counted from 0, the middle one of five.
    for (int i = 0; i < 2 * GetParam().pairs; ++i)
        blocks.push_back(i);
    const json models = describedModel(
        {{"openvino", {{"scales", {{"1", {{"blocks", blocks}, {"nets", {"b[W]x[H].vx"}}}}}}}}});
    neuralcore::DeviceSelector selector(false);
    EXPECT_EQ(selector.preferredModelFiles(models, -1), std::set<std::string>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockIndex, ::testing::ValuesIn(kBlockIndexCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The key "x2" is not a number and the scale "1" has half a block pair, so neither adds a file,
// not even an empty name. Scale "2" is still used in spite of its wrongly typed values.
TEST_F(Machine, MalformedScalesYieldNoFiles)
{
    const json models = describedModel(
        {{"openvino",
          {{"scales",
            {{"x2", {{"blocks", {64, 64}}, {"nets", {"bad-key.vx"}}}},
             {"1", {{"blocks", {64}}, {"nets", {"short-blocks.vx"}}}},
             {"2", {{"blocks", {"64", 64}}, {"nets", {"[W]x[H].vx", 7}}}}}}}}});
    neuralcore::DeviceSelector selector(false);
    EXPECT_EQ(selector.preferredModelFiles(models, -1), (std::set<std::string>{"", "0x64.vx"}))
        << "text reads as 0 and a template of another type as empty text";
}

} // namespace
