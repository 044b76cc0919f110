#pragma once
// Counts operator new calls made on this thread while a CountAllocations object lives.
#include <cstdint>

std::uint64_t AllocationCount();

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

private:
    bool m_previous;
};
