#pragma once
// Reading and writing the part/texture pairs of a block for the agent editors:
// every access checks the pair index against the 32 pairs (a negative pair
// fails with "negative pair", one past the block with "pair past the
// 0x440-byte block") before anything is read or written.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "appearance_block.h"
#include "appearance_keys.h"

namespace tovik {

AppearanceKey pair_part_key(const AppearanceBlock& block, int pair);
AppearanceKey pair_texture_key(const AppearanceBlock& block, int pair);
void write_pair_part(AppearanceBlock& block, int pair, const AppearanceKey& key);
void write_pair_texture(AppearanceBlock& block, int pair, const AppearanceKey& key);
// The keys of row -2..31 (rows -2 and -1 are header rows 0 and 2, whose
// "texture" is the header row after them); another row fails with "pair <N>
// outside the 0x440-byte block" under `routine`.
AppearanceKey row_part_key(const AppearanceBlock& block, int row, std::uint32_t routine);
AppearanceKey row_texture_key(const AppearanceBlock& block, int row, std::uint32_t routine);
// Fails unless both keys of the pair lie inside the block.
void check_pair(int pair);

// The key's bytes under a mask.
AppearanceKey masked_key(const AppearanceKey& key, const AppearanceKey& mask);
// Bytes 6-8 of the key read `form` (three characters).
bool key_form_is(const AppearanceKey& key, std::string_view form);
// Bytes 1-5 of the key (at `key`) equal the first five characters of `name`.
bool category_slot_is(const std::uint8_t* key, std::string_view name);
// The first index of a key equal to `key` in all 16 bytes, or `absent`.
int exact_key_index(const std::vector<AppearanceKey>& keys, const AppearanceKey& key,
                    int absent = 0);

}  // namespace tovik
