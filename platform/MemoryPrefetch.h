#pragma once
// Maps a block of this process's memory in at once, ahead of reading it through: one call
// instead of a page fault every few pages while it is read. The firmware image stays out of
// memory until a transfer needs it.
#include <cstddef>

void PrefetchMemory(const void* data, std::size_t size);
