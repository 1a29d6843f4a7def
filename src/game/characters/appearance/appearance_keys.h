#pragma once
// The vocabulary of the translated appearance routines (the agent screens, the
// compact network form, the parts filter): 16-byte part and texture keys, the
// fixed byte masks that select a key's fields, the addressing of the 32
// part/texture pairs of a block, and a few queries on a block.
//
// Every failure names the console routine whose behaviour would have been
// undefined: "0040xxxx: " and a fixed text (raise_appearance_error).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "appearance_block.h"

namespace tovik {

// Routines whose addresses the shared failure texts carry.
inline constexpr std::uint32_t kNegativePairRoutine = 0x341330;
inline constexpr std::uint32_t kPairBoundRoutine = 0x406dc0;
inline constexpr std::uint32_t kBoundedNameRoutine = 0x4073c0;

// The ten masks, by index: 0xFF on the bytes each one selects.
enum AppearanceKeyMask : int {
    KEY_TONE = 0,
    KEY_SEX = 1,
    KEY_SLOT = 2,
    KEY_CATEGORY = 3,
    KEY_FORM = 4,
    KEY_LOOK = 5,
    KEY_ALL_BUT_VARIANT = 6,
    KEY_CATEGORY_FORM = 7,
    KEY_CATEGORY_SLOT = 8,
    KEY_CATEGORY_STEM = 9,
};
inline constexpr int kAppearanceKeyMaskCount = 10;

// Throws std::runtime_error "<eight lower-case hex digits>: <text>".
[[noreturn]] void raise_appearance_error(std::uint32_t routine, std::string_view text);

// The mask of index 0..9; the table is built once, on first use.
const AppearanceKey& appearance_key_mask(int index);
// True when a and b agree on every byte the mask selects.
bool keys_equal_under(const AppearanceKey& a, const AppearanceKey& b, const AppearanceKey& mask);

// The characters of a name before its first '.' or NUL, at most 15,
// NUL-padded to 16 bytes.
AppearanceKey appearance_key_from_name(const char* name, std::size_t length);
AppearanceKey appearance_key_from_name(std::string_view name);

// The fixed keys: "1belt_BLA_BLAN_", "1belt_BLA_NONE_" and "_MAKE_XXX_NONE0".
const AppearanceKey& blank_appearance_key();
const AppearanceKey& blank_none_appearance_key();
const AppearanceKey& no_makeup_appearance_key();

// Offsets of pair i's keys for the editors' signed pair indices: a negative
// index fails with "negative pair"; the upper bound is the caller's.
std::size_t pair_part_offset(int pair);
std::size_t pair_texture_offset(int pair);
// The part-key offset of row -2..31 (rows -2 and -1 are header rows 0 and 2);
// any other row fails with "pair <N> outside the 0x440-byte block" under
// `routine`.
std::size_t pair_row_offset(int row, std::uint32_t routine);

// The 16 bytes of a block at `offset`; an offset whose key passes the block
// fails with "pair past the 0x440-byte block".
AppearanceKey block_key(const AppearanceBlock& block, std::size_t offset);

// The index of the first pair whose part key's low 8 bytes are zero.
int appearance_pair_count(const AppearanceBlock& block);
// 0 female, 1 male, 2 undetermined.
int appearance_sex(const AppearanceBlock& block);
// '_' or a digit.
char appearance_tone(const AppearanceBlock& block);

// The marker byte keys of another sex carry: '2' for sex 1, '1' for sex 0; for
// any other sex the low byte of a fallback above 255, else a failure under
// `routine`.
std::uint8_t excluded_sex_marker(int sex, std::uint16_t fallback, std::uint32_t routine);

// The position's percentage of a list of `count` choices, as the slider shows.
int choice_percent(int count, int position);

// The name from its first '.', or the whole name when it has none.
std::string name_extension(std::string_view name);

// NUL-terminated names inside blocks of known length, compared as unsigned
// bytes: -1, 0 or 1; a name that runs off its block fails.
int compare_bounded_names(const std::uint8_t* a, std::size_t a_length, const std::uint8_t* b,
                          std::size_t b_length);

}  // namespace tovik
