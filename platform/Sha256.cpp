#include "platform/Sha256.h"

#include <gcrypt.h>

namespace {

// libgcrypt hashes as fast as libcrypto here (both use the CPU's SHA instructions), and it is in
// the process already: Qt's D-Bus library brings it in through libsystemd. libcrypto added a
// library of its own to the window's start, about 3 MB resident and a few milliseconds of
// provider set-up.
bool GcryptReady() {
    static const bool ready = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr)
            return false;
        // Only digests: no keys, so no locked memory.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

} // namespace

std::string Sha256Hex(const void* data, std::size_t size) {
    if (!GcryptReady())
        return {};
    unsigned char digest[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, data, size);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (const unsigned char byte : digest) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0xF];
    }
    return hex;
}
