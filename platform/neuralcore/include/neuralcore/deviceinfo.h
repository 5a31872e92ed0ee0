#pragma once

#include <neuralcore/neuralcore_export.h>

#include <string>

namespace neuralutil {

// One graphics device as the engine sees it. Sizes are in gigabytes.
class NEURALCORE_EXPORT DeviceInfo
{
public:
    DeviceInfo() = default;
    DeviceInfo(const DeviceInfo &other) = default;
    DeviceInfo &operator=(const DeviceInfo &other) = default;

    bool isIntel() const;

    std::string name;
    std::string serial;
    float vramTotal = 0.0f;
    float reserved0 = 0.0f;
    float vramUsed = 0.0f;
    float vramAllocated = 0.0f;
    float reserved1 = 0.0f;
    int index = 0;
    int cores = 0;
    bool legacy = false;
    bool discrete = false;
    bool usable = false;
    int cudaId = 0;
    int capability = 0;
    int dataType = 0;
};

} // namespace neuralutil
