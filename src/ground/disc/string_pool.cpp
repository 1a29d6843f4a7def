/*
 * Parses a pool file into entries and finds an entry by its key. Parsing moves one cursor over a
 * little-endian entry count and then, for each entry, a key field, a text length and the text
 * padded to a multiple of four. The parser and find_key lower A-Z in the same way, which is what
 * lets find_key compare whole fields byte for byte.
 */
#include "string_pool.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {
namespace {

constexpr std::size_t max_file_size = 0x1000000;
constexpr std::uint32_t max_entries = 65536;
constexpr std::uint32_t max_text_field = 0x100000;
// Key field plus text length word plus the smallest padded text field.
constexpr std::size_t min_entry_size = string_pool_key_field_size + 4 + 4;

[[noreturn]] void malformed() { throw std::runtime_error("Malformed or unsupported string pool"); }

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// 5 becomes 8 and 8 stays 8. The text length is capped before it gets here, so the addition cannot
// overflow.
std::size_t round_up4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace

std::int32_t StringPool::find_key(std::string_view key) const {
    if (key.size() >= string_pool_key_field_size)
        malformed();
    // The zero fill supplies both the NUL and the padding, so an entry with other bytes after its
    // NUL is never matched.
    std::array<char, string_pool_key_field_size> field{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (!printable(static_cast<unsigned char>(key[i])))
            malformed();
        field[i] = lower(key[i]);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].key == field)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

StringPool parse_string_pool(std::span<const std::uint8_t> bytes) {
    const std::size_t length = bytes.size();
    if (length < 4 || length > max_file_size)
        malformed();
    const std::uint32_t count = read_u32(bytes, 0);
    // Checked before the reserve, so a bad count cannot ask for more memory than the file's size
    // warrants. A 52-byte file has room for at most (52 - 4) / 24 = 2 entries.
    if (count > max_entries || (length - 4) / min_entry_size < count)
        malformed();

    StringPool pool;
    pool.entries.reserve(count);
    std::size_t cursor = 4;
    for (std::uint32_t n = 0; n < count; ++n) {
        // Subtracting is sound because the cursor never passes length: the field check below holds
        // before each advance.
        if (length - cursor < string_pool_key_field_size + 4)
            malformed();
        StringPoolEntry entry;
        const std::uint8_t* key = bytes.data() + cursor;
        const auto* key_end = std::find(key, key + string_pool_key_field_size, std::uint8_t{0});
        if (key_end == key + string_pool_key_field_size)
            malformed();
        for (std::size_t i = 0; i < string_pool_key_field_size; ++i) {
            char c = static_cast<char>(key[i]);
            if (key + i < key_end) {
                if (!printable(key[i]))
                    malformed();
                c = lower(c);
            }
            entry.key[i] = c;
        }

        const std::uint32_t text_length = read_u32(bytes, cursor + string_pool_key_field_size);
        // A length of zero leaves no room for the NUL that the text must contain.
        if (text_length == 0 || text_length > max_text_field)
            malformed();
        const std::size_t field_start = cursor + string_pool_key_field_size + 4;
        const std::size_t field_size = round_up4(text_length);
        if (length - field_start < field_size)
            malformed();
        const std::uint8_t* text = bytes.data() + field_start;
        const auto* text_end = std::find(text, text + text_length, std::uint8_t{0});
        if (text_end == text + text_length)
            malformed();
        // The text stops at its first NUL; later bytes of the field and the padding are dropped
        // unchecked.
        entry.text.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(text_end - text));

        pool.entries.push_back(std::move(entry));
        cursor = field_start + field_size;
    }
    // Bytes left over after the last entry refuse the whole file.
    if (cursor != length)
        malformed();
    return pool;
}

}  // namespace tovik
