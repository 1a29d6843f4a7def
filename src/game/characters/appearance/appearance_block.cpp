/*
 * Packs a text description into the fixed 0x440-byte block, reads and edits the result, and turns
 * its keys into member file names. A packing comes from pack_appearance, which marks the bytes it
 * wrote, or from packing_of_raw_block, which marks the whole block. The readers go through
 * manifest_byte, which throws on a byte outside the block or not marked, and the editing functions
 * change bytes and marks together. The file name functions need no packing: they work on single
 * keys or names, with key_text and key_of_name converting between the two.
 */
#include "appearance_block.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tovik {
namespace {

// The text may be far longer than the 1088-byte block, because dropped bytes take up no room in
// it.
constexpr std::size_t kInputLimit = 1u << 20;

// Throws the bare message, without the prefix that appearance_error puts in front.
void pack_error(const char* message) {
    throw std::runtime_error(message);
}

// Line feed is dropped but carriage return is not, so a CR LF line end closes a line just once.
bool is_dropped_byte(std::uint8_t c) {
    return c == 0x00 || c == 0x09 || c == 0x0A || c == ' ' || c == '#' || c == '$' || c == '*';
}

std::uint8_t fold_upper(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c;
}

// Key bytes [first, first + count) read through the mask equal `text`.
bool key_bytes_equal(const AppearancePacking& packing, std::size_t offset, std::size_t first,
                     std::string_view text) {
    // Stops at the first difference, so bytes after it need not be written; one that is reached
    // and not marked throws.
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (manifest_byte(packing, offset + first + k) != static_cast<std::uint8_t>(text[k]))
            return false;
    }
    return true;
}

bool is_blank_form(const AppearanceKey& key) {
    return key[6] == 'B' && key[7] == 'L' && key[8] == 'A';
}

AppearancePartFiles no_files(std::string text) {
    AppearancePartFiles files;
    files.key = std::move(text);
    files.blank = true;
    return files;
}

// The characters of a member name before its first NUL or '.'.
std::string_view member_base(std::string_view member) {
    // The length is given because the set itself contains a NUL, which would otherwise end the
    // literal before the dot.
    const auto end = member.find_first_of(std::string_view("\0.", 2));
    return member.substr(0, end == std::string_view::npos ? member.size() : end);
}

// A key name and a member base compared as NUL-padded 16-byte keys at every
// byte but 14, where the variant digit sits.
bool equal_but_variant(std::string_view name, std::string_view base) {
    // key_of_name throws above 15 characters, so a long member base is turned away here as a plain
    // mismatch. Callers check the length of `name` themselves. Skipping byte 14 makes
    // "1BELT_ABC_ABCD", "1BELT_ABC_ABCD0" and "1BELT_ABC_ABCD1" all equal.
    if (base.size() > 15) return false;
    const AppearanceKey a = key_of_name(name);
    const AppearanceKey b = key_of_name(base);
    for (std::size_t k = 0; k < kAppearanceKeySize; ++k) {
        if (k != 14 && a[k] != b[k]) return false;
    }
    return true;
}

}  // namespace

void appearance_error(std::string_view message) {
    throw std::runtime_error("Character appearance: " + std::string(message));
}

AppearancePacking packing_of_raw_block(const AppearanceBlock& block) {
    AppearancePacking packing;
    packing.block = block;
    packing.written.fill(1);
    return packing;
}

AppearancePacking pack_appearance(const std::uint8_t* data, std::size_t size) {
    if (size > kInputLimit) pack_error("Appearance input exceeds 1 MiB");
    AppearancePacking packing;
    packing.input_length = size;
    auto& bytes = packing.block.bytes;
    auto& written = packing.written;
    // Each write sets its mark too, since the terminator search below accepts only marked bytes.
    auto put = [&](std::size_t at, std::uint8_t value) {
        if (at >= kAppearanceBlockSize) pack_error("Appearance packing exceeds destination");
        bytes[at] = value;
        written[at] = 1;
    };
    std::size_t p = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = fold_upper(data[i]);
        // The byte is stored before it is judged. A dropped one leaves p where it is and is
        // overwritten by the next byte or by the final NUL: in "AB CD" the space goes to offset 2
        // and C then replaces it.
        put(p, c);
        // Fails once a byte lands at offset 1087, even one that would be dropped.
        if (p + 1 >= kAppearanceBlockSize) pack_error("Appearance reaches unsafe packing limit");
        if (is_dropped_byte(c)) continue;
        if (c == 0x0D) {
            // The CR becomes a NUL and the rest of its 16-byte key is zeroed, so the next line
            // starts on a key boundary. "ABC" and a CR fill bytes 0 to 15; a CR read on a boundary
            // gives a whole zero key.
            put(p, 0);
            ++p;
            while (p % 16 != 0) put(p++, 0);
        } else {
            ++p;
        }
    }
    // Closes a last line that has no CR. When p is already on a boundary only this one byte is
    // written, so the zero key that ends the pair table has to come from a CR in the text.
    put(p, 0);
    if (p % 16 != 0) {
        for (std::size_t q = p + 1; q % 16 != 0; ++q) put(q, 0);
    }

    // The terminator: the first pair whose part key starts with 8 zero bytes.
    std::size_t o = pair_part_offset(0);
    for (;; o += 32) {
        if (o + 8 > kAppearanceBlockSize) pack_error("Appearance pair table exceeds destination");
        bool zero = true;
        for (std::size_t k = 0; k < 8; ++k) {
            // An unwritten byte must not pass for a zero, or the table would seem to end where the
            // text merely stopped.
            if (!written[o + k])
                pack_error("Appearance pair table depends on unknown destination bytes");
            zero = zero && bytes[o + k] == 0;
        }
        if (zero) break;
    }
    // The search looked at 8 bytes, but the copy below takes all 16, so the other half must lie in
    // the block and be written as well.
    for (std::size_t k = 0; k < kAppearanceKeySize; ++k) {
        if (o + k >= kAppearanceBlockSize || !written[o + k]) {
            pack_error("Appearance pair table depends on unknown destination bytes");
        }
    }
    // The last byte copied goes to o + 63, which at o = 1024 is 1087, the end of the block. The
    // terminator can thus be pair 30 (64 + 32 * 30) at the latest.
    if (o > 1024) pack_error("Appearance sentinel copy exceeds destination");
    for (std::size_t k = 0; k < kAppearanceKeySize; ++k) {
        // Both keys of the pair after the terminator become copies of its part key; the
        // terminator's own texture key keeps what the text put there.
        put(o + 32 + k, bytes[o + k]);
        put(o + 48 + k, bytes[o + k]);
    }
    packing.terminator_offset = o;
    return packing;
}

std::uint8_t manifest_byte(const AppearancePacking& packing, std::size_t offset) {
    // The range test comes first because the offset also indexes the mask.
    if (offset >= kAppearanceBlockSize) appearance_error("read outside the 0x440-byte manifest");
    if (!packing.written[offset])
        appearance_error("reads a manifest byte the packer did not write");
    return packing.block.bytes[offset];
}

AppearanceKey read_manifest_key(const AppearancePacking& packing, std::size_t offset) {
    AppearanceKey key{};
    for (std::size_t k = 0; k < kAppearanceKeySize; ++k)
        key[k] = manifest_byte(packing, offset + k);
    return key;
}

bool manifest_key_is_empty(const AppearancePacking& packing, std::size_t offset) {
    for (std::size_t k = 0; k < kAppearanceKeySize; ++k) {
        if (manifest_byte(packing, offset + k) != 0) return false;
    }
    return true;
}

std::uint64_t manifest_pair_count(const AppearancePacking& packing) {
    for (std::size_t i = 0; i < kAppearancePairCount; ++i) {
        // The count is the index of the first part key with all 16 bytes zero, a stricter test
        // than the 8 bytes pack_appearance looks at.
        if (manifest_key_is_empty(packing, pair_part_offset(i))) return i;
    }
    appearance_error("pair table has no terminator");
}

int manifest_sex(const AppearancePacking& packing) {
    for (std::size_t i = 0; i < kAppearancePairCount; ++i) {
        const std::size_t o = pair_part_offset(i);
        // This test comes before the marker, so a key starting "1BODY" gives 2 and not 1. Markers
        // other than '1', '2' and zero pass the decision on to the next pair, and an empty table
        // counts as 1.
        if (key_bytes_equal(packing, o, 1, "BODY")) return 2;
        const std::uint8_t marker = manifest_byte(packing, o);
        if (marker == '1') return 1;
        if (marker == '2') return 0;
        if (marker == 0) return i == 0 ? 1 : 2;
    }
    return 2;
}

char manifest_tone(const AppearancePacking& packing) {
    auto is_digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < kAppearancePairCount; ++i) {
        const std::uint8_t part = manifest_byte(packing, pair_part_offset(i) + 9);
        if (is_digit(part)) return static_cast<char>(part);
        const std::uint8_t texture = manifest_byte(packing, pair_texture_offset(i) + 9);
        if (is_digit(texture)) return static_cast<char>(texture);
        // The end is told by the texture key and tested last, so byte 9 of the part is read in the
        // end pair too, and byte 9 of its texture unless the part gave a digit.
        if (manifest_byte(packing, pair_texture_offset(i)) == 0) return '_';
    }
    return '_';
}

int find_manifest_slot(const AppearancePacking& packing, std::string_view name) {
    // Bytes 1..5 of the key at `offset` against the name, stopping at a NUL
    // both hold.
    auto matches = [&](std::size_t offset) {
        for (std::size_t k = 0; k < 5; ++k) {
            // A name shorter than five characters is filled up with NUL: "HAIR" matches only a key
            // with a NUL at byte 5, while "HAIR_" matches "1HAIR_ABC".
            const std::uint8_t want = k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0;
            const std::uint8_t have = manifest_byte(packing, offset + 1 + k);
            if (have != want) return false;
            if (have == 0) return true;
        }
        return true;
    };
    // The loop has no bound of its own; in a table without a terminator the checked reads throw at
    // the block's end.
    for (std::size_t i = 0;; ++i) {
        if (manifest_key_is_empty(packing, pair_part_offset(i))) {
            return matches(pair_texture_offset(i)) ? static_cast<int>(i) : -1;
        }
        if (matches(pair_part_offset(i))) return static_cast<int>(i);
    }
}

void write_manifest_name(AppearancePacking& packing, std::size_t offset, const AppearanceKey& key) {
    if (offset + kAppearanceKeySize > kAppearanceBlockSize)
        appearance_error("pair table grows past 0x440 bytes");
    std::copy(key.begin(), key.end(),
              packing.block.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    // Marking the bytes lets later checked reads accept the new key.
    std::fill_n(packing.written.begin() + static_cast<std::ptrdiff_t>(offset), kAppearanceKeySize,
                std::uint8_t{1});
}

void move_manifest_name(AppearancePacking& packing, std::size_t to, std::size_t from) {
    if (to + kAppearanceKeySize > kAppearanceBlockSize ||
        from + kAppearanceKeySize > kAppearanceBlockSize) {
        appearance_error("pair table grows past 0x440 bytes");
    }
    std::memmove(packing.block.bytes.data() + to, packing.block.bytes.data() + from,
                 kAppearanceKeySize);
    // The marks travel with the bytes, so an unwritten byte stays unwritten at its new place.
    // memmove allows the two ranges to overlap.
    std::memmove(packing.written.data() + to, packing.written.data() + from, kAppearanceKeySize);
}

void remove_blank_pairs(AppearancePacking& packing) {
    std::size_t a = 0;
    while (!manifest_key_is_empty(packing, pair_part_offset(a))) {
        const bool blank = key_bytes_equal(packing, pair_part_offset(a), 6, "BLA") ||
                           key_bytes_equal(packing, pair_texture_offset(a), 6, "BLA");
        if (!blank) {
            // Only a kept pair moves the index on. After a removal the next pair has slid into
            // place a and must be tested too.
            ++a;
            continue;
        }
        if (manifest_key_is_empty(packing, pair_texture_offset(a))) {
            appearance_error("00406e00 would not terminate (blank pair without texture)");
        }
        // Moves each following pair down by one until a zero texture key has been copied, so the
        // end pair needs a zero texture as well. With A, blank, C, end, C lands in pair 1 and the
        // end in pair 2.
        for (std::size_t c = a;; ++c) {
            write_manifest_name(packing, pair_part_offset(c),
                                read_manifest_key(packing, pair_part_offset(c + 1)));
            const AppearanceKey texture = read_manifest_key(packing, pair_texture_offset(c + 1));
            write_manifest_name(packing, pair_texture_offset(c), texture);
            if (std::all_of(texture.begin(), texture.end(), [](std::uint8_t b) { return b == 0; }))
                break;
        }
    }
}

AppearanceKey manifest_shape_name(const AppearancePacking& packing) {
    return read_manifest_key(packing, kShapeMorphOffset);
}

std::string key_text(const AppearanceKey& key) {
    const auto end = std::find(key.begin(), key.end(), std::uint8_t{0});
    // At least one of the 16 bytes must be NUL, which limits the text to 15 characters.
    if (end == key.end()) appearance_error("16-byte name has no terminator");
    return std::string(key.begin(), end);
}

AppearanceKey key_of_name(std::string_view name) {
    // The limit leaves byte 15 as NUL, so key_text accepts the resulting key.
    if (name.size() > 15) appearance_error("name longer than 15 characters");
    AppearanceKey key{};
    std::copy(name.begin(), name.end(), key.begin());
    return key;
}

AppearancePartFiles part_files_of_key(const AppearanceKey& key) {
    std::string text = key_text(key);
    if (is_blank_form(key)) return no_files(std::move(text));
    AppearancePartFiles files;
    files.key = std::move(text);
    for (int v = 0; v < 2; ++v) {
        AppearanceKey variant = key;
        // The digit replaces the 15th character or extends a name of 14. In a shorter name it
        // falls behind the NUL, so both variants get the same file name.
        variant[14] = static_cast<std::uint8_t>('0' + v);
        const auto end = std::find(variant.begin(), variant.end(), std::uint8_t{0});
        files.files[static_cast<std::size_t>(v)] = std::string(variant.begin(), end) + ".SKM";
    }
    return files;
}

AppearancePartFiles texture_files_of_key(const AppearanceKey& key) {
    std::string text = key_text(key);
    // A makeup texture has files even when its form reads BLA.
    if (is_blank_form(key) && text.rfind("_MAKE", 0) != 0) return no_files(std::move(text));
    const std::string name = text + ".TDX";
    if (name.size() == 14)
        appearance_error("texture name of 10 characters (00403a20 overwrites its terminator)");
    AppearancePartFiles files;
    files.key = std::move(text);
    files.files = {name, name};
    if (name.size() > 14) {
        // Byte 14 is counted in the full name: a 15-character key has its last character replaced.
        // Keys under 10 characters are left alone and name the same file twice.
        files.files[0][14] = '0';
        files.files[1][14] = '1';
    }
    return files;
}

AppearancePartFiles part_files_of_name(std::string_view name) {
    return part_files_of_key(key_of_name(name));
}

AppearancePartFiles texture_files_of_name(std::string_view name) {
    return texture_files_of_key(key_of_name(name));
}

std::optional<std::uint64_t> skm_member_variant(std::string_view part_name,
                                                std::string_view member) {
    const auto dot = member.rfind('.');
    // The name must end in exactly ".SKM" in upper case; other members are no match, whatever the
    // part name's length.
    if (dot == std::string_view::npos || member.size() < 4 || dot != member.size() - 4 ||
        member.substr(dot) != ".SKM") {
        return std::nullopt;
    }
    if (part_name.size() > 15) appearance_error("name longer than 15 characters");
    const std::string_view base = member_base(member);
    if (!equal_but_variant(part_name, base)) return std::nullopt;
    // Only a '1' at byte 14 means variant 1; a base of 14 characters or fewer counts as variant 0.
    return (base.size() > 14 && base[14] == '1') ? 1u : 0u;
}

std::optional<std::uint64_t> tdx_member_variant(std::string_view texture_name,
                                                std::string_view member) {
    if (texture_name.size() > 15) appearance_error("name longer than 15 characters");
    if (!equal_but_variant(texture_name, member_base(member))) return std::nullopt;
    // From here the length is that of the whole member name with its extension, and names that did
    // not match have already left. A '0' at byte 14 means variant 0 and other characters there
    // mean 1.
    if (member.size() < 14) appearance_error("00403d20 reads byte 14 past a short member name");
    if (member.size() == 14) return 1u;
    return member[14] == '0' ? 0u : 1u;
}

bool is_strap_part_name(std::string_view name) {
    // Needs six characters, since the first one is skipped and can be anything.
    return name.size() > 5 && name.substr(1, 5) == "STRA_";
}

bool is_mouth_part_name(std::string_view name) {
    return name.size() > 5 && name.substr(1, 5) == "MOUT_";
}

std::optional<std::uint8_t> skeleton_code(std::string_view name) {
    // These codes are one higher than those of manifest_sex, where male is 1 and female 0.
    if (name == "MALE.SKEL") return 2;
    if (name == "FEMALE.SKEL") return 1;
    return std::nullopt;
}

}  // namespace tovik
