#pragma once
// SHA-256 of a block of memory, as 64 lower-case hex digits. Pages of the block that map a file
// unchanged (the program's own read-only data, where the firmware image is) are let go once
// they are hashed, so that a digest of the image does not leave it all resident; they come
// back from the file's cache, with the same bytes, when they are next read. Other memory is
// only read.
#include <cstddef>
#include <string>

std::string Sha256Hex(const void* data, std::size_t size);
