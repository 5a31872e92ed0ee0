/*
 * Computes MD5 and SHA-256 digests with OpenSSL's EVP interface, taking the input in chunks of any
 * size. A Digest is ready for input once constructed, and finish hands out the raw digest bytes
 * and starts the object over. The free functions at the end turn raw bytes into hexadecimal and
 * hash a whole string or file with SHA-256.
 */
#include <weightfetch/digest.h>

#include <openssl/evp.h>

#include <fstream>
#include <vector>

namespace weightfetch {

namespace {

const EVP_MD *method(Digest::Algorithm algorithm)
{
    return algorithm == Digest::Algorithm::Md5 ? EVP_md5() : EVP_sha256();
}

} // namespace

Digest::Digest(Algorithm algorithm)
    : m_algorithm(algorithm), m_context(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
{
    EVP_DigestInit_ex(m_context.get(), method(m_algorithm), nullptr);
}

Digest::~Digest() = default;
Digest::Digest(Digest &&other) noexcept = default;
Digest &Digest::operator=(Digest &&other) noexcept = default;

void Digest::update(const void *data, size_t size)
{
    EVP_DigestUpdate(m_context.get(), data, size);
}

std::string Digest::finish()
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_context.get(), value, &size);
    // Starting over with the same algorithm lets one Digest serve message after message;
    // EtagHasher depends on this for its parts.
    EVP_DigestInit_ex(m_context.get(), method(m_algorithm), nullptr);
    return std::string(reinterpret_cast<const char *>(value), size);
}

std::string hexString(const std::string &bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes. Byte 0xa7 gives
    // index 10, then 7, so "a7".
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::string sha256Hex(const std::string &bytes)
{
    Digest digest(Digest::Algorithm::Sha256);
    digest.update(bytes.data(), bytes.size());
    return hexString(digest.finish());
}

std::string sha256OfFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    Digest digest(Digest::Algorithm::Sha256);
    std::vector<char> buffer(1 << 20);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short, and gcount keeps the old bytes behind it out of
        // the hash.
        digest.update(buffer.data(), static_cast<size_t>(file.gcount()));
    }
    return file.bad() ? std::string() : hexString(digest.finish());
}

} // namespace weightfetch
