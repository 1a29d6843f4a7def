#pragma once
// The agent create screen's editing state: four edited looks at once (the
// male and the female look and two alternates the randomizer rotates through),
// eleven categories from "gender" to "beard" per sex, bone preset and
// face-shape steps besides part and texture steps, and a whole-look
// randomizer on a 64-bit linear congruential generator. The operations that
// read the part cache are AgentPartCache members declared here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent_modify_edit.h"
#include "agent_part_cache.h"
#include "appearance_block.h"

namespace tovik {

inline constexpr std::uint32_t kCountCreateChoices = 0x28f220;
inline constexpr std::uint32_t kBuildCreateEdit = 0x28f760;
inline constexpr std::uint32_t kRandomizeEdited = 0x28cde0;
inline constexpr std::uint32_t kSelectCreateCategory = 0x28d610;
inline constexpr std::uint32_t kStepCreateChoice = 0x28c390;
inline constexpr std::uint32_t kCountShapeMorphs = 0x38de20;
inline constexpr std::uint32_t kStepShapeMorph = 0x38df00;

inline constexpr int kCreateCategoryCount = 11;
inline constexpr int kCreateEntryCount = 24;
inline constexpr std::uint64_t kCreateRandomMultiplier = 6364136223846793005ULL;

using CreateCategoryTable = std::array<CategoryEntry, kCreateEntryCount>;

// One edited look.
struct EditedAppearance {
    AppearanceBlock block;
    std::uint64_t pair_count = 0;
    std::int32_t sex = 0;
    char tone = 0;
    std::int8_t bone_preset = 0;   // index in the cache's bone presets
    std::uint8_t shape_morph = 0;  // index in the sex's morph list
    std::uint8_t shape_not_base = 0;
    AppearancePairOrder pair_order;
};

struct AgentCreateEdit {
    // 0: the male look (first stored block), 1: the female look (second),
    // 2 and 3: the randomizer's alternates.
    std::array<EditedAppearance, 4> records;
    std::int32_t current_record = 0;
    CameraPresets camera_presets;
    std::uint32_t category_changed = 0;
    std::int32_t choices = 0;
    std::int32_t position = 0;
    std::int32_t gender = 0;
    std::int32_t sex = 0;
    char tone = 0;
    std::int32_t part_index = 0;
    std::int32_t texture_index = 0;
    std::int32_t shape_morph = 0;
    std::int8_t head_pair = 0;
    std::int8_t pair = 0;
    std::uint8_t kind = 0;
    std::int8_t category = kCreateCategoryCount;  // 11: none
    std::uint8_t previous_category = 0;
    // Entries 0..10 are sex 0's categories, 11..21 sex 1's, 22..23 spare.
    CreateCategoryTable categories{};
    std::string value_label;
    std::uint8_t value_shown = 0;
    std::int32_t slider_percent = 0;
    std::int32_t change_counter = 0;
    std::uint64_t random_state = 0;
    std::uint32_t random_seed = 0;

    EditedAppearance& current() { return records.at(static_cast<std::size_t>(current_record)); }
    void refresh_value_label();
};

// The category names the screen's widgets carry, in category order.
const std::array<std::string_view, kCreateCategoryCount>& create_category_names();

// The GUI runtime's 96-byte table as a new screen starts it: each sex row's
// kinds, every pair -1 and every position 0.
void init_create_category_template(CreateCategoryTable& table);

void build_agent_create_edit(AgentCreateEdit& edit, const AgentPartCache& cache,
                             const AppearanceBlock& first, const AppearanceBlock& second,
                             const CreateCategoryTable& table);

// Entry sex x 11 + category; an index outside the 24 entries fails under the
// caller's routine address.
CategoryEntry& create_category_entry(AgentCreateEdit& edit, int sex, int category,
                                     std::uint32_t routine);

// The current record's sex and tone, written to the state and the record.
void refresh_create_sex_tone(AgentCreateEdit& edit);

}  // namespace tovik
