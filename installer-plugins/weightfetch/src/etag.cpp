/*
 * Computes the ETag a server gives to content stored in parts of a fixed size, and compares a file
 * on disk with such an ETag. EtagHasher cuts its input into parts and joins their raw MD5 digests;
 * etag closes the last part and formats the result. compareEtag feeds two hashers with different
 * part sizes from a single pass over the file.
 */
#include <weightfetch/etag.h>
#include <weightfetch/installerlog.h>

#include "textformat.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace weightfetch {

EtagHasher::EtagHasher(int64_t partSize) : m_partSize(partSize)
{
}

void EtagHasher::update(const char *data, size_t size)
{
    while (size > 0) {
        // Takes no more than the current part has room for, so part borders don't depend on how
        // the caller slices the data. With a part size of 8 and 6 bytes already in, an update of 5
        // takes 2, closes the part, then takes 3. The part size must be positive, or the loop
        // would make no progress.
        const size_t take = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(size), m_partSize - m_partBytes));
        m_part.update(data, take);
        m_partBytes += static_cast<int64_t>(take);
        data += take;
        size -= take;
        if (m_partBytes == m_partSize) {
            m_partDigests += m_part.finish();
            ++m_parts;
            m_partBytes = 0;
        }
    }
}

std::string EtagHasher::etag()
{
    // A short last part is closed here. When the length is an exact multiple of the part size
    // nothing is pending, so no empty part is counted. The part count and digests are kept, so a
    // hasher serves one body.
    if (m_partBytes > 0) {
        m_partDigests += m_part.finish();
        ++m_parts;
        m_partBytes = 0;
    }
    if (m_parts == 0)
        return "\"\"";
    // A single part keeps its plain MD5 without a count: with a part size of 8, 8 bytes end here,
    // while 9 bytes go on to the digest of digests and the suffix "-2".
    if (m_parts == 1)
        return "\"" + hexString(m_partDigests) + "\"";
    Digest whole(Digest::Algorithm::Md5);
    whole.update(m_partDigests.data(), m_partDigests.size());
    return "\"" + hexString(whole.finish()) + "-" + std::to_string(m_parts) + "\"";
}

std::string etagHash(const std::string &bytes, int64_t partSize)
{
    EtagHasher hasher(partSize);
    hasher.update(bytes.data(), bytes.size());
    return hasher.etag();
}

bool compareEtag(const std::string &serverEtag, const std::string &filePath)
{
    installerLog("Checking against path: %s", filePath.c_str());
    struct stat info {};
    if (stat(filePath.c_str(), &info) != 0)
        return false;

    std::ifstream file(filePath, std::ios::binary);
    EtagHasher small(kEtagPartSizes[0]);
    EtagHasher large(kEtagPartSizes[1]);
    std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const size_t got = static_cast<size_t>(file.gcount());
        small.update(buffer.data(), got);
        large.update(buffer.data(), got);
        total += static_cast<int64_t>(got);
    }
    // Catches a read that stopped early and a file whose size changed since stat.
    const bool readWhole = !file.bad() && total == static_cast<int64_t>(info.st_size);
    const std::string h1 = small.etag();
    const std::string h2 = large.etag();
    installerLog("Comparing file hash %s %s to target %s", h1.c_str(), h2.c_str(),
                 quotedText(serverEtag).c_str());
    // The part size the server used isn't known, so a match with either is enough. An empty file
    // never matches, and neither does a missing ETag, because computed ones carry quotes.
    if (!readWhole || total == 0 || (h1 != serverEtag && h2 != serverEtag))
        return false;
    installerLog("E-Tag match");
    return true;
}

} // namespace weightfetch
