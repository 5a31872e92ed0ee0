#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Records shared byte for byte with the image-editor host plug-in. Integers are in the machine's
// byte order; text fields are UTF-8 and end at their first zero byte (or at the field's end).

// Stored enhancement settings of the host's last run.
struct IPCSettings
{
    int32_t settingsVersion;
    char denoise[1024];
    char sharpen[1024];
    char enhance[1024];
    char faceRecovery[1024];
    char subjectSettings[1024];
    char maskStrokes[5242880];
    int32_t settingsSaved;
};

// The parameter record of the "param" segment.
struct IPCParams
{
    uint8_t mode;
    uint8_t status;
    char message[256];
    char processName[258];
    uint32_t signature;
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t versionPatch;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t hasMask;
    int32_t grayscale;
    int32_t reserved;
    int32_t iccSize;
    IPCSettings settings;
};

// Recursive spin lock placed in shared memory: a spin word changed only by compare-and-swap, the
// recursion count and the owner as the pair (process id, thread id). ownerStart, in the host's
// padding, tells the owning process from a later one that reuses its id: the low 32 bits of its
// start time in clock ticks since boot (1 for 0), 0 when the owner recorded none (the host).
struct IPCSpinLock
{
    uint32_t spin;
    uint32_t count;
    int32_t ownerPid;
    uint32_t ownerStart;
    uint64_t ownerThread;
};

// The start of every partner object: the payload size of its data object and the lock.
struct IPCPartnerRecord
{
    uint64_t size;
    IPCSpinLock lock;
};

static_assert(std::is_standard_layout_v<IPCSettings> && std::is_trivially_copyable_v<IPCSettings>);
static_assert(std::is_standard_layout_v<IPCParams> && std::is_trivially_copyable_v<IPCParams>);
static_assert(sizeof(IPCSettings) == 5248008);
static_assert(offsetof(IPCSettings, settingsVersion) == 0);
static_assert(offsetof(IPCSettings, denoise) == 4);
static_assert(offsetof(IPCSettings, sharpen) == 1028);
static_assert(offsetof(IPCSettings, enhance) == 2052);
static_assert(offsetof(IPCSettings, faceRecovery) == 3076);
static_assert(offsetof(IPCSettings, subjectSettings) == 4100);
static_assert(offsetof(IPCSettings, maskStrokes) == 5124);
static_assert(offsetof(IPCSettings, settingsSaved) == 5248004);

static_assert(sizeof(IPCParams) == 5248568);
static_assert(offsetof(IPCParams, mode) == 0);
static_assert(offsetof(IPCParams, status) == 1);
static_assert(offsetof(IPCParams, message) == 2);
static_assert(offsetof(IPCParams, processName) == 258);
static_assert(offsetof(IPCParams, signature) == 516);
static_assert(offsetof(IPCParams, versionMajor) == 520);
static_assert(offsetof(IPCParams, versionMinor) == 524);
static_assert(offsetof(IPCParams, versionPatch) == 528);
static_assert(offsetof(IPCParams, width) == 532);
static_assert(offsetof(IPCParams, height) == 536);
static_assert(offsetof(IPCParams, rowBytes) == 540);
static_assert(offsetof(IPCParams, hasMask) == 544);
static_assert(offsetof(IPCParams, grayscale) == 548);
static_assert(offsetof(IPCParams, reserved) == 552);
static_assert(offsetof(IPCParams, iccSize) == 556);
static_assert(offsetof(IPCParams, settings) == 560);

static_assert(sizeof(IPCSpinLock) == 24);
static_assert(offsetof(IPCSpinLock, spin) == 0);
static_assert(offsetof(IPCSpinLock, count) == 4);
static_assert(offsetof(IPCSpinLock, ownerPid) == 8);
static_assert(offsetof(IPCSpinLock, ownerStart) == 12);
static_assert(offsetof(IPCSpinLock, ownerThread) == 16);
static_assert(sizeof(IPCPartnerRecord) == 32);
static_assert(offsetof(IPCPartnerRecord, size) == 0);
static_assert(offsetof(IPCPartnerRecord, lock) == 8);

// Guard bytes after every plane payload.
constexpr int kIPCGuardBytes = 16;
constexpr uint8_t kIPCGuardValue = 8;
