#pragma once

#include <neuralcore/deviceinfo.h>
#include <neuralcore/neuralcore_export.h>

#include <string>
#include <utility>
#include <vector>

namespace neuralutil {

// The engine's description of the machine: operating system, processor, memory, machine id and
// graphics devices. Filled completely by the constructor.
class NEURALCORE_EXPORT SystemInfo
{
public:
    // allowLegacy keeps devices of old systems and adds a default device when none is found.
    explicit SystemInfo(bool allowLegacy);
    virtual ~SystemInfo();

    void loadSystemFeatures();
    void loadInstructionsForCPU();
    // (total, used) in gigabytes.
    std::pair<double, double> fetchMemory();
    std::string fetchCPUName();
    std::string fetchMachineId();
    bool isAppTranslated();
    std::vector<DeviceInfo> fetchGPUInfo();
    std::vector<DeviceInfo> &getGPUList(bool forceRefresh);
    bool isApple() const;
    void logSystemInfo();

    // The process-wide instance; null until some code creates it. Never deleted.
    static SystemInfo *__pSystemInfo;

    std::vector<DeviceInfo> gpus;
    double ramTotal = 0.0;
    double ramUsed = 0.0;
    float osVersion = 0.0f;
    bool avx = false;
    bool avx2 = false;
    bool isWindows = false;
    bool vnni = false;
    int threads = 0;
    std::string cpuName;
    bool allowLegacy = false;
    std::string machineId;

private:
    void loadCommonFeatures();
};

// Platform functions behind SystemInfo on Linux.
// Kernel version as major + minor / 100 + patch / 10000.
NEURALCORE_EXPORT float linux_version();
// Graphics devices listed by the kernel's DRM class folder (PCI devices only), named from the first
// PCI id list that names their vendor, else "PCI vvvv:dddd".
NEURALCORE_EXPORT std::vector<DeviceInfo> linux_gpuList(
    const std::string &drmRoot = "/sys/class/drm",
    const std::vector<std::string> &pciIdFiles = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"});
// The machine identifier from a machine-id file, at most 127 bytes; empty when unavailable.
NEURALCORE_EXPORT std::string linux_machineId(const std::string &path = "/etc/machine-id");
// Runs CPUID; stores EAX, EBX, ECX, EDX and answers EAX. All zero off x86.
NEURALCORE_EXPORT unsigned int cpuid(unsigned int registers[4], unsigned int leaf,
                                     unsigned int subLeaf);

} // namespace neuralutil
