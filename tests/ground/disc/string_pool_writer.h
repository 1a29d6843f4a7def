#pragma once
// Writes STRINGS.DAT pool files for the tests: well-formed entries from a key
// and a text, or raw entries whose key field, text length word and text field
// are given byte for byte to build broken files.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::testing {

class StringPoolWriter {
public:
    // A key (NUL-padded to 16 bytes) and a text with its NUL, padded to 4.
    StringPoolWriter& add(std::string_view key, std::string_view text);
    // The key field exactly as given (must be 16 bytes), the length word T
    // and the text field bytes exactly as given (no padding added).
    StringPoolWriter& add_raw(std::string_view key_field, std::uint32_t text_length, std::string_view field);
    // Writes `count` as the entry count instead of the number of entries.
    StringPoolWriter& claim_count(std::uint32_t count);

    std::vector<std::uint8_t> bytes() const;

private:
    struct Entry {
        std::string key_field;
        std::uint32_t text_length;
        std::string field;
    };
    std::vector<Entry> entries_;
    bool claimed_ = false;
    std::uint32_t claimed_count_ = 0;
};

// The zero-padded 16-byte key field of a key of at most 16 bytes.
std::string key_field(std::string_view key);

// A pool of `count` entries keyed "<prefix><n>" with texts "<prefix> text <n>".
std::vector<std::uint8_t> numbered_pool(std::string_view prefix, int count);

}  // namespace tovik::testing
