#include "platform/Sha256.h"

#include <gcrypt.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// libgcrypt hashes as fast as libcrypto here (both use the CPU's SHA instructions), and it is
// in the process already: Qt's D-Bus library brings it in through libsystemd. libcrypto added
// a library of its own, about 3 MB resident and a few milliseconds of provider set-up before
// the window first showed.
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

// Hashed a window at a time, each window let go before the next is read.
constexpr std::uintptr_t kWindow = 256 * 1024;

// Drops this process's mapping of the pages in [begin, end), page-aligned, if every one of them
// is in memory and is a page of a file (or of shared memory): their bytes stay in the file's
// cache. A page of anonymous memory, or of a private file mapping that has been written to,
// holds the only copy of its bytes, and then nothing is dropped.
void ReleaseFilePages(std::uintptr_t begin, std::uintptr_t end, std::uintptr_t page) {
    if (begin >= end)
        return;
    const std::size_t count = (end - begin) / page;
    std::vector<std::uint64_t> entries(count);
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return;
    const auto bytes = static_cast<ssize_t>(count * sizeof(std::uint64_t));
    const bool read = ::pread(pagemap, entries.data(), static_cast<std::size_t>(bytes),
                              static_cast<off_t>(begin / page * sizeof(std::uint64_t))) == bytes;
    ::close(pagemap);
    constexpr std::uint64_t kPresent = 1ULL << 63;
    constexpr std::uint64_t kSwapped = 1ULL << 62;
    constexpr std::uint64_t kFileOrShared = 1ULL << 61;
    const bool allFilePages =
        read && std::all_of(entries.begin(), entries.end(), [](auto entry) {
            return (entry & (kPresent | kSwapped | kFileOrShared)) == (kPresent | kFileOrShared);
        });
    if (allFilePages)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

} // namespace

std::string Sha256Hex(const void* data, std::size_t size) {
    gcry_md_hd_t md = nullptr;
    if (!GcryptReady() || gcry_md_open(&md, GCRY_MD_SHA256, 0) != 0)
        return {};
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t stop = start + size;
    // Windows end on page boundaries, so that every page wholly inside the block is let go.
    for (std::uintptr_t from = start; from < stop;) {
        const std::uintptr_t to = std::min(stop, (from + kWindow) / page * page);
        gcry_md_write(md, reinterpret_cast<const void*>(from), to - from);
        ReleaseFilePages((from + page - 1) / page * page, to / page * page, page);
        from = to;
    }
    const unsigned char* digest = gcry_md_read(md, GCRY_MD_SHA256);
    const unsigned int length = gcry_md_get_algo_dlen(GCRY_MD_SHA256);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; digest != nullptr && i < length; ++i) {
        hex += DIGITS[digest[i] >> 4];
        hex += DIGITS[digest[i] & 0xF];
    }
    gcry_md_close(md);
    return hex;
}
