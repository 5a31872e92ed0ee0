#include "integrationslog.h"

#include <integrations/cvlipc.h>

#include <timekeeper/processstart.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint64_t currentThread()
{
    return static_cast<uint64_t>(pthread_self());
}

bool ownedByCurrentThread(const IPCSpinLock *lock)
{
    return __atomic_load_n(&lock->spin, __ATOMIC_ACQUIRE) == 1
           && __atomic_load_n(&lock->ownerPid, __ATOMIC_RELAXED) == getpid()
           && __atomic_load_n(&lock->ownerThread, __ATOMIC_RELAXED) == currentThread();
}

bool processExists(pid_t pid)
{
    return kill(pid, 0) == 0 || errno == EPERM;
}

uint32_t startStamp(uint64_t ticks)
{
    const auto low = static_cast<uint32_t>(ticks);
    return ticks == 0 ? 0 : low == 0 ? 1 : low;
}

// The owner's id and start stamp are read and changed together, as one 64-bit word.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
static_assert(offsetof(IPCSpinLock, ownerStart) == offsetof(IPCSpinLock, ownerPid) + 4);

uint64_t *ownerWord(IPCSpinLock *lock)
{
    return reinterpret_cast<uint64_t *>(&lock->ownerPid);
}

uint64_t owner(int32_t pid, uint32_t start)
{
    return static_cast<uint32_t>(pid) | static_cast<uint64_t>(start) << 32;
}

// Read at each acquisition, never kept: a forked child is another process.
uint64_t thisProcess()
{
    return owner(getpid(), startStamp(timekeeper::processStartTicks(getpid())));
}

// Whether the recorded owner no longer runs: its id is free, or names a process that started
// after the recorded one. Without a start stamp (the host records none) only a free id counts. A
// stamp later than the process's own start is no sign: the host's padding may still hold a stamp
// an earlier run of this program left there, while the host itself, started before it, runs on.
bool ownerGone(int32_t pid, uint32_t start)
{
    const uint64_t ticks = timekeeper::processStartTicks(pid);
    if (ticks == 0)
        return !processExists(pid);
    return start != 0 && startStamp(ticks) > start;
}

// A held lock whose recorded owner process has ended becomes the calling thread's. The owner
// changes by compare-and-swap, so of several waiters exactly one takes it over.
bool takeOverAbandoned(IPCSpinLock *lock)
{
    uint64_t recorded = __atomic_load_n(ownerWord(lock), __ATOMIC_ACQUIRE);
    const auto pid = static_cast<int32_t>(recorded & 0xffffffffu);
    const auto start = static_cast<uint32_t>(recorded >> 32);
    if (__atomic_load_n(&lock->spin, __ATOMIC_ACQUIRE) != 1 || pid <= 0 || pid == getpid()
        || !ownerGone(pid, start))
        return false;
    if (!__atomic_compare_exchange_n(ownerWord(lock), &recorded, thisProcess(), false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
        return false;
    __atomic_store_n(&lock->ownerThread, currentThread(), __ATOMIC_RELAXED);
    lock->count = 1;
    qCWarning(lcIntegrations) << "Took over a shared-memory lock left by ended process" << pid;
    return true;
}

} // namespace

bool ipcTryLock(IPCSpinLock *lock)
{
    if (ownedByCurrentThread(lock)) {
        ++lock->count;
        return true;
    }
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&lock->spin, &expected, 1u, false, __ATOMIC_ACQUIRE,
                                     __ATOMIC_RELAXED))
        return false;
    __atomic_store_n(ownerWord(lock), thisProcess(), __ATOMIC_RELAXED);
    __atomic_store_n(&lock->ownerThread, currentThread(), __ATOMIC_RELAXED);
    lock->count = 1;
    return true;
}

void ipcLock(IPCSpinLock *lock)
{
    constexpr int kSpins = 100;
    constexpr long kFirstPauseNs = 50000;
    constexpr long kLongestPauseNs = 4000000;
    for (int spin = 0; spin < kSpins; ++spin) {
        if (ipcTryLock(lock))
            return;
        std::this_thread::yield();
    }
    long pauseNs = kFirstPauseNs;
    while (!ipcTryLock(lock) && !takeOverAbandoned(lock)) {
        const timespec pause{0, pauseNs};
        nanosleep(&pause, nullptr);
        pauseNs = std::min(pauseNs * 2, kLongestPauseNs);
    }
}

bool ipcUnlock(IPCSpinLock *lock)
{
    if (!ownedByCurrentThread(lock))
        return false;
    if (--lock->count > 0)
        return true;
    __atomic_store_n(ownerWord(lock), uint64_t(0), __ATOMIC_RELAXED);
    __atomic_store_n(&lock->ownerThread, uint64_t(0), __ATOMIC_RELAXED);
    __atomic_store_n(&lock->spin, 0u, __ATOMIC_RELEASE);
    return true;
}

namespace cvlipc {

namespace {

// Objects that another user owns are refused.
bool ownedByCaller(const boost::interprocess::shared_memory_object &object)
{
    struct stat info {};
    if (fstat(object.get_mapping_handle().handle, &info) != 0)
        return false;
    return info.st_uid == geteuid();
}

int openFailure(const char *what)
{
    qCCritical(lcIntegrations) << "Unable to allocate space for shared memory objects." << what;
    return -1006;
}

} // namespace

int openMapping(Mapping &mapping, const std::string &infoName, const std::string &dataName)
{
    namespace bip = boost::interprocess;
    qCInfo(lcIntegrations) << "Opening shmInfoName" << infoName.c_str() << "shmDataName" << dataName.c_str();
    if (mapping.infoShm) {
        qCWarning(lcIntegrations) << "Already opened";
        return -1003;
    }
    try {
        mapping.infoShm = std::make_unique<bip::shared_memory_object>(bip::open_only, infoName.c_str(), bip::read_write);
        mapping.dataShm = std::make_unique<bip::shared_memory_object>(bip::open_only, dataName.c_str(), bip::read_write);
        if (!ownedByCaller(*mapping.infoShm) || !ownedByCaller(*mapping.dataShm))
            return openFailure("object owned by another user");
        mapping.infoRegion = std::make_unique<bip::mapped_region>(*mapping.infoShm, bip::read_write);
        mapping.dataRegion = std::make_unique<bip::mapped_region>(*mapping.dataShm, bip::read_write);
    } catch (const bip::interprocess_exception &e) {
        return openFailure(e.what());
    }
    if (mapping.infoRegion->get_size() < sizeof(IPCPartnerRecord))
        return openFailure("partner record too small");
    return 0;
}

} // namespace cvlipc
