#pragma once

#include <weightfetch/weightfetch_export.h>

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace weightfetch {

// An incremental MD5 or SHA-256 digest.
class WEIGHTFETCH_EXPORT Digest
{
public:
    enum class Algorithm { Md5, Sha256 };

    explicit Digest(Algorithm algorithm);
    ~Digest();
    Digest(Digest &&other) noexcept;
    Digest &operator=(Digest &&other) noexcept;

    void update(const void *data, size_t size);
    // The digest of everything given since the start (raw bytes); starts anew afterwards.
    std::string finish();

private:
    Algorithm m_algorithm;
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st *)> m_context;
};

// Bytes as lower-case hexadecimal, two digits per byte.
WEIGHTFETCH_EXPORT std::string hexString(const std::string &bytes);
// The SHA-256 of bytes as lower-case hexadecimal.
WEIGHTFETCH_EXPORT std::string sha256Hex(const std::string &bytes);
// The SHA-256 of a file's content as lower-case hexadecimal; empty when it cannot be read.
WEIGHTFETCH_EXPORT std::string sha256OfFile(const std::string &path);

} // namespace weightfetch
