#pragma once

#include <weightfetch/weightfetch_export.h>

#include <neuralcore/deviceinfo.h>
#include <neuralcore/systeminfo.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace neuralcore {

// Chooses backends and model files per device. Device numbers: -1 the processor; below -1, or not
// below the device count, the preferred device (itself -1 when there is none); else that device.
class WEIGHTFETCH_EXPORT DeviceSelector
{
public:
    explicit DeviceSelector(bool allowLegacy);
    virtual ~DeviceSelector();

    // The model files a device needs, ordered byte-wise.
    std::set<std::string> preferredModelFiles(const nlohmann::json &modelInfo, int device);
    // The backends of a description's "backends" object usable on the device, within the allowed ones.
    int availableBackends(const nlohmann::json &backends, int device, float minCoreMLVersion);
    // One backend flag out of mask, or 0.
    int preferredBackend(int device, int mask);
    int deviceCapability(int device);
    // The memory factor choosing a block size, in tenths: 0.1 to 1.0.
    float blocksForDevice(int device);
    void forceBackends(int mask);

    // The process-wide selector.
    static std::unique_ptr<DeviceSelector> __pDeviceSelector;

    neuralutil::SystemInfo *info = nullptr;
    float systemRam = 0.0f;
    std::vector<neuralutil::DeviceInfo> devices;
    int preferredDevice = -1;
    int allowedBackends = 0;

private:
    // The device a number stands for; null for the processor.
    const neuralutil::DeviceInfo *resolve(int device) const;
};

} // namespace neuralcore
