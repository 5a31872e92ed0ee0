#include "integrationslog.h"

#include <integrations/cvlipc.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIntegrations, "varnel.integrations")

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
    __atomic_store_n(&lock->ownerPid, static_cast<int32_t>(getpid()), __ATOMIC_RELAXED);
    __atomic_store_n(&lock->ownerThread, currentThread(), __ATOMIC_RELAXED);
    lock->count = 1;
    return true;
}

bool ipcUnlock(IPCSpinLock *lock)
{
    if (!ownedByCurrentThread(lock))
        return false;
    if (--lock->count > 0)
        return true;
    __atomic_store_n(&lock->ownerPid, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&lock->ownerThread, uint64_t(0), __ATOMIC_RELAXED);
    __atomic_store_n(&lock->spin, 0u, __ATOMIC_RELEASE);
    return true;
}

bool ipcHeldByCaller(const IPCSpinLock *lock)
{
    return ownedByCurrentThread(lock);
}

namespace cvlipc {

void logOpening(const std::string &infoName, const std::string &dataName)
{
    qCInfo(lcIntegrations) << "Opening shmInfoName" << infoName.c_str() << "shmDataName"
                           << dataName.c_str();
}

void logAlreadyOpened()
{
    qCWarning(lcIntegrations) << "Already opened";
}

void logOpenFailure(const char *what)
{
    qCCritical(lcIntegrations) << "Unable to allocate space for shared memory objects." << what;
}

bool ownedByCaller(const boost::interprocess::shared_memory_object &object)
{
    struct stat info {};
    if (fstat(object.get_mapping_handle().handle, &info) != 0)
        return false;
    return info.st_uid == geteuid();
}

} // namespace cvlipc
