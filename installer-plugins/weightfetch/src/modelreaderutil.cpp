/*
 * Reads model archives and files, either unpacking a whole zip into a folder or returning one
 * entry or file as bytes. UncompressZip unpacks into a side folder, syncs it and renames it into
 * place, so the target name changes hands only at the end. ReadModel picks between ReadZipEntry
 * and ReadFile, which look in a cache first and store what they read. The password and both caches
 * are shared by the whole process under one mutex, and setPassword acts on archives opened after
 * it.
 */
#include <weightfetch/modelreaderutil.h>

#include <neuralcore/nrclog.h>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace neuralutil {

const char ModelReaderUtil::kDefaultPassword[] = "6cc699d701526ac74582f5547cdb9da3";
// These must agree with the folder names that removeStaleLeftovers sweeps, or the remains of a
// cut-short unpack stay.
const char ModelReaderUtil::kUnpackingSuffix[] = ".part";
const char ModelReaderUtil::kReplacedSuffix[] = ".old";

namespace {

constexpr size_t kCopyBufferBytes = 1 << 20;

// Guards the password and both caches. It is held for copies only, not while a file is read, so
// two threads may both miss and read the same file; the later store then wins.
std::mutex gMutex;
std::string gPassword = ModelReaderUtil::kDefaultPassword;
std::map<std::string, Bytes> gEntryCache;
std::map<std::string, Bytes> gFileCache;

struct ArchiveCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser
{
    void operator()(zip_file_t *entry) const { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

Archive openArchive(const std::string &path)
{
    int error = 0;
    Archive archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        nrcLog(2, "Can't open zip %s", path.c_str());
        return archive;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    zip_set_default_password(archive.get(), gPassword.c_str());
    return archive;
}

// Entry names stay inside the unpack folder: no absolute names, no backslashes, no ".." component.
bool isSafeEntryName(const std::string &name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        // find gives npos at the last component, which min cuts to the name's length. For "a/../b"
        // the parts tested are "a" and then "..", which refuses the name; "a..b" is a single part
        // and passes.
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool isLinkEntry(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The upper 16 bits hold the Unix file mode, but only for entries made on Unix; an entry whose
    // attributes cannot be read counts as no link.
    return zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0
        && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped.
        const ssize_t written = write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reads an entry of the declared size whole. Damage that the archive reports only at the end of
// the entry (a wrong checksum) shows on one more read, which must find the end.
template<typename Sink>
bool readEntry(zip_file_t *entry, uint64_t size, Sink sink)
{
    Bytes buffer(kCopyBufferBytes);
    uint64_t done = 0;
    while (done < size) {
        // Capped at what is left of the declared size: with 2.5 MiB declared, the reads ask for at
        // most 1 MiB and finally no more than the remainder. An entry that ends early gives 0 and
        // fails, and one holding more fails at the extra read.
        const zip_int64_t got =
            zip_fread(entry, buffer.data(), std::min<uint64_t>(buffer.size(), size - done));
        if (got <= 0 || !sink(buffer.data(), static_cast<size_t>(got)))
            return false;
        done += static_cast<uint64_t>(got);
    }
    char extra = 0;
    return zip_fread(entry, &extra, 1) == 0;
}

bool extractEntry(zip_t *archive, zip_uint64_t index, uint64_t size, const std::string &zipPath,
                  const std::string &output)
{
    Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        nrcLog(2, "Can't open file in zip %s", zipPath.c_str());
        return false;
    }
    // An archive may list a file without an entry for its folder. A failure here shows when the
    // file cannot be opened.
    createDir(dirname(output));
    // O_NOFOLLOW refuses a link standing at the output name, and O_TRUNC lets a repeated entry
    // name replace the earlier file.
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        nrcLog(2, "Can't open temp %s", output.c_str());
        return false;
    }
    const bool read = readEntry(entry.get(), size, [fd](const char *data, size_t bytes) {
        return writeAll(fd, data, bytes);
    });
    const bool closed = close(fd) == 0;
    // After a failed read the entry keeps its owner and EntryCloser closes it; after a good one
    // release hands it over, so that it is closed once and the result of closing is seen.
    if (!read || zip_fclose(entry.release()) != 0 || !closed) {
        nrcLog(2, "Can't read file in zip %s", zipPath.c_str());
        return false;
    }
    return true;
}

// Unpacks every entry of an opened archive into target; false at the first entry that fails.
bool unpackEntries(zip_t *archive, const std::string &zipPath, const std::string &target,
                   const UnpackLimits &limits)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0
            || (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE)) {
            nrcLog(2, "Can't stat in zip %s", zipPath.c_str());
            return false;
        }
        const std::string name = stat.name;
        if (!isSafeEntryName(name)) {
            nrcLog(2, "Unsafe entry %s in zip %s", name.c_str(), zipPath.c_str());
            return false;
        }
        if (isLinkEntry(archive, index)) {
            nrcLog(1, "Skipping link %s in zip %s", name.c_str(), zipPath.c_str());
            continue;
        }
        // The first component gives way to the target: "net/weights/a.bin" lands in target +
        // "/weights/a.bin". A name without a slash maps to the target itself and is skipped.
        const size_t slash = name.find('/');
        const std::string output = slash == std::string::npos ? target : target + name.substr(slash);
        if (output == target)
            continue;
        if (output.back() == '/') {
            if (createDir(output) < 0)
                return false;
            continue;
        }
        // total stays at or below maxTotalBytes, so the subtraction cannot wrap, whereas adding
        // the sizes could. With a limit of 100 and 70 used, an entry of 40 exceeds the 30 left and
        // ends the unpack.
        if (stat.size > limits.maxEntryBytes || stat.size > limits.maxTotalBytes - total) {
            nrcLog(2, "Entry %s in zip %s is larger than allowed", name.c_str(), zipPath.c_str());
            return false;
        }
        total += stat.size;
        if (!extractEntry(archive, index, stat.size, zipPath, output))
            return false;
    }
    return true;
}

// Renames the unpacked folder to target. A folder already there is moved aside only now, and put
// back when the rename fails, so that the model that worked stays until its replacement is whole.
bool moveIntoPlace(const std::string &unpacked, const std::string &target, bool replace)
{
    const std::string aside = target + ModelReaderUtil::kReplacedSuffix;
    if (replace) {
        // rename cannot replace a folder that holds something, so remains of an earlier run have
        // to go first.
        removeDir(aside);
        if (rename(target.c_str(), aside.c_str()) != 0)
            return false;
    }
    if (rename(unpacked.c_str(), target.c_str()) != 0) {
        if (replace && rename(aside.c_str(), target.c_str()) != 0)
            nrcLog(2, "Can't put the previous folder back from %s", aside.c_str());
        return false;
    }
    if (replace)
        removeDir(aside);
    return true;
}

bool endsWithComponents(const std::string &name, const std::string &components)
{
    if (components.empty() || name.size() < components.size()
        || name.compare(name.size() - components.size(), components.size(), components) != 0)
        return false;
    // The match must start at a component: "info.json" fits "net/info.json" but not
    // "net/myinfo.json".
    return name.size() == components.size() || name[name.size() - components.size() - 1] == '/';
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Bytes cached(const std::map<std::string, Bytes> &cache, const std::string &key)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const auto found = cache.find(key);
    // Returns a copy, usable after the lock is gone; empty bytes mean not cached.
    return found == cache.end() ? Bytes() : found->second;
}

void store(std::map<std::string, Bytes> &cache, const std::string &key, const Bytes &value)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Empty bytes are not stored, since cached could not tell them from a miss.
    if (!value.empty())
        cache[key] = value;
}

} // namespace

void ModelReaderUtil::setPassword(const std::string &password)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gPassword = password;
}

// Gives back the folder, named after the archive with its ending kept, or an empty string on
// failure: "/m/a.vx" unpacked into "/c" gives "/c/a.vx".
std::string ModelReaderUtil::UncompressZip(const std::string &zipPath, const std::string &destination,
                                           bool overwrite, const UnpackLimits &limits)
{
    const size_t slash = zipPath.rfind('/');
    const std::string base = slash == std::string::npos ? zipPath : zipPath.substr(slash + 1);
    const std::string target = destination + "/" + base;
    // Serves twice: without overwrite an existing folder is returned as it is, and with it the
    // flag tells moveIntoPlace that there is a folder to set aside.
    const bool writable = access(target.c_str(), W_OK) == 0;
    if (writable && !overwrite)
        return target;

    nrcLog(0, "Trying to uncompress zip: %s", zipPath.c_str());
    const Archive archive = openArchive(zipPath);
    if (!archive)
        return {};
    // Unpacked beside the target and renamed into place, so that an interrupted unpack never
    // leaves a partial folder under the target's name.
    const std::string unpacking = target + kUnpackingSuffix;
    // Files left by a run cut short would otherwise mix with the new ones.
    removeDir(unpacking);
    if (createDir(unpacking) != 0) {
        nrcLog(2, "Can't create tempdir");
        return {};
    }
    if (!unpackEntries(archive.get(), zipPath, unpacking, limits)) {
        removeDir(unpacking);
        return {};
    }
    // Whole on the disk before it gets the target's name, so that a power cut leaves no short file.
    if (syncTree(unpacking) != 0) {
        nrcLog(2, "Can't write the unpacked folder %s to the disk", unpacking.c_str());
        removeDir(unpacking);
        return {};
    }
    if (!moveIntoPlace(unpacking, target, writable)) {
        nrcLog(2, "Can't move the unpacked folder to %s", target.c_str());
        removeDir(unpacking);
        return {};
    }
    return target;
}

Bytes ModelReaderUtil::ReadZipEntry(const std::string &zipPath, const std::string &entryName)
{
    const std::string key = zipPath + ":" + entryName;
    Bytes value = cached(gEntryCache, key);
    if (!value.empty())
        return value;

    nrcLog(0, "Trying to open zip: %s", zipPath.c_str());
    const Archive archive = openArchive(zipPath);
    if (!archive)
        return {};
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0
            || (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE)) {
            nrcLog(2, "Can't stat file in zip %s", zipPath.c_str());
            return {};
        }
        // Only the stored name is lowered, so entryName has to be lower case already. The first
        // match in archive order is the one returned.
        if (!endsWithComponents(lowerCase(stat.name), entryName))
            continue;
        if (stat.size > UnpackLimits().maxEntryBytes) {
            nrcLog(2, "Entry %s in zip %s is larger than allowed", stat.name, zipPath.c_str());
            return {};
        }
        Entry entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) {
            nrcLog(2, "Can't open file in zip %s", zipPath.c_str());
            return {};
        }
        try {
            // Reserving the declared size up front lets a lack of memory show before any data is
            // read.
            value.reserve(stat.size);
        } catch (const std::bad_alloc &) {
            nrcLog(2, "No memory for %s in zip %s", stat.name, zipPath.c_str());
            return {};
        }
        if (!readEntry(entry.get(), stat.size, [&value](const char *data, size_t bytes) {
                value.insert(value.end(), data, data + bytes);
                return true;
            })) {
            nrcLog(2, "Can't read file in zip %s", zipPath.c_str());
            return {};
        }
        store(gEntryCache, key, value);
        return value;
    }
    nrcLog(2, "Can't find %s in zip %s", entryName.c_str(), zipPath.c_str());
    return {};
}

Bytes ModelReaderUtil::ReadFile(const std::string &path)
{
    Bytes value = cached(gFileCache, path);
    if (!value.empty())
        return value;
    nrcLog(0, "Trying to open file: %s", path.c_str());
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        nrcLog(2, "Can't open file %s", path.c_str());
        return {};
    }
    try {
        value.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc &) {
        nrcLog(2, "No memory for file %s", path.c_str());
        return {};
    }
    // An empty file returns the same value as a failed read and is opened again on the next call.
    store(gFileCache, path, value);
    return value;
}

Bytes ModelReaderUtil::ReadModel(const std::string &path, const std::string &name)
{
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, ".vx") == 0)
        return ReadZipEntry(path, name);
    // Joined without a separator, so a folder path must bring its own slash: "/m/" and "info.json"
    // give "/m/info.json".
    return ReadFile(path + name);
}

} // namespace neuralutil
