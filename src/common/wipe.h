#pragma once
// Wiping credentials: every copy of a key is overwritten with zeros before its memory goes.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>

namespace lumera::common {

// Overwrites `size` bytes at `data` in a way the compiler cannot drop as a dead store.
void wipe(void* data, std::size_t size) noexcept;

// Overwrites the string's whole buffer (its capacity, not only its length, so bytes left by
// an earlier, longer value go too) and empties it.
void wipe(std::string& text) noexcept;

// Wipes every string value inside `value` (object keys stay; they are the caller's names).
void wipe_strings(nlohmann::json& value) noexcept;

}  // namespace lumera::common
