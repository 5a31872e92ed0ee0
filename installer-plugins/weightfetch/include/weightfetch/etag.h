#pragma once

#include <weightfetch/digest.h>
#include <weightfetch/weightfetch_export.h>

#include <cstdint>
#include <string>

namespace weightfetch {

// The part sizes a server may have stored a file with: 8 MiB and 17,179,870 bytes.
inline constexpr int64_t kEtagPartSizes[] = {8388608, 17179870};

// The multipart ETag of a byte stream, built as the bytes arrive: the quoted MD5 of a file of one
// part, or the quoted MD5 of the parts' MD5s followed by "-" and the part count; "" (two quote
// characters) for no bytes.
class WEIGHTFETCH_EXPORT EtagHasher
{
public:
    explicit EtagHasher(int64_t partSize);

    void update(const char *data, size_t size);
    std::string etag();

private:
    int64_t m_partSize;
    int64_t m_partBytes = 0;
    int64_t m_parts = 0;
    Digest m_part{Digest::Algorithm::Md5};
    std::string m_partDigests;
};

WEIGHTFETCH_EXPORT std::string etagHash(const std::string &bytes, int64_t partSize);

// Whether the file at filePath has the server's ETag for one of the part sizes. An empty or
// unreadable file never matches.
WEIGHTFETCH_EXPORT bool compareEtag(const std::string &serverEtag, const std::string &filePath);

} // namespace weightfetch
