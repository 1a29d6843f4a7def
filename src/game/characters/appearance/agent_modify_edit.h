#pragma once
// The agent modify screen's editing record and the block fix-ups around it:
// 16 categories from "hairstyle" to "hat2", each bound to one pair of the
// block, selected, counted and stepped through the part cache (the step and
// selection operations are AgentPartCache members). The screen's widgets,
// messages and sounds are the caller's.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent_part_cache.h"
#include "appearance_block.h"
#include "man_sort.h"

namespace tovik {

inline constexpr std::uint32_t kBuildModifyEdit = 0x3446d0;
inline constexpr std::uint32_t kCountCategoryChoices = 0x343940;
inline constexpr std::uint32_t kAddBlankPairs = 0x4061b0;
inline constexpr std::uint32_t kPairOrderZeroTest = 0x3905bc;
inline constexpr std::uint32_t kPairOrderCount = 0x390570;
inline constexpr std::uint32_t kSettlePatchTexture = 0x3437c0;
inline constexpr std::uint32_t kSettleHatPatchTexture = 0x343680;
inline constexpr std::uint32_t kPairIsBlank = 0x340850;

inline constexpr int kModifyCategoryCount = 16;
inline constexpr int kNoPairKind = 6;

// How a patch texture's number advances: mode 0 (PATC1, PATC2) bytes 12-13
// with a trailing '-' for one digit, mode 1 (PATC3) bytes 11-12.
enum class PatchNumbering : int { kArm = 0, kHat = 1 };

// One category of an editor as the GUI runtime keeps it between visits.
struct CategoryEntry {
    std::uint8_t kind = 0;
    std::int8_t pair = -1;
    std::uint16_t position = 0;
    friend bool operator==(const CategoryEntry&, const CategoryEntry&) = default;
};
static_assert(sizeof(CategoryEntry) == 4);

using ModifyCategoryTable = std::array<CategoryEntry, kModifyCategoryCount>;

// The pair ordering of a block: the number of pairs and the Man sort's order.
struct AppearancePairOrder {
    std::uint64_t count = 0;
    ManSortResult sort;
};

struct AgentModifyEdit {
    AppearanceBlock block;
    std::uint64_t pair_count = 0;
    std::int32_t sex = 0;
    std::int32_t choices = 0;
    std::int32_t position = 0;
    char tone = 0;
    std::int32_t part_index = 0;
    std::int32_t texture_index = 0;  // -1 while not set
    std::int8_t pair = -1;
    std::uint8_t previous_category = 0;
    std::uint8_t kind = 0;
    std::int8_t category = kModifyCategoryCount;  // 16: none
    std::uint32_t category_changed = 0;
    CameraPresets camera_presets;
    ModifyCategoryTable categories{};
    std::string value_label;
    std::uint8_t value_shown = 0;
    std::int32_t slider_percent = 0;
    std::int32_t change_counter = 0;
    std::uint8_t edited = 0;
    AppearancePairOrder pair_order;

    // The slider percent and the label "position/choices" ("0/0" for none).
    void refresh_value_label();
};

// Shared by both editors: the slider percent and the label
// "position/choices" ("0/0" for none), and a position moved one step over
// the choices, wrapping at both ends.
void show_choice_value(std::string& label, std::int32_t& slider, int choices, int position);
// The position moved one step over the choices, the change counted; returns
// the new position.
int move_choice_position(std::int32_t& position, std::int32_t& change_counter, int step,
                         int choices);
// A selection: `category` becomes the index of `name` among `names` (their
// count when absent), the previous one is kept and the changed flag set;
// false, with only the previous category written, when it was current.
bool enter_category(const std::string_view* names, std::size_t count, std::string_view name,
                    std::int8_t& category, std::uint8_t& previous, std::uint32_t& changed);
// The names of a category table (entries with a `name`).
template <typename Category, std::size_t N>
std::array<std::string_view, N> category_names_of(const std::array<Category, N>& table) {
    std::array<std::string_view, N> names;
    for (std::size_t i = 0; i < N; ++i) names[i] = table[i].name;
    return names;
}

// The category names the screen's widgets carry, in category order.
const std::array<std::string_view, kModifyCategoryCount>& modify_category_names();

// The part step of both editors: step_part, or step_part_keeping_look with
// `keep_look`; a hit moves the part index and takes the pair's new texture
// index (0 when the texture is not listed).
void step_part_choice(const AgentPartCache& cache, bool keep_look, int step,
                      const AppearanceKey& part, int pair, int sex, char tone,
                      AppearanceBlock& block, std::uint64_t pair_count, std::int32_t& part_index,
                      std::int32_t& texture_index);
// A texture step's part key: the no-makeup key for a pair at or past the pair
// count (a look kept in the terminator pair's texture).
AppearanceKey texture_step_part(const AppearanceKey& part, int pair, std::uint64_t pair_count);

// Resets the record and builds it from a stored block and the GUI runtime's
// saved category table.
void build_agent_modify_edit(AgentModifyEdit& edit, const AgentPartCache& cache,
                             const AppearanceBlock& stored, const ModifyCategoryTable& saved);

// Adds a blank pair for every blank part or texture the agent's sex may wear
// whose category and slot no pair has; returns the new pair count.
std::uint64_t add_blank_pairs(const AgentPartCache& cache, AppearanceBlock& block,
                              std::uint64_t pair_count);

// Orders the pairs by the cache's MANSORT2 records.
AppearancePairOrder sort_appearance_pairs(const AgentPartCache& cache, AppearanceBlock& block);

// The pair whose part key's bytes 1-5 are `name` ("TATT1", "VEST_"), or the
// terminator pair when its texture key's are; -1 when neither.
int find_category_pair(const AppearanceBlock& block, std::string_view name);

// The same walk over a block's raw bytes: a pair whose part key's first 8
// bytes are not all zero is taken when its bytes 1-5 read `name`; the first
// pair whose are is taken when its texture key's do, and ends the walk.
// Names compare up to five characters or a NUL in the name. A read past the
// block calls `past_block`, which throws.
int find_named_pair(const std::uint8_t* block, std::size_t size, std::string_view name,
                    void (*past_block)());
bool block_bytes_name_equal(const std::uint8_t* block, std::size_t size, std::size_t offset,
                            std::string_view name, void (*past_block)());

// True when the pair's part is a blank one (form "BLA"); pair -1 is header
// row 2.
bool pair_is_blank(const AppearanceBlock& block, int pair);

// The hard mesh key takes the look of the vest's part.
void copy_vest_look_to_hard_mesh(AppearanceBlock& block);

// Advances a patch texture's number one step.
void advance_patch_number(AppearanceKey& key, PatchNumbering numbering);

}  // namespace tovik
