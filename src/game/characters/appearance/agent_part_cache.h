#pragma once
// What the agent screens and the appearance routines know about the parts a
// character can wear: the keys of every part mesh and texture on the disc,
// the bone presets, the shape morph lists by sex, the SWAPIT.TBL coupling
// rules and the MANSORT2 records. The front end builds one from its own
// archives, the play session one from the level's (agent_part_disc.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent_camera_preset.h"
#include "appearance_block.h"
#include "man_sort.h"

namespace tovik {

inline constexpr std::uint32_t kSwapRuleLoader = 0x4037F0;
inline constexpr std::uint32_t kMorphListLoader = 0x404060;
inline constexpr std::uint32_t kCameraPresetCopy = 0x2903FC;
inline constexpr std::uint32_t kRestoreKeyLists = 0x403310;

struct AgentModifyEdit;
struct AgentCreateEdit;
struct EditedAppearance;

// The camera's framing of the agent screens: the first MANSORT2 record's 48
// bytes (16 bytes, two 32-bit values, a 64-bit value, a 32-bit value, 8 bytes
// and a 32-bit value), which the camera code reads as its presets.
struct CameraPresets {
    std::array<std::uint8_t, 48> bytes{};
    friend bool operator==(const CameraPresets&, const CameraPresets&) = default;
};

// One 128-byte SWAPIT.TBL rule: eight 16-byte fields (first key and mask,
// second key and mask, keep mask at 80, take mask at 112).
struct SwapRule {
    std::array<std::uint8_t, 128> bytes{};
    friend bool operator==(const SwapRule&, const SwapRule&) = default;
};

// An archive member as the archive's index lists it.
struct AgentPartMember {
    std::string name;
    std::uint64_t size = 0;
};

struct AgentPartCache {
    std::vector<AppearanceKey> part_keys;
    std::vector<AppearanceKey> texture_keys;
    // The list sizes when the last loader finished: only keys below them
    // have an index in the compact form.
    std::uint64_t part_key_count = 0;
    std::uint64_t texture_key_count = 0;
    std::vector<SwapRule> swap_rules;
    bool swap_rules_enabled = false;
    // The lists as they were before locked keys were blanked.
    std::vector<AppearanceKey> saved_part_keys;
    bool part_keys_saved = false;
    std::vector<AppearanceKey> saved_texture_keys;
    bool texture_keys_saved = false;
    std::vector<AppearanceKey> bone_preset_keys;
    // Index 0 female, 1 male: a morph list file's bytes (16-byte entries) and
    // the number of entries before its terminator.
    std::array<std::vector<std::uint8_t>, 2> shape_morph_lists;
    std::array<std::uint64_t, 2> shape_morph_counts{};
    std::vector<ManSortRecord> man_sort_records;

    // Replaces the rules; a rule cut short fails.
    void load_swap_rules(const std::uint8_t* data, std::size_t size);
    // Parses the table only while the cache holds no records.
    void load_man_sort_records(const std::uint8_t* data, std::size_t size);
    void add_texture_keys(const std::vector<std::string>& names);
    void reset_part_keys(const std::vector<AgentPartMember>& members);
    void add_mesh_part_keys(const std::vector<std::string>& names);
    void load_bone_presets(const std::vector<AgentPartMember>& members);
    // Saves both key lists (once), then zeroes the part keys named, or the
    // texture keys named when no part key matched.
    void blank_locked_keys(const std::vector<std::string>& names);
    // Copies the saved key lists back over the live ones and drops the saved
    // copies; nothing happens while the part keys are not saved.
    void restore_key_lists();

    // Copies the first Man sort record into `out`; an empty record list fails.
    CameraPresets& camera_presets(CameraPresets& out) const;
    // The first preset of the list; an empty list fails.
    AgentCameraPreset camera_presets() const;
    // One frame of a figure camera's glide toward the preset of `pair` (the
    // signed byte at pair + 8 of the model record), or toward the first
    // preset with `use_default`: each value moves an eighth of the way, the
    // angles the short way round. When every step is below 1e-4 the camera
    // becomes the preset and the counter 0. A counter of 0 answers false and
    // changes nothing. Errors cite `routine`.
    bool approach_camera(AgentCameraPreset& camera, std::int32_t& counter,
                         std::span<const std::uint8_t> model_record, std::uint8_t pair,
                         bool use_default, std::uint32_t routine) const;

    // Texture and part propagation (agent_texture_lookup.cpp): after one
    // pair's texture or part changed, the SWAPIT rules rewrite coupled pairs;
    // a texture change also carries its tone digit to every other pair.
    void propagate_texture_change(AppearanceBlock& block, std::uint64_t pair_count,
                                  const AppearanceKey& part_key,
                                  const AppearanceKey& new_texture) const;
    void propagate_part_change(AppearanceBlock& block, std::uint64_t pair_count,
                               const AppearanceKey& old_part, const AppearanceKey& new_part,
                               int sex, char tone) const;

    // Choice stepping and counts (choice_stepping.cpp). A step returns the new
    // list index, -1 when nothing fits (the block is then unchanged).
    int step_part(int step, const AppearanceKey& search_key, int current, int pair, int sex,
                  char tone, AppearanceBlock& block, std::uint64_t pair_count) const;
    // The out position is written only when the key itself is counted.
    int count_parts(const AppearanceKey& key, int& position, int sex, bool with_look) const;
    int count_textures(const AppearanceKey& key, int& position, int sex, char tone,
                       unsigned flags) const;
    int count_part_textures(const AppearanceKey& part_key, const AppearanceKey& texture_key,
                            int& position, int sex, char tone, unsigned flags) const;

    // The modify screen's editing (agent_modify_edit.cpp).
    void count_category_choices(AgentModifyEdit& edit) const;
    void select_modify_category(AgentModifyEdit& edit, std::string_view name) const;
    void step_modify_choice(AgentModifyEdit& edit, bool back, bool forward) const;
    void settle_patch_texture(AgentModifyEdit& edit, int pair, int mode) const;

    // The create screen's editing (agent_create_edit.cpp).
    void count_create_choices(AgentCreateEdit& edit) const;
    void select_create_category(AgentCreateEdit& edit, std::string_view name) const;
    void step_create_choice(AgentCreateEdit& edit, bool back, bool forward) const;
    // Rebuilds record `target` (0..3) from the current look: each category
    // from "bodyshape" on steps 1 to 4 times in `direction`, the counts drawn
    // from the generator started at `seed`.
    void randomize_edited_appearance(AgentCreateEdit& edit, int target, int direction,
                                     std::uint32_t seed) const;
    // Prepares the alternates (with `swap`, rotates one into the current
    // look first); returns the current look's tone.
    char reroll_create_alternates(AgentCreateEdit& edit, int direction, bool swap,
                                  std::uint32_t seed) const;
    // Copies record `source` over `target`, keeping the target's pair
    // ordering and skeleton name.
    void load_edited_appearance(AgentCreateEdit& edit, int target, int source) const;
    // Writes preset `index` (or, for a negative index, the preset named by
    // header row 0) into the look; false when there is none.
    bool select_bone_preset(EditedAppearance& look, int index) const;
    // The "SHAPE_" names of the sex's morph list, and a step among them that
    // writes the name into header row 1.
    int count_shape_morphs(int sex) const;
    int step_shape_morph(EditedAppearance& look, int step, int current, int sex) const;
};

// One ".BIN" member of the morph archive: FEMALE fills the female list, any
// other name not starting with '1' or '2' the male list.
void load_morph_list(AgentPartCache& cache, std::string_view name, const std::uint8_t* data,
                     std::size_t size);

}  // namespace tovik
