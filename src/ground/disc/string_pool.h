#pragma once
// STRINGS.DAT string pools: short case-blind keys mapped to the texts the game
// shows. One pool is GAMEDATA/COMMON/STRINGS.DAT, the others sit in each
// level's folder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// Size of a key field on disc; a key holds at most 15 characters and its NUL.
inline constexpr std::size_t string_pool_key_field_size = 16;

struct StringPoolEntry {
    // The key field as read, with A-Z before the NUL lowered. The bytes after
    // the NUL are kept as they are and take part in every comparison.
    std::array<char, string_pool_key_field_size> key{};
    std::string text;
};

struct StringPool {
    std::vector<StringPoolEntry> entries;  // in file order

    // Index of the first entry whose key field equals `key` lowered and
    // zero-padded to 16 bytes, or -1. A key that no pool could hold (longer
    // than 15 bytes, or with a byte outside 0x20..0x7E) is refused with
    // "Malformed or unsupported string pool" rather than answered with -1.
    std::int32_t find_key(std::string_view key) const;
};

// Reads a whole pool file. Any broken rule refuses the file with
// "Malformed or unsupported string pool"; no partial pool is returned.
StringPool parse_string_pool(std::span<const std::uint8_t> bytes);

}  // namespace tovik
