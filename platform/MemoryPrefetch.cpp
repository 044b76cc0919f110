#include "platform/MemoryPrefetch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void PrefetchMemory(const void* data, std::size_t size) {
    if (data == nullptr || size == 0)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
    // Only a hint: a kernel without it (before 5.14) leaves the faults to the reads.
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
}
