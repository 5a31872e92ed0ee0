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
INTEGRATIONS_EXPORT bool ipcHeldByCaller(const IPCSpinLock *lock);

namespace cvlipc {
INTEGRATIONS_EXPORT void logOpening(const std::string &infoName, const std::string &dataName);
INTEGRATIONS_EXPORT void logAlreadyOpened();
INTEGRATIONS_EXPORT void logOpenFailure(const char *what);
// Objects that another user owns are refused.
INTEGRATIONS_EXPORT bool ownedByCaller(const boost::interprocess::shared_memory_object &object);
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
        namespace bip = boost::interprocess;
        cvlipc::logOpening(m_infoName, m_name);
        if (m_infoShm) {
            cvlipc::logAlreadyOpened();
            return -1003;
        }
        try {
            m_infoShm = std::make_unique<bip::shared_memory_object>(
                bip::open_only, m_infoName.c_str(), bip::read_write);
            m_dataShm = std::make_unique<bip::shared_memory_object>(
                bip::open_only, m_name.c_str(), bip::read_write);
            if (!cvlipc::ownedByCaller(*m_infoShm) || !cvlipc::ownedByCaller(*m_dataShm)) {
                cvlipc::logOpenFailure("object owned by another user");
                return -1006;
            }
            m_infoRegion = std::make_unique<bip::mapped_region>(*m_infoShm, bip::read_write);
            m_dataRegion = std::make_unique<bip::mapped_region>(*m_dataShm, bip::read_write);
        } catch (const bip::interprocess_exception &e) {
            cvlipc::logOpenFailure(e.what());
            return -1006;
        }
        if (m_infoRegion->get_size() < sizeof(IPCPartnerRecord)) {
            cvlipc::logOpenFailure("partner record too small");
            return -1006;
        }
        m_data = static_cast<T *>(m_dataRegion->get_address());
        m_info = static_cast<IPCPartnerRecord *>(m_infoRegion->get_address());
        m_size = m_info->size;
        return 0;
    }

    // Removes both names, unmaps and closes; the data and partner pointers are invalid afterwards.
    int closeSharedMem()
    {
        namespace bip = boost::interprocess;
        bip::shared_memory_object::remove(m_infoName.c_str());
        bip::shared_memory_object::remove(m_name.c_str());
        m_infoRegion.reset();
        m_dataRegion.reset();
        m_infoShm.reset();
        m_dataShm.reset();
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

    bool isLockHeld() const { return m_info && ipcHeldByCaller(&m_info->lock); }

    T *data() const { return m_data; }
    IPCPartnerRecord *info() const { return m_info; }
    uint64_t size() const { return m_size; }
    // Bytes mapped of the data object; 0 until opened.
    uint64_t mappedBytes() const { return m_dataRegion ? m_dataRegion->get_size() : 0; }
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
    std::string m_infoName;
    uint64_t m_size = 0;
    T *m_data = nullptr;
    IPCPartnerRecord *m_info = nullptr;
    std::unique_ptr<boost::interprocess::shared_memory_object> m_infoShm;
    std::unique_ptr<boost::interprocess::shared_memory_object> m_dataShm;
    std::unique_ptr<boost::interprocess::mapped_region> m_infoRegion;
    std::unique_ptr<boost::interprocess::mapped_region> m_dataRegion;
};
