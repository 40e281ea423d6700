#pragma once
// Wiping credentials: every copy of a key is overwritten with zeros before its memory goes.

#include <cstddef>
#include <string>

namespace lumera::common {

// Overwrites `size` bytes at `data` in a way the compiler cannot drop as a dead store.
void wipe(void* data, std::size_t size) noexcept;

// Overwrites the string's whole buffer (its capacity, not only its length, so bytes left by
// an earlier, longer value go too) and empties it.
void wipe(std::string& text) noexcept;

}  // namespace lumera::common
