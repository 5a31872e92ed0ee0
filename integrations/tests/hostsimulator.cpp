/*
 * Creates, fills and removes the named shared memory objects that stand for a host's image, and
 * runs a program against them. create() makes a data object and an "Info" object holding size and
 * lock for a segment, and keeps both mapped in m_objects under their prefixed names, where the
 * accessors look them up. The locks are taken during creation, so a caller writes its samples
 * first and then calls releaseLocks() on the same thread. The destructor unlinks the names;
 * runApplication() is independent of the segments and passes the prefix on only through the
 * environment.
 */
#include "hostsimulator.h"

#include <integrations/cvlipc.h>
#include <integrations/psplugindata.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bip = boost::interprocess;

// The static initialiser sets the environment variable on the first call, so that call has to come
// before runApplication() if the child is to inherit the prefix.
std::string HostSimulator::launchPrefix()
{
    static const std::string prefix = [] {
        const std::string own = "__varnelLumvexTest_" + std::to_string(getpid()) + "_";
        qputenv(PSPluginData::namePrefixVariable, QByteArray::fromStdString(own));
        return own;
    }();
    return prefix;
}

HostSimulator::HostSimulator(std::string prefix)
    : m_prefix(std::move(prefix))
{
}

HostSimulator::~HostSimulator()
{
    m_objects.clear();
    // Removing a name that does not exist merely returns false, so the optional mask needs no
    // check here.
    for (const char *segment : {"param", "plane0", "plane1", "plane2", "mask", "srcIcc"}) {
        bip::shared_memory_object::remove(name(segment).c_str());
        bip::shared_memory_object::remove((name(segment) + "Info").c_str());
    }
}

bool HostSimulator::createPair(const std::string &segment, uint64_t dataBytes, uint64_t payload)
{
    try {
        for (const std::string &objectName : {name(segment) + "Info", name(segment)}) {
            // An object left under this name would make create_only throw.
            bip::shared_memory_object::remove(objectName.c_str());
            Object object;
            object.shm = std::make_unique<bip::shared_memory_object>(bip::create_only, objectName.c_str(),
                                                                     bip::read_write);
            // Only the "Info" name is longer than the plain segment name, which tells the two
            // passes of the loop apart.
            const bool info = objectName.size() > name(segment).size();
            // A new object has length zero and must be given its size before it can be mapped.
            object.shm->truncate(static_cast<bip::offset_t>(info ? sizeof(IPCPartnerRecord) : dataBytes));
            object.region = std::make_unique<bip::mapped_region>(*object.shm, bip::read_write);
            std::memset(object.region->get_address(), 0, object.region->get_size());
            m_objects[objectName] = std::move(object);
        }
    } catch (const bip::interprocess_exception &) {
        return false;
    }
    IPCPartnerRecord *record = partner(segment);
    // The recorded size is the payload alone; for the planes the object is longer by the guard
    // bytes.
    record->size = payload;
    ipcTryLock(&record->lock);
    return true;
}

bool HostSimulator::create(const HostSetup &setup)
{
    m_setup = setup;
    // The default width of 6 gives rows of 6 * 2 + 4 = 16 bytes, and with height 4 a payload of 64
    // bytes.
    if (m_setup.rowBytes == 0)
        m_setup.rowBytes = m_setup.width * 2 + 4;
    const uint64_t payload = uint64_t(m_setup.height) * uint64_t(m_setup.rowBytes);
    if (!createPair("param", sizeof(IPCParams), sizeof(IPCParams)))
        return false;
    IPCParams *p = params();
    p->mode = m_setup.mode;
    // At most size - 1 bytes are copied; the last byte stays zero from createPair(), so a long
    // name is cut but still terminated.
    std::strncpy(p->processName, m_setup.processName.c_str(), sizeof(p->processName) - 1);
    const std::string &code = m_setup.signature;
    // "8BIM" is stored as "MIB8". The four characters are read unchecked, so the signature must
    // have that length.
    const char stored[4] = {code[3], code[2], code[1], code[0]};
    std::memcpy(&p->signature, stored, 4);
    p->versionMajor = 26;
    p->versionMinor = 1;
    p->versionPatch = 0;
    p->width = m_setup.width;
    p->height = m_setup.height;
    p->rowBytes = m_setup.rowBytes;
    p->hasMask = m_setup.hasMask ? 1 : 0;
    p->grayscale = m_setup.grayscale ? 1 : 0;
    p->iccSize = m_setup.icc.size();
    for (const char *plane : {"plane0", "plane1", "plane2"}) {
        if (!createPair(plane, payload + kIPCGuardBytes, payload))
            return false;
        std::memset(bytes(plane) + payload, kIPCGuardValue, kIPCGuardBytes);
    }
    if (m_setup.hasMask && !createPair("mask", payload, payload))
        return false;
    // A zero-length object cannot be mapped; the profile object always has room for one byte.
    if (!createPair("srcIcc", std::max<qsizetype>(m_setup.icc.size(), 1), m_setup.icc.size()))
        return false;
    if (!m_setup.icc.isEmpty())
        std::memcpy(bytes("srcIcc"), m_setup.icc.constData(), m_setup.icc.size());
    return true;
}

void HostSimulator::releaseLocks()
{
    // The parameters lock goes last: a bridge waits for it during construction, so the other locks
    // are already free when it proceeds.
    for (const char *segment : {"plane0", "plane1", "plane2", "mask", "srcIcc", "param"}) {
        if (exists(segment))
            ipcUnlock(&partner(segment)->lock);
    }
}

bool HostSimulator::lockFree(const std::string &segment)
{
    return __atomic_load_n(&partner(segment)->lock.spin, __ATOMIC_ACQUIRE) == 0;
}

IPCParams *HostSimulator::params()
{
    return reinterpret_cast<IPCParams *>(bytes("param"));
}

// Uses the row length kept in m_setup, not the one in the shared record, so a test may alter the
// record and still address the same pixels. With 16-byte rows, (2, 1) lies at byte 20; x equal to
// the width reaches the row padding.
uint16_t &HostSimulator::sample(const std::string &segment, int x, int y)
{
    return *reinterpret_cast<uint16_t *>(bytes(segment) + size_t(y) * m_setup.rowBytes + size_t(x) * 2);
}

IPCPartnerRecord *HostSimulator::partner(const std::string &segment)
{
    return static_cast<IPCPartnerRecord *>(m_objects.at(name(segment) + "Info").region->get_address());
}

unsigned char *HostSimulator::bytes(const std::string &segment)
{
    return static_cast<unsigned char *>(m_objects.at(name(segment)).region->get_address());
}

bool HostSimulator::exists(const std::string &segment) const
{
    return m_objects.count(name(segment)) > 0;
}

// Unlinks the names only. The mappings and the m_objects entries stay, so exists() remains true
// and releaseLocks() still works.
void HostSimulator::remove(const std::string &segment)
{
    for (const std::string &objectName : {name(segment), name(segment) + "Info"}) {
        bip::shared_memory_object::remove(objectName.c_str());
    }
}

bool HostSimulator::chown(const std::string &segment, unsigned uid)
{
    const int fd = m_objects.at(name(segment)).shm->get_mapping_handle().handle;
    // A group of -1 leaves the group unchanged.
    return ::fchown(fd, uid, static_cast<gid_t>(-1)) == 0;
}

int HostSimulator::runApplication(const QString &program, const QStringList &arguments, int timeoutMs,
                                  const QString &outputFile, const QByteArray &terminateAfter)
{
    std::vector<QByteArray> storage{QByteArrayLiteral("Varnel_Lumvex_PS_Plugin")};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    // The pointers are taken once storage has stopped growing, and storage must outlive the spawn
    // call.
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray output = QFile::encodeName(outputFile);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Duplicating descriptor 1 after it was opened makes both streams share one file offset, so
    // neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const QByteArray path = QFile::encodeName(program);
    const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1001;

    QElapsedTimer timer;
    timer.start();
    int status = 0;
    // Without a marker text this starts out true, and the log is never read.
    bool terminated = terminateAfter.isEmpty();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (!terminated) {
            QFile log(outputFile);
            // The whole log is read again on each poll, so a marker written in pieces is still
            // found.
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains(terminateAfter)) {
                ::kill(pid, SIGTERM);
                terminated = true;
            }
        }
        if (timer.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            // Reaps the killed child, which would otherwise stay as a zombie.
            waitpid(pid, &status, 0);
            return -1000;
        }
        QThread::msleep(5);
    }
    // The cast turns exit status 255 back into -1.
    if (WIFEXITED(status))
        return static_cast<signed char>(WEXITSTATUS(status));
    // An end by SIGTERM, signal 15, gives -2015, clear of the exit codes and of -1000 and -1001.
    return -2000 - WTERMSIG(status);
}
