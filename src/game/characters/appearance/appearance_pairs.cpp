/*
 * Reads, writes and compares the 16-byte keys of a block's pairs. Pair access goes through
 * check_pair, while row access leaves its range to pair_row_offset, which also admits the header
 * rows -2 and -1.
 */
#include "appearance_pairs.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tovik {

void check_pair(int pair) {
    const std::size_t texture = pair_texture_offset(pair);
    // A key must start at least 16 bytes before the end: in a 0x440-byte block, 0x430 is the last
    // valid offset. Negative pairs have already failed in pair_texture_offset.
    if (texture > kAppearanceBlockSize - kAppearanceKeySize)
        raise_appearance_error(kPairBoundRoutine, "pair past the 0x440-byte block");
}

AppearanceKey pair_part_key(const AppearanceBlock& block, int pair) {
    check_pair(pair);
    return block_key(block, pair_part_offset(pair));
}

AppearanceKey pair_texture_key(const AppearanceBlock& block, int pair) {
    check_pair(pair);
    return block_key(block, pair_texture_offset(pair));
}

void write_pair_part(AppearanceBlock& block, int pair, const AppearanceKey& key) {
    // The memcpy has no bound of its own, so this check must come first.
    check_pair(pair);
    std::memcpy(block.bytes.data() + pair_part_offset(pair), key.data(), key.size());
}

void write_pair_texture(AppearanceBlock& block, int pair, const AppearanceKey& key) {
    check_pair(pair);
    std::memcpy(block.bytes.data() + pair_texture_offset(pair), key.data(), key.size());
}

AppearanceKey row_part_key(const AppearanceBlock& block, int row, std::uint32_t routine) {
    return block_key(block, pair_row_offset(row, routine));
}

AppearanceKey row_texture_key(const AppearanceBlock& block, int row, std::uint32_t routine) {
    return block_key(block, pair_row_offset(row, routine) + kAppearanceKeySize);
}

AppearanceKey masked_key(const AppearanceKey& key, const AppearanceKey& mask) {
    AppearanceKey out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = key[i] & mask[i];
    return out;
}

bool key_form_is(const AppearanceKey& key, std::string_view form) {
    // A form of any other length is simply no match.
    return form.size() == 3 && std::memcmp(key.data() + 6, form.data(), 3) == 0;
}

// `key` must have at least 6 readable bytes. Byte 0 is ignored, as is anything in `name` after its
// fifth character.
bool category_slot_is(const std::uint8_t* key, std::string_view name) {
    if (name.size() < 5)
        throw std::invalid_argument("Category name \"" + std::string(name) +
                                    "\" is shorter than five characters.");
    return std::memcmp(key + 1, name.data(), 5) == 0;
}

// With duplicates, the first index is returned.
int exact_key_index(const std::vector<AppearanceKey>& keys, const AppearanceKey& key, int absent) {
    const auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? absent : static_cast<int>(it - keys.begin());
}

}  // namespace tovik
