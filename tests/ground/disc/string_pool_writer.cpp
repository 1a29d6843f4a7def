/*
 * Collects entries in memory and serialises them in the order they were added, checking only the
 * key field size so that tests can also produce files a parser must refuse.
 */
#include "binary_writer.h"
#include "string_pool_writer.h"

#include <stdexcept>

namespace tovik::testing {
namespace {

void put(std::vector<std::uint8_t>& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace

std::string key_field(std::string_view key) {
    // Sixteen bytes are allowed, although such a key fills the field and leaves no NUL.
    if (key.size() > 16)
        throw std::logic_error("test key field longer than 16 bytes");
    std::string field(key);
    field.resize(16, '\0');
    return field;
}

StringPoolWriter& StringPoolWriter::add(std::string_view key, std::string_view text) {
    std::string field(text);
    field.push_back('\0');
    // Taken before padding, so the length covers the text and its NUL only: "abcd" gives length 5
    // and an 8-byte field.
    const auto length = static_cast<std::uint32_t>(field.size());
    field.resize((field.size() + 3) / 4 * 4, '\0');
    entries_.push_back(Entry{key_field(key), length, std::move(field)});
    return *this;
}

StringPoolWriter& StringPoolWriter::add_raw(std::string_view key_field_bytes, std::uint32_t text_length,
                                            std::string_view field) {
    // A field of another size would shift everything after it and break more than the test
    // intended.
    if (key_field_bytes.size() != 16)
        throw std::logic_error("raw test key field is not 16 bytes");
    entries_.push_back(Entry{std::string(key_field_bytes), text_length, std::string(field)});
    return *this;
}

StringPoolWriter& StringPoolWriter::claim_count(std::uint32_t count) {
    claimed_ = true;
    claimed_count_ = count;
    return *this;
}

std::vector<std::uint8_t> StringPoolWriter::bytes() const {
    std::vector<std::uint8_t> out;
    // The separate flag lets a claimed count of 0 override the real one.
    append_u32(out, claimed_ ? claimed_count_ : static_cast<std::uint32_t>(entries_.size()));
    for (const Entry& e : entries_) {
        put(out, e.key_field);
        append_u32(out, e.text_length);
        put(out, e.field);
    }
    return out;
}

// A count of zero or less gives an empty pool; add throws once prefix and digits exceed 16 bytes.
std::vector<std::uint8_t> numbered_pool(std::string_view prefix, int count) {
    StringPoolWriter writer;
    for (int n = 0; n < count; ++n)
        writer.add(std::string(prefix) + std::to_string(n), std::string(prefix) + " text " + std::to_string(n));
    return writer.bytes();
}

}  // namespace tovik::testing
