#include "platform/Resident.h"

#include <unistd.h>

void MapResident(const void* data, std::size_t size) {
    if (data == nullptr || size == 0)
        return;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // A read, not only a mapping (as madvise's populate gives): where the page tables are kept by
    // a hypervisor, the first use of each mapped page costs as much again.
    const volatile unsigned char* bytes = static_cast<const volatile unsigned char*>(data);
    unsigned char seen = 0;
    for (std::size_t at = 0; at < size; at += page)
        seen ^= bytes[at];
    seen ^= bytes[size - 1];
    (void)seen;
}
