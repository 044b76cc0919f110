/*
 * Replaces the global operator new and delete so that every allocation goes through malloc or
 * aligned_alloc. An allocation is counted only when a CountAllocations object is alive on the
 * allocating thread. The count is one process-wide atomic, so callers measure by taking the
 * difference of two AllocationCount readings. Each CountAllocations saves and restores the
 * thread's flag, so nested scopes leave counting as they found it.
 */
#include "Allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Per thread, so allocations on other threads are not counted while this one counts.
thread_local bool t_counting = false;
std::atomic<std::uint64_t> g_allocations{0};

void* Allocate(std::size_t size) {
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request still gets a distinct non-null block, because malloc is asked for 1
    // byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up.
    // For example, 10 bytes at 64 becomes 64.
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

} // namespace

std::uint64_t AllocationCount() {
    return g_allocations.load();
}

// The previous flag is kept, so a nested counter's destructor does not stop an outer one.
CountAllocations::CountAllocations() : m_previous(t_counting) {
    t_counting = true;
}

CountAllocations::~CountAllocations() {
    t_counting = m_previous;
}

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// The nothrow forms turn a failed allocation into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
// Every delete form frees with free, which matches both malloc and aligned_alloc blocks.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
