/*
 * Bounds-checked reads from a HOG held in memory, in which single bytes may be marked undefined.
 * The word and string readers go through hog_byte_checked, so a bad position throws with the
 * caller's tag and the offset.
 */
#include "gun_hog_view.h"

#include <stdexcept>

#include "gun_model.h"

namespace tovik {

bool hog_readable(const HogView& hog, std::int64_t position) {
    if (position < 0 || position >= hog.length) return false;
    // Without a map, each byte inside the length counts as defined.
    return !hog.has_map || hog.defined[position] != 0;
}

std::uint8_t hog_byte_checked(const HogView& hog, std::int64_t position, std::string_view tag) {
    if (!hog_readable(hog, position)) {
        const bool inside = position >= 0 && position < hog.length;
        throw std::runtime_error(
            std::string(tag) + ": reads HOG +" +
            hex_offset(position < 0 ? 0 : static_cast<std::uint64_t>(position)) +
            (inside ? " (undefined)" : " (outside the HOG)"));
    }
    return hog.bytes[position];
}

std::uint32_t hog_word_checked(const HogView& hog, std::int64_t position, std::string_view tag) {
    std::uint32_t value = 0;
    // Little-endian, highest byte first, so a word crossing the end is reported at its last byte.
    for (int i = 3; i >= 0; --i) {
        // Positions near the top of the range would wrap; they lie outside any HOG.
        const std::int64_t at = position > INT64_MAX - 3 ? -1 : position + i;
        value |= static_cast<std::uint32_t>(hog_byte_checked(hog, at, tag)) << (8 * i);
    }
    return value;
}

std::string hog_string_checked(const HogView& hog, std::int64_t position, std::string_view tag) {
    std::string text;
    // Text without a NUL ends in the throw at the first unreadable byte.
    for (std::int64_t at = position;; ++at) {
        const std::uint8_t byte = hog_byte_checked(hog, at, tag);
        if (byte == 0) return text;
        text.push_back(static_cast<char>(byte));
    }
}

}  // namespace tovik
