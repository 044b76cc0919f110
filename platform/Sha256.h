#pragma once
// SHA-256 of a block of memory, as 64 lower-case hex digits.
#include <cstddef>
#include <string>

std::string Sha256Hex(const void* data, std::size_t size);
