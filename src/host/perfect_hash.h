#pragma once
// The hash behind the stored-file table. The generator and the lookup must agree on it
// bit for bit, so both include this one definition.

#include <cstdint>
#include <string_view>

namespace lumera::host {

constexpr std::uint64_t seeded_hash(std::uint64_t seed, std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    // FNV alone mixes the last bytes poorly; a finaliser spreads them over all bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

}  // namespace lumera::host
