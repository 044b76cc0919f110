#pragma once
// Reads a byte of every page of a block of the program's memory, so that the pages are mapped and
// marked used before a loop that needs them all (a transfer of the image) starts.
#include <cstddef>

void MapResident(const void* data, std::size_t size);
