/*
 * Checks the key functions that work directly on an AppearanceBlock or on plain names, without the
 * packer and its written marks. Blocks are filled by hand at the fixed layout of a 64-byte header
 * followed by 32 rows of two 16-byte keys, then passed to the pair count, sex and tone queries.
 * The other tests cover what those queries and their callers build on: byte masks, keys made from
 * names, bounded comparison, row offsets and number rules. Error cases compare the whole message,
 * which starts with an eight-digit hexadecimal address where the function raises one.
 */
#include "appearance_keys.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "appearance_fixtures.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;
using test::key_bytes;

// A block whose pairs hold the given part keys, then an empty terminator.
AppearanceBlock block_of_parts(const std::vector<std::string>& parts,
                               const std::vector<std::string>& textures = {}) {
    // The terminator is never written here: it exists because the block starts zeroed and row
    // parts.size() is left alone. Missing textures stay empty for the same reason.
    AppearanceBlock block;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const AppearanceKey part = key_bytes(parts[i]);
        // Row i starts at 64 + 32 * i and nothing checks the range, so 32 parts are the most a
        // caller may pass; row 31 ends at byte 1087.
        std::memcpy(block.bytes.data() + 64 + 32 * i, part.data(), 16);
        if (i < textures.size()) {
            const AppearanceKey texture = key_bytes(textures[i]);
            std::memcpy(block.bytes.data() + 80 + 32 * i, texture.data(), 16);
        }
    }
    return block;
}

TEST(AppearanceKeyMasks, EachMaskSelectsItsBytes) {
    struct Case {
        int index;
        std::vector<int> bytes;
    };
    // Byte 14 is the one left out of KEY_ALL_BUT_VARIANT, and the combined masks are unions of the
    // single ones: CATEGORY_FORM joins bytes 1 to 4 with 6 to 8 and skips the slot byte 5.
    const Case cases[] = {
        {KEY_TONE, {9}},
        {KEY_SEX, {0}},
        {KEY_SLOT, {5}},
        {KEY_CATEGORY, {1, 2, 3, 4}},
        {KEY_FORM, {6, 7, 8}},
        {KEY_LOOK, {10, 11, 12, 13}},
        {KEY_ALL_BUT_VARIANT, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15}},
        {KEY_CATEGORY_FORM, {1, 2, 3, 4, 6, 7, 8}},
        {KEY_CATEGORY_SLOT, {1, 2, 3, 4, 5}},
        {KEY_CATEGORY_STEM, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        AppearanceKey expected{};
        for (int b : c.bytes) expected[static_cast<std::size_t>(b)] = 0xFF;
        EXPECT_EQ(appearance_key_mask(c.index), expected) << "mask " << c.index;
        // The table is built once: every call hands out the same storage.
        EXPECT_EQ(&appearance_key_mask(c.index), &appearance_key_mask(c.index));
    }
    EXPECT_EQ(error_of([] { (void)appearance_key_mask(10); }),
              "Appearance key mask 10 is outside 0..9.");

    // The two keys differ at byte 0 and at byte 14. CATEGORY_FORM covers neither, so they match;
    // ALL_BUT_VARIANT still sees '1' against '2'.
    const AppearanceKey a = key_bytes("1HAIR_LNG_BLON3");
    const AppearanceKey b = key_bytes("2HAIR_LNG_BLON7");
    EXPECT_TRUE(keys_equal_under(a, b, appearance_key_mask(KEY_CATEGORY_FORM)));
    EXPECT_FALSE(keys_equal_under(a, b, appearance_key_mask(KEY_ALL_BUT_VARIANT)));
    EXPECT_FALSE(keys_equal_under(a, b, appearance_key_mask(KEY_SEX)));
    AppearanceKey c = a;
    c[14] = '9';
    EXPECT_TRUE(keys_equal_under(a, c, appearance_key_mask(KEY_ALL_BUT_VARIANT)));
}

TEST(AppearanceKeyNames, KeysFromNamesAndExtensions) {
    struct Case {
        std::string name;
        std::string key;
    };
    // A key ends at the first dot, at a NUL or after 15 characters, whichever comes first, so byte
    // 15 stays zero. The NUL case needs the explicit length 5, since a plain literal would already
    // stop at "AB".
    const Case cases[] = {
        {"FEMALE.SKEL", "FEMALE"},
        {"MALE.SKEL", "MALE"},
        {"", ""},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
        {std::string("AB\0CD", 5), "AB"},
        {"_HAIR_LNG_BLON3.SKM", "_HAIR_LNG_BLON3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appearance_key_from_name(c.name), key_bytes(c.key)) << c.name;
        EXPECT_EQ(appearance_key_from_name(c.name.data(), c.name.size()), key_bytes(c.key)) << c.name;
    }
    // Only the given length is read.
    EXPECT_EQ(appearance_key_from_name("MALEXYZ", 4), key_bytes("MALE"));
    // Keys are compared byte for byte, so the lower-case letters are part of these values.
    EXPECT_EQ(key_bytes("1belt_BLA_BLAN_"), blank_appearance_key());
    EXPECT_EQ(key_bytes("1belt_BLA_NONE_"), blank_none_appearance_key());
    EXPECT_EQ(key_bytes("_MAKE_XXX_NONE0"), no_makeup_appearance_key());

    // The extension runs from the first dot, not the last, and a name without a dot comes back
    // whole.
    EXPECT_EQ(name_extension("MALE.SKEL"), ".SKEL");
    EXPECT_EQ(name_extension("A.B.BIN"), ".B.BIN");
    EXPECT_EQ(name_extension("NODOT"), "NODOT");
    EXPECT_EQ(name_extension(""), "");
}

TEST(AppearanceKeyNames, BoundedNameComparison) {
    struct Case {
        std::vector<std::uint8_t> a;
        std::vector<std::uint8_t> b;
        int result;  // 2: the names run off their blocks
    };
    // The result is exactly -1, 0 or 1. As signed bytes 0x80 would sort below 0x7F and the fourth
    // case would give -1. A shorter name sorts first because its NUL is compared with 'C'. The
    // last three cases stay equal up to the end of a block, or start with an empty one, and have
    // to fail before a byte past the end is read.
    const std::vector<Case> cases = {
        {{'A', 'B', 0, 'x'}, {'A', 'B', 0, 'y'}, 0},  // bytes after the NUL are not read
        {{'A', 'B', 'C', 0}, {'A', 'B', 'D', 0}, -1},
        {{'A', 'B', 0}, {'A', 'B', 'C', 0}, -1},
        {{0x80, 0}, {0x7F, 0}, 1},  // unsigned bytes
        {{0}, {0}, 0},
        {{'A', 'B'}, {'A', 'B', 0}, 2},
        {{'A', 'B', 0}, {'A', 'B'}, 2},
        {{}, {0}, 2},
    };
    for (const Case& c : cases) {
        auto compare = [&] {
            return compare_bounded_names(c.a.data(), c.a.size(), c.b.data(), c.b.size());
        };
        if (c.result == 2) {
            EXPECT_EQ(error_of(compare), "004073c0: an unterminated name runs off its block");
        } else {
            EXPECT_EQ(compare(), c.result);
        }
    }
}

TEST(AppearanceKeyPairs, OffsetsAndRows) {
    EXPECT_EQ(pair_part_offset(0), 64u);
    EXPECT_EQ(pair_texture_offset(31), 1072u);
    EXPECT_EQ(error_of([] { (void)pair_part_offset(-1); }), "00341330: negative pair");
    EXPECT_EQ(error_of([] { (void)pair_texture_offset(-3); }), "00341330: negative pair");

    struct Case {
        int row;
        std::size_t offset;
    };
    // Rows -2 and -1 are valid here and reach the header: 64 - 2 * 32 = 0 and 64 - 32 = 32.
    // pair_part_offset refuses negative pairs. The second argument only shows up as the address in
    // the error text.
    for (const Case& c : {Case{-2, 0}, Case{-1, 32}, Case{0, 64}, Case{31, 1056}})
        EXPECT_EQ(pair_row_offset(c.row, 0x406dc0), c.offset) << c.row;
    EXPECT_EQ(error_of([] { (void)pair_row_offset(32, 0x4052a0); }),
              "004052a0: pair 32 outside the 0x440-byte block");
    EXPECT_EQ(error_of([] { (void)pair_row_offset(-3, 0x4052a0); }),
              "004052a0: pair -3 outside the 0x440-byte block");

    AppearanceBlock block;
    block.bytes[1087] = 7;
    // 1072 is the last offset with 16 bytes behind it, so byte 1087 is index 15 of that key.
    EXPECT_EQ(block_key(block, 1072)[15], 7);
    EXPECT_EQ(error_of([&] { (void)block_key(block, 1073); }),
              "00406dc0: pair past the 0x440-byte block");
}

TEST(AppearanceKeyQueries, PairCountSexAndTone) {
    struct Case {
        std::vector<std::string> parts;
        std::vector<std::string> textures;
        int pairs;
        int sex;
        char tone;
    };
    // With no pairs the sex is 1, yet '_' markers followed by the empty key give 2. A BODY part
    // ends the sex search, so the '1' of the LEGS behind it is not used, while a '1' in front of
    // it still decides.
    const Case cases[] = {
        {{}, {}, 0, 1, '_'},
        {{"_HAIR_LNG_BLON0", "_SHIR_TEE_NONE0", "2LEGS_SKT_NONE0"}, {}, 3, 0, '_'},
        {{"_HAIR_LNG_BLON0", "_BODY_STD_NONE0", "1LEGS_TRS_NONE0"}, {}, 3, 2, '_'},
        {{"1HAIR_LNG_BLON0", "2BODY_STD_NONE0"}, {}, 2, 1, '_'},
        {{"_HAIR_LNG_BLON0"}, {}, 1, 2, '_'},  // only '_' markers, then the empty key
        {{"_HAIR_LNG_BLON0", "_HEAD_STD4NONE0"}, {"_HAIR_ALL_BLON0", "_HEAD_ALL_NONE0"}, 2, 2, '4'},
        {{"_HAIR_LNG_BLON0", "_HEAD_STD_NONE0"}, {"_HAIR_ALL_BLON0", "_HEAD_ALL7NONE0"}, 2, 2, '7'},
        // A texture key that is empty ends the search for a tone.
        {{"_HAIR_LNG_BLON0", "_HEAD_STD_NONE0"}, {"", "_HEAD_ALL7NONE0"}, 2, 2, '_'},
    };
    for (const Case& c : cases) {
        const AppearanceBlock block = block_of_parts(c.parts, c.textures);
        EXPECT_EQ(appearance_pair_count(block), c.pairs);
        EXPECT_EQ(appearance_sex(block), c.sex);
        EXPECT_EQ(appearance_tone(block), c.tone);
    }

    // Only the low 8 bytes of a part key end the pairs.
    AppearanceBlock high = block_of_parts({"_HAIR_LNG_BLON0"});
    // Offset 106 is byte 10 of row 1's part key. Bytes 0 to 7 of that key are still zero, so row 1
    // remains the terminator.
    high.bytes[64 + 32 + 10] = 'X';
    EXPECT_EQ(appearance_pair_count(high), 1);

    AppearanceBlock full = block_of_parts(std::vector<std::string>(32, "_SHIR_TEE_NONE0"),
                                          std::vector<std::string>(32, "_SHIR_ALL_NONE0"));
    EXPECT_EQ(error_of([&] { (void)appearance_pair_count(full); }),
              "00406dc0: no terminator pair inside the block");
    // Unlike the pair count, the sex and tone searches accept a full block and stop after row 31.
    // The digit set at byte 1065 shows that this last row is still searched.
    EXPECT_EQ(appearance_sex(full), 2);
    full.bytes[64 + 32 * 31 + 9] = '5';
    EXPECT_EQ(appearance_tone(full), '5');
}

TEST(AppearanceKeyQueries, ExcludedSexMarker) {
    struct Case {
        int sex;
        std::uint16_t fallback;
        std::uint8_t marker;
    };
    // Sex 1 excludes '2' and sex 0 excludes '1', whatever the fallback is. For other values the
    // fallback counts only with bit 0x100 set, and its low byte is the marker: 0x131 gives '1' and
    // 0x100 gives 0. Without that bit even 0xFF is refused.
    const Case cases[] = {
        {1, 0, '2'}, {0, 0, '1'}, {2, 0x131, '1'}, {2, 0x100, 0}, {-1, 0x15F, '_'}, {1, 0x131, '2'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(excluded_sex_marker(c.sex, c.fallback, 0x404c30), c.marker);
    EXPECT_EQ(error_of([] { (void)excluded_sex_marker(2, 0, 0x404c30); }),
              "00404c30: sex 2 leaves the excluded byte unset");
    EXPECT_EQ(error_of([] { (void)excluded_sex_marker(7, 0xFF, 0x405e00); }),
              "00405e00: sex 7 leaves the excluded byte unset");
}

TEST(AppearanceKeyQueries, ChoicePercent) {
    struct Case {
        int count;
        int position;
        int percent;
    };
    // The step is 100 / (count - 1) in single precision, times the zero-based position, cut toward
    // zero: 4 choices at position 2 give 66.67 and so 66. A count of 0 gives a step of -100, hence
    // -300 at position 3. Results beyond int saturate, as 100 * 30000000 does.
    const Case cases[] = {
        {5, 4, 100},
        {3, 1, 50},
        {1, 1, INT_MAX},  // one choice: the step is the largest float
        {0, 0, 0},
        {1, 0, 0},
        {1, -1, INT_MIN},
        {4, 1, 33},
        {4, 2, 66},
        // 16.666666f * 3 lies half a float step below 50 and rounds to it
        // before the cut toward zero.
        {7, 3, 50},
        {0, 3, -300},
        {2, 30000000, INT_MAX},
        // 2147483647 * 1.0 rounds to 2^31 in single precision: it saturates.
        {101, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choice_percent(c.count, c.position), c.percent) << c.count << " " << c.position;
}

TEST(AppearanceKeyErrors, AddressThenText) {
    EXPECT_EQ(error_of([] { raise_appearance_error(0x406dc0, "pair past the 0x440-byte block"); }),
              "00406dc0: pair past the 0x440-byte block");
    // The address is padded to eight lower-case hex digits without a prefix, and the separator
    // stays even when the text is empty.
    EXPECT_EQ(error_of([] { raise_appearance_error(0x12, "text"); }), "00000012: text");
    EXPECT_EQ(error_of([] { raise_appearance_error(0xFFFFFFFFu, ""); }), "ffffffff: ");
    EXPECT_THROW(raise_appearance_error(1, "x"), std::runtime_error);
}

}  // namespace
}  // namespace tovik
