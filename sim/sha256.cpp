/*
 * Hashes the bytes with OpenSSL's one-shot EVP_Digest and writes the digest as lower-case hex, two
 * characters per byte. A failed digest yields an empty string.
 */
#include "sha256.h"

#include <openssl/evp.h>

namespace qrv508sim {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0f];
    }
    return out;
}

} // namespace qrv508sim
