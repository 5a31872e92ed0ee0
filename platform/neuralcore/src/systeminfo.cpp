/*
 * Gathers the machine description on Linux from uname, CPUID, sysconf, /proc, sysfs and the
 * machine-id file. The SystemInfo constructor fills its fields through loadSystemFeatures and
 * loadCommonFeatures, then logs them, so logging has to come last. The free functions do the
 * reading of kernel version, devices and machine id and keep no results themselves; the object
 * holds them, and its device list serves as a cache that getGPUList can refill. A source that
 * cannot be read yields an empty string, a zero or an empty list, not an error.
 */
#include <neuralcore/nrclog.h>
#include <neuralcore/systeminfo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define NEURALCORE_HAVE_CPUID 1
#endif

namespace neuralutil {

// The constructor does not store the new object here; the creating code has to do that.
SystemInfo *SystemInfo::__pSystemInfo = nullptr;

namespace {

// A factor, not a divisor: 8589934592 bytes times this gives 8.
constexpr double kGigabyte = 1.0 / (1024.0 * 1024.0 * 1024.0);
constexpr size_t kMaxMachineIdBytes = 127;

std::string trimmed(const std::string &text)
{
    const auto begin = std::find_if_not(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isspace(c); });
    // base() turns the reverse iterator into the position just past the last non-space character.
    // For blank text the two ends cross, which the comparison below turns into an empty string.
    const auto end = std::find_if_not(text.rbegin(), text.rend(),
                                      [](unsigned char c) { return std::isspace(c); }).base();
    return begin < end ? std::string(begin, end) : std::string();
}

std::string readFirstLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    // A missing file leaves the line empty, so callers cannot tell it from a blank one.
    if (file)
        std::getline(file, line);
    return trimmed(line);
}

std::string upper(std::string text)
{
    // The unsigned char parameter matters: toupper on a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Vendor and device names from the first PCI id list that names the vendor.
std::string pciName(const std::string &vendorHex, const std::string &deviceHex,
                    const std::vector<std::string> &idFiles)
{
    for (const std::string &path : idFiles) {
        std::ifstream ids(path);
        if (!ids)
            continue;
        std::string line;
        std::string vendorName;
        bool inVendor = false;
        // In an id list, vendor lines start in the first column, device lines with one tab and
        // subsystem lines with two.
        while (std::getline(ids, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            if (line[0] != '\t') {
                // The next unindented line ends the vendor's block, so the device is not in this
                // list.
                if (inVendor)
                    break;
                // Plain text comparison, so the id must come in lower case, as hexId delivers it.
                // The length check makes sure something follows the four digits and the two
                // separators.
                if (line.compare(0, 4, vendorHex) == 0 && line.size() > 6) {
                    inVendor = true;
                    vendorName = trimmed(line.substr(4));
                }
                continue;
            }
            // Excluding a second tab keeps subsystem lines from passing as devices. In "\t0001
            // Model A" the id sits at positions 1 to 4 and the name is trimmed from position 5 on.
            if (inVendor && line.size() > 6 && line[1] != '\t'
                && line.compare(1, 4, deviceHex) == 0)
                return vendorName + " " + trimmed(line.substr(5));
        }
        // Once a list knows the vendor, later lists are not asked, even if they would know the
        // device. This also covers a vendor block that runs to the end of the file.
        if (inVendor)
            return vendorName;
    }
    return {};
}

std::string hexId(const std::string &sysfsValue)
{
    // sysfs writes "0x10de"; the id database uses the four digits in lower case.
    std::string value = trimmed(sysfsValue);
    // Empty input stays empty here, which linux_gpuList takes as "no PCI id".
    if (value.compare(0, 2, "0x") == 0)
        value = value.substr(2);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

double readBytesAsGigabytes(const std::string &path)
{
    const std::string text = readFirstLine(path);
    // A driver that does not publish the attribute thus counts as 0 GB.
    if (text.empty())
        return 0.0;
    return std::strtod(text.c_str(), nullptr) * kGigabyte;
}

} // namespace

float linux_version()
{
    utsname name{};
    int major = 0;
    int minor = 0;
    int patch = 0;
    // Parsing stops at the first mismatch: "5.15.0-91-generic" gives 5, 15 and 0, and parts that
    // are not found keep their zero.
    if (uname(&name) == 0)
        std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
    // Release 6.1.55 becomes 6 + 0.01 + 0.0055 = 6.0155.
    const float version = static_cast<float>(major) + static_cast<float>(minor) / 100.0f
                        + static_cast<float>(patch) / 10000.0f;
    nrcLog(0, "Linux Version: %f", version);
    return version;
}

std::vector<DeviceInfo> linux_gpuList(const std::string &drmRoot,
                                      const std::vector<std::string> &pciIdFiles)
{
    std::vector<std::string> cards;
    // A folder that cannot be opened leaves the card list empty, and with it the result.
    if (DIR *folder = opendir(drmRoot.c_str())) {
        static const std::regex cardName("card[0-9]+");
        while (const dirent *entry = readdir(folder)) {
            // The whole name has to match, which drops connectors such as "card2-HDMI-A-1" and
            // render nodes such as "renderD128".
            if (std::regex_match(entry->d_name, cardName))
                cards.emplace_back(entry->d_name);
        }
        closedir(folder);
    }
    // card2 before card10.
    std::sort(cards.begin(), cards.end(), [](const std::string &a, const std::string &b) {
        // Skips the four letters of "card"; the pattern above guarantees that digits follow.
        return std::atoi(a.c_str() + 4) < std::atoi(b.c_str() + 4);
    });

    std::vector<DeviceInfo> devices;
    for (const std::string &card : cards) {
        const std::string device = drmRoot + "/" + card + "/device";
        const std::string vendor = hexId(readFirstLine(device + "/vendor"));
        const std::string product = hexId(readFirstLine(device + "/device"));
        if (vendor.empty() || product.empty())
            continue; // not a PCI device (a firmware frame buffer or a virtual display)
        DeviceInfo info;
        info.name = pciName(vendor, product, pciIdFiles);
        if (info.name.empty())
            info.name = "PCI " + vendor + ":" + product;
        char resolved[PATH_MAX];
        // "device" is a link in sysfs. The last part of its resolved path is the device's bus
        // address, such as "0000:01:00.0", and serves as the serial. If resolving fails, the
        // serial stays empty.
        if (realpath(device.c_str(), resolved)) {
            const std::string address(resolved);
            info.serial = address.substr(address.find_last_of('/') + 1);
        }
        // Counts the devices kept so far, not the card number: with card2 and card10 present,
        // card10 gets index 1.
        info.index = static_cast<int>(devices.size());
        info.vramTotal = static_cast<float>(readBytesAsGigabytes(device + "/mem_info_vram_total"));
        info.vramUsed = static_cast<float>(readBytesAsGigabytes(device + "/mem_info_vram_used"));
        info.discrete = true;
        // Being usable and not legacy, each device listed here passes the filter in fetchGPUInfo.
        info.usable = true;
        info.legacy = false;
        info.dataType = 2;
        devices.push_back(info);
    }
    return devices;
}

std::string linux_machineId(const std::string &path)
{
    std::string id = readFirstLine(path);
    if (id.size() > kMaxMachineIdBytes)
        id.resize(kMaxMachineIdBytes);
    return id;
}

unsigned int cpuid(unsigned int registers[4], unsigned int leaf, unsigned int subLeaf)
{
    // Cleared first so that without CPUID the highest leaf reads as 0 and callers find no
    // features.
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
#ifdef NEURALCORE_HAVE_CPUID
    __cpuid_count(leaf, subLeaf, registers[0], registers[1], registers[2], registers[3]);
#else
    (void)leaf;
    (void)subLeaf;
#endif
    return registers[0];
}

SystemInfo::SystemInfo(bool allowLegacy)
    : allowLegacy(allowLegacy)
{
    loadSystemFeatures();
    logSystemInfo();
}

SystemInfo::~SystemInfo() = default;

void SystemInfo::loadSystemFeatures()
{
    isWindows = false;
    osVersion = linux_version();
    loadCommonFeatures();
}

void SystemInfo::loadInstructionsForCPU()
{
    unsigned int regs[4];
    // Leaf 0 answers the highest basic leaf. The checks below need it, because a query beyond that
    // leaf can return unrelated data that would look like feature bits.
    const unsigned int highest = cpuid(regs, 0, 0);
    bool hasAvx = false;
    bool hasAvx2 = false;
    bool hasVnni = false;
    if (highest >= 1) {
        cpuid(regs, 1, 0);
        // Leaf 1 reports AVX in ECX bit 28.
        hasAvx = (regs[2] >> 28) & 1u;
    }
    if (highest >= 7) {
        cpuid(regs, 7, 0);
        // Leaf 7 reports AVX2 in EBX bit 5 and AVX512_VNNI in ECX bit 11. Both are taken out
        // before the next query overwrites the registers.
        hasAvx2 = (regs[1] >> 5) & 1u;
        const bool avx512Vnni = (regs[2] >> 11) & 1u;
        cpuid(regs, 7, 1);
        // Subleaf 1 reports AVX-VNNI, the variant without AVX-512, in EAX bit 4; either variant
        // sets the flag.
        hasVnni = ((regs[0] >> 4) & 1u) || avx512Vnni;
    }
    avx = hasAvx || isAppTranslated();
    avx2 = hasAvx2 || isAppTranslated();
    vnni = hasVnni;
}

std::pair<double, double> SystemInfo::fetchMemory()
{
    // sysconf answers -1 on failure, hence the checks for positive values. The product is formed
    // in double, so it cannot overflow a long.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const double total = pages > 0 && pageSize > 0
                             ? static_cast<double>(pages) * static_cast<double>(pageSize) * kGigabyte
                             : 0.0;
    double used = 0.0;
    rusage usage{};
    // This is the peak resident size of this process, not of the whole system, and it does not
    // fall when memory is freed.
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        used = static_cast<double>(usage.ru_maxrss) * 1024.0 * kGigabyte; // kilobytes on Linux
    nrcLog(1, "Total system memory: %f GB used: %f GB", total, used);
    return {total, used};
}

std::string SystemInfo::fetchCPUName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // The file has a block per logical processor; the first name found wins. Where no such
        // line exists, the CPUID brand string is tried next.
        if (line.compare(0, 10, "model name") == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                return trimmed(line.substr(colon + 1));
        }
    }
#ifdef NEURALCORE_HAVE_CPUID
    unsigned int regs[4];
    // Leaf 0x80000000 answers the highest extended leaf; the brand string needs 0x80000002 to
    // 0x80000004.
    if (cpuid(regs, 0x80000000u, 0) >= 0x80000004u) {
        // Three leaves of 16 bytes make 48 characters; the zeroed 49th ends the string.
        char brand[49] = {};
        for (unsigned int i = 0; i < 3; ++i) {
            cpuid(regs, 0x80000002u + i, 0);
            // The four registers hold the text in memory order, EAX first, so they are copied as
            // raw bytes.
            std::copy(reinterpret_cast<const char *>(regs),
                      reinterpret_cast<const char *>(regs) + 16, brand + i * 16);
        }
        return trimmed(brand);
    }
#endif
    nrcLog(2, "cpuinfo: no processor name");
    return {};
}

std::string SystemInfo::fetchMachineId()
{
    const std::string id = linux_machineId();
    // The identifier itself stays out of the log, which users hand on with problem reports.
    nrcLog(1, "Machine id: %s", id.empty() ? "unknown" : "known");
    return id;
}

bool SystemInfo::isAppTranslated()
{
    // No translation layer runs foreign binaries of this engine on Linux.
    return false;
}

std::vector<DeviceInfo> SystemInfo::fetchGPUInfo()
{
    std::vector<DeviceInfo> kept;
    for (const DeviceInfo &device : linux_gpuList()) {
        // Legacy devices pass only when the instance was built to allow them.
        if (device.usable && (allowLegacy || !device.legacy))
            kept.push_back(device);
    }
    return kept;
}

std::vector<DeviceInfo> &SystemInfo::getGPUList(bool forceRefresh)
{
    // An empty list never counts as cached, so without devices each call scans again. The returned
    // reference is the member itself, and a refresh invalidates references to its elements.
    if (!gpus.empty() && !forceRefresh)
        return gpus;
    nrcLog(0, "Fetching GPU list %d %d", static_cast<int>(gpus.size()), forceRefresh ? 1 : 0);
    // Replaces the whole list, including a default device, which only loadCommonFeatures adds.
    gpus = fetchGPUInfo();
    nrcLog(0, "Just fetched GPU list %d", static_cast<int>(gpus.size()));
    return gpus;
}

bool SystemInfo::isApple() const
{
    // Looks at the current cpuName on each call, so a changed name takes effect at once.
    return upper(cpuName).find("APPLE") != std::string::npos;
}

void SystemInfo::loadCommonFeatures()
{
    loadInstructionsForCPU();
    cpuName = fetchCPUName();
    threads = static_cast<int>(std::thread::hardware_concurrency());
    const auto [total, used] = fetchMemory();
    ramTotal = total;
    ramUsed = used;
    machineId = fetchMachineId();
    gpus = fetchGPUInfo();
    // Keeps the list of an instance that allows legacy devices from being empty after
    // construction. The entry is marked legacy itself and never goes through the filter in
    // fetchGPUInfo.
    if (gpus.empty() && allowLegacy) {
        nrcLog(1, "Adding default GPU");
        DeviceInfo fallback;
        fallback.name = "Default GPU";
        fallback.vramTotal = 2.0f;
        fallback.index = 0;
        fallback.cores = 0;
        fallback.legacy = true;
        fallback.usable = true;
        gpus.push_back(fallback);
    }
}

void SystemInfo::logSystemInfo()
{
    nrcLog(1, "=== System Information ===");
    nrcLog(1, "OS %s Version %f", isWindows ? "Windows" : "Linux", osVersion);
    nrcLog(1, "CPU %s Threads %d AVX %d AVX2 %d VNNI %d", cpuName.c_str(), threads, avx ? 1 : 0,
           avx2 ? 1 : 0, vnni ? 1 : 0);
    nrcLog(1, "Is Apple Processor %d", isApple() ? 1 : 0);
    nrcLog(1, "RAM %f GB Total / %f GB Used", ramTotal, ramUsed);
    nrcLog(1, "Machine Id: %s", machineId.empty() ? "unknown" : "known");
    // Normally the cached list; if loading found no devices, this scans a second time.
    const std::vector<DeviceInfo> &devices = getGPUList(false);
    nrcLog(1, "Device count: %d", static_cast<int>(devices.size()));
    for (const DeviceInfo &device : devices) {
        nrcLog(1, "- Index %d Name %s Cores %d", device.index, device.name.c_str(), device.cores);
        nrcLog(1, "  VRAM %f GB Total / %f GB Used DataType %d", device.vramTotal, device.vramUsed,
               device.dataType);
        nrcLog(1, "  Serial %s Legacy %d CudaId %d Capability %d", device.serial.c_str(),
               device.legacy ? 1 : 0, device.cudaId, device.capability);
    }
    nrcLog(1, "==========================");
}

} // namespace neuralutil
