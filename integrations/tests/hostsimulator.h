#pragma once

#include <integrations/ipcparams.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <map>
#include <memory>
#include <string>

// What the host puts into the segments.
struct HostSetup
{
    int width = 6;
    int height = 4;
    int rowBytes = 0; // 0: width * 2 plus 4 bytes of row padding
    bool grayscale = false;
    bool hasMask = false;
    QByteArray icc;
    uint8_t mode = 1;
    std::string processName = "Adobe Photoshop 2025";
    std::string signature = "8BIM"; // four-character code, stored reversed as the host does
};

// Plays the image-editor host plug-in: creates and fills every segment, holds their locks on the
// creating thread until released, and reads the outcome back.
class HostSimulator
{
public:
    explicit HostSimulator(std::string prefix);

    // Segment names of this test program's own, also handed to the applications it launches, so
    // that test programs run side by side.
    static std::string launchPrefix();
    ~HostSimulator();

    // Creates all segments with the host's locks held by the calling thread.
    bool create(const HostSetup &setup);
    void releaseLocks();
    // Whether nobody holds the lock of a segment ("param", "plane0", "mask", ...).
    bool lockFree(const std::string &segment);

    IPCParams *params();
    uint16_t &sample(const std::string &segment, int x, int y);
    IPCPartnerRecord *partner(const std::string &segment);
    unsigned char *bytes(const std::string &segment);
    bool exists(const std::string &segment) const;
    void remove(const std::string &segment);
    // Gives a data object to another owner (needs the right to do so).
    bool chown(const std::string &segment, unsigned uid);

    const HostSetup &setup() const { return m_setup; }

    // Starts program with "Varnel_Lumvex_PS_Plugin" as its first argument; returns the exit code,
    // or -1000 when it did not end within timeoutMs (it is killed then). Output goes to outputFile.
    // With terminateAfter set, the program is sent SIGTERM once its output holds that text.
    static int runApplication(const QString &program, const QStringList &arguments, int timeoutMs,
                              const QString &outputFile, const QByteArray &terminateAfter = {});

private:
    struct Object
    {
        std::unique_ptr<boost::interprocess::shared_memory_object> shm;
        std::unique_ptr<boost::interprocess::mapped_region> region;
    };
    bool createPair(const std::string &segment, uint64_t dataBytes, uint64_t payload);
    std::string name(const std::string &segment) const { return m_prefix + segment; }

    std::string m_prefix;
    HostSetup m_setup;
    std::map<std::string, Object> m_objects;
};
