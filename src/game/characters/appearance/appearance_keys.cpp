/*
 * Compares 16-byte keys through byte masks, builds keys from names and reads pairs straight from a
 * raw block. The masks sit in one table shared by all callers and are picked by index, then handed
 * to keys_equal_under. The block readers have no written mask to consult, so they take the bytes
 * as they stand and check only ranges. Failures tied to a routine go through
 * raise_appearance_error, which puts that routine's number in front of the text.
 */
#include "appearance_keys.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "console_address.h"

namespace tovik {
namespace {

using MaskTable = std::array<AppearanceKey, kAppearanceKeyMaskCount>;

AppearanceKey mask_of_bytes(std::initializer_list<int> bytes) {
    AppearanceKey mask{};
    // There is no range check, so each index must lie in 0 to 15.
    for (int b : bytes) mask[static_cast<std::size_t>(b)] = 0xFF;
    return mask;
}

// Built on first use; a function-local static is initialised once even when
// several threads ask at the same time.
const MaskTable& mask_table() {
    // The position of a row is the index callers pass to appearance_key_mask, so rows must not be
    // reordered. Row 6 leaves out only byte 14, the variant digit.
    static const MaskTable table = {
        mask_of_bytes({9}),
        mask_of_bytes({0}),
        mask_of_bytes({5}),
        mask_of_bytes({1, 2, 3, 4}),
        mask_of_bytes({6, 7, 8}),
        mask_of_bytes({10, 11, 12, 13}),
        mask_of_bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15}),
        mask_of_bytes({1, 2, 3, 4, 6, 7, 8}),
        mask_of_bytes({1, 2, 3, 4, 5}),
        mask_of_bytes({1, 2, 3}),
    };
    return table;
}

bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void raise_appearance_error(std::uint32_t routine, std::string_view text) {
    throw std::runtime_error(hex8(routine) + ": " + std::string(text));
}

const AppearanceKey& appearance_key_mask(int index) {
    // Tested while still signed, since a negative index would turn into a huge one in the cast.
    if (index < 0 || index >= kAppearanceKeyMaskCount)
        throw std::invalid_argument("Appearance key mask " + std::to_string(index) +
                                    " is outside 0..9.");
    return mask_table()[static_cast<std::size_t>(index)];
}

bool keys_equal_under(const AppearanceKey& a, const AppearanceKey& b, const AppearanceKey& mask) {
    for (std::size_t i = 0; i < kAppearanceKeySize; ++i) {
        // Only bits set in the mask count. Under bytes 1 to 4, "1HAIR_" equals "2HAIR_"; an
        // all-zero mask makes any two keys equal.
        if ((a[i] & mask[i]) != (b[i] & mask[i])) return false;
    }
    return true;
}

AppearanceKey appearance_key_from_name(const char* name, std::size_t length) {
    AppearanceKey key{};
    // Stops at 15 characters so that byte 15 stays NUL. Longer names are cut without an error,
    // unlike in key_of_name, and letter case is kept: "1belt_ABC.skm" gives "1belt_ABC".
    for (std::size_t i = 0; i < length && i < 15; ++i) {
        const char c = name[i];
        if (c == '.' || c == '\0') break;
        key[i] = static_cast<std::uint8_t>(c);
    }
    return key;
}

AppearanceKey appearance_key_from_name(std::string_view name) {
    return appearance_key_from_name(name.data(), name.size());
}

const AppearanceKey& blank_appearance_key() {
    static const AppearanceKey key = appearance_key_from_name("1belt_BLA_BLAN_");
    return key;
}

const AppearanceKey& blank_none_appearance_key() {
    static const AppearanceKey key = appearance_key_from_name("1belt_BLA_NONE_");
    return key;
}

const AppearanceKey& no_makeup_appearance_key() {
    static const AppearanceKey key = appearance_key_from_name("_MAKE_XXX_NONE0");
    return key;
}

std::size_t pair_part_offset(int pair) {
    // Checked before the cast, which would wrap a negative pair round. There is no upper check
    // here; block_key makes one when it reads.
    if (pair < 0) raise_appearance_error(kNegativePairRoutine, "negative pair");
    return 64 + 32 * static_cast<std::size_t>(pair);
}

std::size_t pair_texture_offset(int pair) {
    if (pair < 0) raise_appearance_error(kNegativePairRoutine, "negative pair");
    return 80 + 32 * static_cast<std::size_t>(pair);
}

std::size_t pair_row_offset(int row, std::uint32_t routine) {
    // Rows -2 and -1 reach the fixed keys before the table, at offsets 0 and 32. Row 31 gives
    // 1056, the last 32 bytes of the block.
    if (row < -2 || row > 31)
        raise_appearance_error(routine,
                               "pair " + std::to_string(row) + " outside the 0x440-byte block");
    return static_cast<std::size_t>(64 + 32 * row);
}

AppearanceKey block_key(const AppearanceBlock& block, std::size_t offset) {
    // Compares with 1088 - 16 = 1072 instead of adding to the offset, so a huge offset cannot wrap
    // past the test.
    if (offset > kAppearanceBlockSize - kAppearanceKeySize)
        raise_appearance_error(kPairBoundRoutine, "pair past the 0x440-byte block");
    AppearanceKey key;
    std::memcpy(key.data(), block.bytes.data() + offset, key.size());
    return key;
}

int appearance_pair_count(const AppearanceBlock& block) {
    // The bound admits b up to 31, where the 8 bytes tested end at 32 * 31 + 72 = 1064. Like the
    // packer, this looks at the first half of the part key alone.
    for (int b = 0; 32 * b + 72 < static_cast<int>(kAppearanceBlockSize); ++b) {
        const std::uint8_t* key = block.bytes.data() + pair_part_offset(b);
        bool zero = true;
        for (int i = 0; i < 8; ++i) zero = zero && key[i] == 0;
        if (zero) return b;
    }
    raise_appearance_error(kPairBoundRoutine, "no terminator pair inside the block");
}

int appearance_sex(const AppearanceBlock& block) {
    for (int i = 0; i < static_cast<int>(kAppearancePairCount); ++i) {
        const std::uint8_t* key = block.bytes.data() + pair_part_offset(i);
        // Same order of tests as manifest_sex: a BODY part gives 2 even when its first byte is '1'
        // or '2'.
        if (std::memcmp(key + 1, "BODY", 4) == 0) return 2;
        if (key[0] == '1') return 1;
        if (key[0] == '2') return 0;
        if (key[0] == 0) return i == 0 ? 1 : 2;
    }
    return 2;
}

char appearance_tone(const AppearanceBlock& block) {
    for (int i = 0; i < static_cast<int>(kAppearancePairCount); ++i) {
        const std::uint8_t* part = block.bytes.data() + pair_part_offset(i);
        const std::uint8_t* texture = block.bytes.data() + pair_texture_offset(i);
        if (is_digit(part[9])) return static_cast<char>(part[9]);
        if (is_digit(texture[9])) return static_cast<char>(texture[9]);
        // Tested after both digits, so a tone in a pair's part key counts even when its texture
        // key is empty.
        if (texture[0] == 0) return '_';
    }
    return '_';
}

std::uint8_t excluded_sex_marker(int sex, std::uint16_t fallback, std::uint32_t routine) {
    if (sex == 1) return '2';
    if (sex == 0) return '1';
    // For another sex, a fallback above 0xFF lends its low byte, so 0x0132 gives '2'. Smaller
    // fallbacks end in the error below.
    if (fallback > 0xFF) return static_cast<std::uint8_t>(fallback & 0xFF);
    raise_appearance_error(routine,
                           "sex " + std::to_string(sex) + " leaves the excluded byte unset");
}

int choice_percent(int count, int position) {
    // The subtraction is done in 64 bits so that the lowest count cannot overflow.
    const std::int64_t gaps = static_cast<std::int64_t>(count) - 1;
    // A single choice has no gap to divide by. With FLT_MAX as the step, position 0 still gives 0
    // and position 1 saturates at the largest int.
    const float step = gaps == 0 ? FLT_MAX : 100.0f / static_cast<float>(gaps);
    const double product = static_cast<double>(position) * static_cast<double>(step);
    constexpr double kLimit = 2147483648.0;
    if (product >= kLimit) return 2147483647;
    if (product < -kLimit) return -2147483647 - 1;
    // Rounding to single precision can reach 2^31 from just below it; that
    // saturates like the larger products instead of overflowing the int.
    const float rounded = static_cast<float>(product);
    if (static_cast<double>(rounded) >= kLimit) return 2147483647;
    return static_cast<int>(rounded);
}

std::string name_extension(std::string_view name) {
    const std::size_t dot = name.find('.');
    // Cuts at the first dot and keeps it, so "A.B.C" gives ".B.C"; a name without a dot comes back
    // whole.
    return std::string(dot == std::string_view::npos ? name : name.substr(dot));
}

int compare_bounded_names(const std::uint8_t* a, std::size_t a_length, const std::uint8_t* b,
                          std::size_t b_length) {
    for (std::size_t i = 0;; ++i) {
        // Both lengths are checked before either byte is read. Names that differ early need no
        // NUL, but equality is reported only on a NUL found inside both.
        if (i >= a_length || i >= b_length)
            raise_appearance_error(kBoundedNameRoutine, "an unterminated name runs off its block");
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
}

}  // namespace tovik
