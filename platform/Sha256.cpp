#include "platform/Sha256.h"

#include <gcrypt.h>

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

// Where the bytes lie in the program's own file, when they are in one of its read-only segments.
std::optional<off_t> OffsetInProgramFile(const void* data, std::size_t size) {
    struct Search {
        std::uintptr_t begin;
        std::uintptr_t end;
        std::optional<off_t> offset;
    } search{reinterpret_cast<std::uintptr_t>(data), reinterpret_cast<std::uintptr_t>(data) + size,
             std::nullopt};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* context) {
            auto& s = *static_cast<Search*>(context);
            // The program comes first; a shared library never holds the image.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                return 1;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0)
                    continue;
                const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (s.begin >= start && s.end <= start + segment.p_filesz)
                    s.offset = static_cast<off_t>(segment.p_offset + (s.begin - start));
            }
            return 1;
        },
        &search);
    return search.offset;
}

// The bytes as the program's file holds them, read through a small buffer. A running program's
// file cannot be written to, so they are the bytes of the mapping; reading them this way keeps
// an image of megabytes out of the resident memory and spares mapping it page by page.
bool HashFromProgramFile(gcry_md_hd_t hash, off_t offset, std::size_t size) {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<unsigned char> buffer(std::size_t{64} << 10);
    bool complete = true;
    while (size > 0) {
        const ssize_t got = ::pread(fd, buffer.data(), std::min(size, buffer.size()), offset);
        if (got <= 0) {
            complete = false;
            break;
        }
        gcry_md_write(hash, buffer.data(), static_cast<std::size_t>(got));
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    ::close(fd);
    return complete;
}

} // namespace

std::string Sha256Hex(const void* data, std::size_t size) {
    if (!GcryptReady())
        return {};
    gcry_md_hd_t opened = nullptr;
    if (gcry_md_open(&opened, GCRY_MD_SHA256, 0) != 0)
        return {};
    const std::unique_ptr<gcry_md_handle, void (*)(gcry_md_hd_t)> hash(opened, gcry_md_close);
    const std::optional<off_t> offset = OffsetInProgramFile(data, size);
    if (!offset || !HashFromProgramFile(hash.get(), *offset, size)) {
        gcry_md_reset(hash.get());
        gcry_md_write(hash.get(), data, size);
    }
    const unsigned char* digest = gcry_md_read(hash.get(), GCRY_MD_SHA256);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (int i = 0; i < 32; ++i) {
        hex += DIGITS[digest[i] >> 4];
        hex += DIGITS[digest[i] & 0xF];
    }
    return hex;
}
