#pragma once

#include <integrations/integrations_export.h>
#include <integrations/ipcparams.h>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cstdint>
#include <memory>
#include <string>

// Lock operations on a partner record's spin lock. The owner is this process and its calling
// thread; a hold by the same thread is counted. Unlock gives up a hold only when the calling thread
// owns the lock and answers whether it did.
INTEGRATIONS_EXPORT bool ipcTryLock(IPCSpinLock *lock);
// Waits until the calling thread holds the lock: spins briefly, then sleeps between tries for
// ever longer (up to a few milliseconds). A lock whose owner process no longer exists is taken
// over.
INTEGRATIONS_EXPORT void ipcLock(IPCSpinLock *lock);
INTEGRATIONS_EXPORT bool ipcUnlock(IPCSpinLock *lock);

namespace cvlipc {
// The two mapped objects of one segment.
struct Mapping
{
    std::unique_ptr<boost::interprocess::shared_memory_object> infoShm;
    std::unique_ptr<boost::interprocess::shared_memory_object> dataShm;
    std::unique_ptr<boost::interprocess::mapped_region> infoRegion;
    std::unique_ptr<boost::interprocess::mapped_region> dataRegion;
};

// Opens and maps both objects, never creating them. 0 when opened, -1003 when `mapping` is already
// open, -1006 on an interprocess error, an object another user owns or a partner object too small
// for its record.
INTEGRATIONS_EXPORT int openMapping(Mapping &mapping, const std::string &infoName, const std::string &dataName);
} // namespace cvlipc

// One shared-memory segment shared with the host: the data object and its partner object (the data
// name followed by "Info"), opened and mapped whole, never created.
template<typename T>
class CVLIPC
{
public:
    CVLIPC(const char *name, uint64_t size)
        : m_name(name)
        , m_infoName(std::string(name) + "Info")
        , m_size(size)
    {
    }

    CVLIPC(const CVLIPC &) = delete;
    CVLIPC &operator=(const CVLIPC &) = delete;

    // 0 when opened, -1003 when already open, -1006 on an interprocess error, a foreign owner or a
    // partner object too small for its record.
    int openSharedMem()
    {
        const int result = cvlipc::openMapping(m_mapping, m_infoName, m_name);
        if (result != 0)
            return result;
        m_data = static_cast<T *>(m_mapping.dataRegion->get_address());
        m_info = static_cast<IPCPartnerRecord *>(m_mapping.infoRegion->get_address());
        m_size = m_info->size;
        return 0;
    }

    // Removes both names, unmaps and closes; the data and partner pointers are invalid afterwards.
    int closeSharedMem()
    {
        namespace bip = boost::interprocess;
        bip::shared_memory_object::remove(m_infoName.c_str());
        bip::shared_memory_object::remove(m_name.c_str());
        m_mapping = {};
        return 0;
    }

    // Waits until the calling thread holds the lock; returns at once when not open.
    void acquireLock()
    {
        if (m_info)
            ipcLock(&m_info->lock);
    }

    // Gives up one hold, and only a hold of the calling thread.
    void releaseLock()
    {
        if (!m_info)
            return;
        ipcUnlock(&m_info->lock);
    }

    T *data() const { return m_data; }
    IPCPartnerRecord *info() const { return m_info; }
    uint64_t size() const { return m_size; }
    // Bytes mapped of the data object; 0 until opened.
    uint64_t mappedBytes() const { return m_mapping.dataRegion ? m_mapping.dataRegion->get_size() : 0; }
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
    std::string m_infoName;
    uint64_t m_size = 0;
    T *m_data = nullptr;
    IPCPartnerRecord *m_info = nullptr;
    cvlipc::Mapping m_mapping;
};
