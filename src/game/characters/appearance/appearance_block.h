#pragma once
// The 1088-byte appearance block every character's look is stored, sent and
// edited as, the packer that lays an appearance description into it, and the
// key operations that read and edit a packed block.
//
// A block is always handled together with its written mask: the console's
// loader wrote only some of the block's bytes and read the rest from whatever
// its memory held, so every read here checks the mask and reports such a byte
// instead of reading a zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

inline constexpr std::size_t kAppearanceBlockSize = 0x440;
inline constexpr std::size_t kAppearanceKeySize = 16;
inline constexpr std::size_t kAppearancePairCount = 32;
// Offsets of the fixed keys.
inline constexpr std::size_t kBonePresetOffset = 0;
inline constexpr std::size_t kShapeMorphOffset = 16;
inline constexpr std::size_t kHardMeshOffset = 32;
inline constexpr std::size_t kSkeletonNameOffset = 48;

// Block offsets of pair i's keys (i may run past the table; reads there fail).
constexpr std::size_t pair_part_offset(std::size_t pair) {
    return 64 + 32 * pair;
}
constexpr std::size_t pair_texture_offset(std::size_t pair) {
    return 80 + 32 * pair;
}

// A 16-byte text key padded with NUL bytes.
using AppearanceKey = std::array<std::uint8_t, kAppearanceKeySize>;

struct AppearanceBlock {
    std::array<std::uint8_t, kAppearanceBlockSize> bytes{};
    friend bool operator==(const AppearanceBlock&, const AppearanceBlock&) = default;
};

// A block with the mask of the bytes its packer wrote. A packing made from a
// raw block (profile, network) has every mask byte set and both counters 0.
struct AppearancePacking {
    AppearanceBlock block;
    std::array<std::uint8_t, kAppearanceBlockSize> written{};
    std::uint64_t input_length = 0;
    std::uint64_t terminator_offset = 0;
    friend bool operator==(const AppearancePacking&, const AppearancePacking&) = default;
};

AppearancePacking packing_of_raw_block(const AppearanceBlock& block);

// The files one part or texture key stands for: variants 0 and 1, both empty
// for a blank key.
struct AppearancePartFiles {
    std::string key;
    bool blank = false;
    std::array<std::string, 2> files;
    friend bool operator==(const AppearancePartFiles&, const AppearancePartFiles&) = default;
};

// Throws std::runtime_error "Character appearance: " + message.
[[noreturn]] void appearance_error(std::string_view message);

// Lays an appearance description (lines ended by CR) into a block.
AppearancePacking pack_appearance(const std::uint8_t* data, std::size_t size);

// Checked reads: an offset at or past the block's end, or a byte the mask
// does not mark, fails.
std::uint8_t manifest_byte(const AppearancePacking& packing, std::size_t offset);
AppearanceKey read_manifest_key(const AppearancePacking& packing, std::size_t offset);
// True when the 16 bytes at offset are all zero; reads only up to the first
// non-zero byte.
bool manifest_key_is_empty(const AppearancePacking& packing, std::size_t offset);

std::uint64_t manifest_pair_count(const AppearancePacking& packing);
// 0 female, 1 male, 2 undetermined.
int manifest_sex(const AppearancePacking& packing);
char manifest_tone(const AppearancePacking& packing);
// The pair whose part key's category and slot (bytes 1..5) are `name` (five
// characters such as "HAIR_"), or the terminator pair when its texture key's
// are; -1 when neither.
int find_manifest_slot(const AppearancePacking& packing, std::string_view name);
void write_manifest_name(AppearancePacking& packing, std::size_t offset, const AppearanceKey& key);
void move_manifest_name(AppearancePacking& packing, std::size_t to, std::size_t from);
void remove_blank_pairs(AppearancePacking& packing);
AppearanceKey manifest_shape_name(const AppearancePacking& packing);

std::string key_text(const AppearanceKey& key);
// NUL-pads a name of at most 15 characters.
AppearanceKey key_of_name(std::string_view name);
AppearancePartFiles part_files_of_key(const AppearanceKey& key);
AppearancePartFiles texture_files_of_key(const AppearanceKey& key);
AppearancePartFiles part_files_of_name(std::string_view name);
AppearancePartFiles texture_files_of_name(std::string_view name);
std::optional<std::uint64_t> skm_member_variant(std::string_view part_name,
                                                std::string_view member);
std::optional<std::uint64_t> tdx_member_variant(std::string_view texture_name,
                                                std::string_view member);
bool is_strap_part_name(std::string_view name);
bool is_mouth_part_name(std::string_view name);
// 2 for "MALE.SKEL", 1 for "FEMALE.SKEL".
std::optional<std::uint8_t> skeleton_code(std::string_view name);

}  // namespace tovik
