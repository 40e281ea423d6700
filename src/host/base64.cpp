/*
 * Decodes base64 strictly, turning each four characters into up to three bytes through a
 * compile-time table that gives a character's digit value, or -1 outside the alphabet.
 */
#include "host/base64.h"

#include <array>

namespace lumera::host {
namespace {

constexpr std::array<signed char, 256> decoding_table() {
    std::array<signed char, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}

constexpr auto table = decoding_table();

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // A non-empty text has at least four characters here, so the second to last exists.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        unsigned value = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Only the counted trailing "=" stand for zero digits; one elsewhere finds -1 and
            // fails the decode.
            const bool padded = last && j >= 4 - padding;
            const int digit = padded ? 0 : table[static_cast<unsigned char>(text[i + j])];
            if (digit < 0) return std::nullopt;
            value = value << 6 | static_cast<unsigned>(digit);
        }
        // "TQ==" has digits 19, 16, 0, 0, so value is 0x4D0000: "M" is kept and padding 2 drops
        // both lower bytes.
        bytes.push_back(static_cast<char>(value >> 16));
        if (!last || padding < 2) bytes.push_back(static_cast<char>(value >> 8 & 0xFF));
        if (!last || padding < 1) bytes.push_back(static_cast<char>(value & 0xFF));
    }
    return bytes;
}

}  // namespace lumera::host
