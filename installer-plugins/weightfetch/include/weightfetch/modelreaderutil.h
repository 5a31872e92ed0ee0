#pragma once

#include <weightfetch/weightfetch_export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace neuralutil {

using Bytes = std::vector<char>;

// Bounds on what one archive may unpack.
struct UnpackLimits
{
    uint64_t maxEntryBytes = uint64_t(4) << 30;
    uint64_t maxTotalBytes = uint64_t(16) << 30;
};

// Reads model files: plain files, and password-protected ZIP archives (".vx"), whose compiled
// models ("-mlc.vx") are unpacked into a folder of the archive's name.
class WEIGHTFETCH_EXPORT ModelReaderUtil
{
public:
    // The archive password: a setting whose default is the one the model archives are made with.
    static const char kDefaultPassword[];
    static void setPassword(const std::string &password);

    // Where an archive is unpacked (<target> + kUnpackingSuffix) and where the folder it replaces
    // is moved for the moment of the rename (<target> + kReplacedSuffix).
    static const char kUnpackingSuffix[];
    static const char kReplacedSuffix[];

    // Unpacks the archive's top folder into destination/<archive file name> (the target) and
    // answers that folder, or empty text on failure. Entries that would leave the folder, or exceed
    // the limits, or cannot be read whole, fail the archive, and what it wrote is removed; link
    // entries and entries at the archive's top level are skipped. The folder is unpacked beside its
    // place, written to the disk, and appears there only whole; with overwrite, the folder it
    // replaces stays until then, and stays for good when the archive cannot be unpacked.
    static std::string UncompressZip(const std::string &zipPath, const std::string &destination,
                                     bool overwrite, const UnpackLimits &limits = UnpackLimits());
    // The entry whose path ends in the path components entryName (compared with the entry's name in
    // lower case); empty on failure. Entries read whole are cached for the process.
    static Bytes ReadZipEntry(const std::string &zipPath, const std::string &entryName);
    // A plain file, cached for the process; empty on failure.
    static Bytes ReadFile(const std::string &path);
    // An entry of a ".vx" archive, or the plain file path + name.
    static Bytes ReadModel(const std::string &path, const std::string &name);
};

// Makes a folder and its missing parents (mode 0755): 0 made or already there, 1 for ".", -1 failed.
WEIGHTFETCH_EXPORT int createDir(const std::string &path);
// Removes a file or folder tree without following links or crossing file systems; 0 when nothing
// is there.
WEIGHTFETCH_EXPORT int removeDir(const std::string &path);
// Writes a file, or a folder and everything below it, to the disk (fsync) without following links;
// 0 when done.
WEIGHTFETCH_EXPORT int syncTree(const std::string &path);
// The parent of a path: "." without a "/", "/" for the root; trailing "/" are ignored.
WEIGHTFETCH_EXPORT std::string dirname(const std::string &path);

} // namespace neuralutil
