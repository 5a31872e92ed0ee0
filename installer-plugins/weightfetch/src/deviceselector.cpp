/*
 * Works out which model files a machine needs from its processor, memory and graphics devices. The
 * constructor copies the hardware facts and picks a preferred device. For each model description,
 * preferredModelFiles then narrows the backends with availableBackends, settles on one with
 * preferredBackend, and builds file names from that backend's scales, with block sizes chosen by
 * blocksForDevice. Device numbers are interpreted by resolve, so these steps agree on the device
 * meant.
 */
#include <weightfetch/deviceselector.h>
#include <weightfetch/modelmanager.h>

#include "jsonread.h"

#include <neuralcore/backends.h>
#include <neuralcore/nrclog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace neuralcore {

std::unique_ptr<DeviceSelector> DeviceSelector::__pDeviceSelector;

namespace {

// Bounds only the loop that names backends in the log: bits 0 to 8 are looked at.
constexpr int kBackendCount = 9;

// Capability codes that count only for the graphics card families they belong to.
struct CapabilityFamily
{
    int code;
    const char *nameFragment;
};
const CapabilityFamily kCapabilityFamilies[] = {
    {601, "GTX 10"}, {705, "RTX 20"}, {806, "RTX 30"}, {809, "RTX 40"}};

// A scale key is decimal digits; anything else is not a scale.
bool parseScale(const std::string &key, unsigned int &scale)
{
    // Nine digits at most keep the value at or below 999,999,999, which fits an unsigned int, so
    // the conversion cannot overflow.
    if (key.empty() || key.size() > 9
        || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    scale = static_cast<unsigned int>(std::strtoul(key.c_str(), nullptr, 10));
    return true;
}

int blockValue(const nlohmann::json &blocks, int index)
{
    return static_cast<int>(weightfetch::json::number(blocks[static_cast<size_t>(index)]));
}

} // namespace

DeviceSelector::DeviceSelector(bool allowLegacy)
{
    // The SystemInfo is shared by the process: allowLegacy counts only when this call creates it,
    // and an existing one is used as it is.
    if (!neuralutil::SystemInfo::__pSystemInfo)
        neuralutil::SystemInfo::__pSystemInfo = new neuralutil::SystemInfo(allowLegacy);
    info = neuralutil::SystemInfo::__pSystemInfo;
    devices = info->gpus;
    systemRam = static_cast<float>(info->ramTotal);

    const bool intelAllowed = info->isWindows && info->avx2;
    float bestMemory = 0.0f;
    for (size_t i = 0; i < devices.size(); ++i) {
        const neuralutil::DeviceInfo &device = devices[i];
        if (device.isIntel() && !intelAllowed)
            continue;
        // Applies to discrete cards only; an integrated device with as little memory stays a
        // candidate.
        if (device.discrete && device.vramTotal <= 1.5f)
            continue;
        if (device.vramTotal < bestMemory)
            continue;
        // The largest memory wins, and on a tie a later device takes over only if its dataType has
        // bit 2. With 4, 8 and 8, the third device replaces the second only with that bit.
        if (device.vramTotal == bestMemory && !(device.dataType & 2))
            continue;
        preferredDevice = static_cast<int>(i);
        bestMemory = device.vramTotal;
    }
    allowedBackends = AllBackends();
}

DeviceSelector::~DeviceSelector() = default;

// The pointer leads into devices, so it holds only until that vector changes. With two devices and
// preferredDevice 1, both -2 and 5 give the second device.
const neuralutil::DeviceInfo *DeviceSelector::resolve(int device) const
{
    if (device == -1)
        return nullptr;
    if (device < -1 || device >= static_cast<int>(devices.size()))
        device = preferredDevice;
    return device < 0 ? nullptr : &devices[static_cast<size_t>(device)];
}

int DeviceSelector::deviceCapability(int device)
{
    const neuralutil::DeviceInfo *resolved = resolve(device);
    if (!resolved)
        return 0;
    for (const CapabilityFamily &family : kCapabilityFamilies) {
        // A listed code counts only if the device name confirms it: 806 with "RTX 30" in the name
        // stays 806, and without it becomes 0. Codes outside the table pass unchanged.
        if (resolved->capability == family.code)
            return resolved->name.find(family.nameFragment) != std::string::npos ? family.code : 0;
    }
    return resolved->capability;
}

int DeviceSelector::availableBackends(const nlohmann::json &backends, int device,
                                      float minCoreMLVersion)
{
    int mask = 0;
    for (const auto &[name, backend] : weightfetch::json::object(backends).items()) {
        if (name == "tensorrt") {
            const int capability = deviceCapability(device);
            const neuralutil::DeviceInfo *resolved = resolve(device);
            const float memory = resolved ? resolved->vramTotal : systemRam;
            const nlohmann::json &capabilities = weightfetch::json::listOf(backend, "capabilities");
            const bool listed = std::any_of(
                capabilities.begin(), capabilities.end(), [capability](const nlohmann::json &code) {
                    return code.is_number() && code.get<double>() == capability;
                });
            // The cast drops the fraction, so 3.9 counts as 3 and is refused, while 4.0 is enough.
            // For the processor, the memory compared is the system's.
            if (listed && static_cast<int>(memory) >= 4)
                mask |= MB_TENSORRT;
        } else if (name == "coreml") {
            if (!info->isWindows && info->osVersion >= minCoreMLVersion)
                mask |= MB_COREML;
        } else {
            mask |= TypeFor(name);
        }
    }
    // The allowed mask can only take backends away; forcing one that the description lacks does
    // not add it.
    return mask & allowedBackends;
}

int DeviceSelector::preferredBackend(int device, int mask)
{
    std::string names;
    for (int bit = 0; bit < kBackendCount; ++bit) {
        if (mask & (1 << bit))
            names += MBNameFor(1 << bit) + ",";
    }
    nrcLog(0, "Selecting backend for device %d from: %s", device, names.c_str());

    // Decides between OpenVINO and CoreML when both are offered and AVX is present: the processor
    // gets OpenVINO, a graphics device CoreML.
    const bool onProcessor = resolve(device) == nullptr;
    if (mask & MB_DNN)
        return MB_DNN;
    if (mask & MB_OPENVINO) {
        if (info->avx && onProcessor)
            return MB_OPENVINO;
        if (mask & MB_COREML)
            return MB_COREML;
        if (info->avx)
            return MB_OPENVINO;
        // Without AVX, OpenVINO is passed over even when offered, which leaves TensorFlow or 0.
        return mask & MB_TENSORFLOW;
    }
    if (mask & MB_COREML)
        return MB_COREML;
    return mask & MB_TENSORFLOW;
}

// The steps add up and their limits are exclusive. A non-Intel device with 8 of memory gets
// 1+1+5+3 = 10 tenths with dataType bit 2, but 1+1+2+3 = 7 without it. A processor with AVX and
// exactly 16 of RAM gets 1+4 = 5, and one without AVX stays at 1.
float DeviceSelector::blocksForDevice(int device)
{
    const neuralutil::DeviceInfo *resolved = resolve(device);
    int tenths = 1;
    if (!resolved) {
        if (info->avx)
            tenths += (systemRam > 8.0f ? 4 : 0) + (systemRam > 16.0f ? 5 : 0);
    } else if (resolved->isIntel()) {
        tenths = resolved->dataType + 1;
    } else {
        const float v = resolved->vramTotal;
        if (resolved->dataType & 2)
            tenths += (v > 2.0f ? 1 : 0) + (v > 4.0f ? 5 : 0) + (v > 6.0f ? 3 : 0);
        else
            tenths += (v > 2.0f ? 1 : 0) + (v > 4.0f ? 2 : 0) + (v > 6.0f ? 3 : 0)
                    + (v > 8.0f ? 3 : 0);
    }
    return static_cast<float>(tenths) / 10.0f;
}

void DeviceSelector::forceBackends(int mask)
{
    allowedBackends = mask;
}

std::set<std::string> DeviceSelector::preferredModelFiles(const nlohmann::json &modelInfo,
                                                          int device)
{
    namespace json = weightfetch::json;
    const float factor = blocksForDevice(device);
    std::set<std::string> files;
    for (const auto &[key, description] : json::object(modelInfo).items()) {
        const std::string shortName = json::textOf(description, "shortName");
        const std::string version = json::textOf(description, "version");
        float minCoreMLVersion = static_cast<float>(json::numberOf(description, "minCMLMacVersion"));
        // A zero minimum would let every system version pass the CoreML check, so 10.15 takes its
        // place.
        if (minCoreMLVersion == 0.0f)
            minCoreMLVersion = 10.15f;
        const nlohmann::json &backends = json::objectOf(description, "backends");
        const int mask = availableBackends(backends, device, minCoreMLVersion);
        const std::string backendName = MBNameFor(preferredBackend(device, mask));
        nrcLog(1, "Selected backend %s for model %s", backendName.c_str(), shortName.c_str());

        const nlohmann::json &scales = json::objectOf(json::objectOf(backends, backendName), "scales");
        for (const auto &[scaleKey, entry] : scales.items()) {
            const nlohmann::json &blocks = json::listOf(entry, "blocks");
            const int count = static_cast<int>(blocks.size());
            unsigned int scale = 0;
            // A width and a height are both needed, so a shorter list is skipped; the model's
            // other scales still count.
            if (count < 2 || !parseScale(scaleKey, scale)) {
                nrcLog(2, "Model %s has no block size or a bad scale %s", shortName.c_str(),
                       scaleKey.c_str());
                continue;
            }
            const float product = static_cast<float>(count) * factor;
            // The list holds width and height in turn, so clearing the lowest bit makes the index
            // start a pair, and count - 2 keeps the height inside the list. With 10 values, a
            // factor of 0.7 gives 7, then index 6; a factor of 1.0 gives 10, cut to 8, the last
            // pair.
            const int index = std::min(static_cast<int>(std::ceil(product)) & ~1, count - 2);
            const int width = blockValue(blocks, index);
            const int height = blockValue(blocks, index + 1);
            for (const nlohmann::json &net : json::listOf(entry, "nets")) {
                // Templates that produce the same name leave a single entry in the set.
                files.insert(ModelManager::computeFilename(json::text(net), shortName, version,
                                                           deviceCapability(device), width, height,
                                                           scale));
            }
        }
    }
    return files;
}

} // namespace neuralcore
