/*
 * Holds the editing state of the agent creation screen and applies the player's choices to it.
 * Records 0 and 1 are the two looks that the gender choice switches between, and records 2 and 3
 * are the ready-made random alternates for stepping back and forward. A category's kind selects
 * the matching branch when choices are counted, stepped or randomised, so those three switches
 * must agree. Building comes first, then selecting a category, which sets the pair, kind and
 * choice count that stepping relies on. Sex and tone in the edit are copies read from the current
 * record's block and are refreshed whenever that block or the current record may have changed.
 */
#include "agent_create_edit.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "appearance_keys.h"
#include "appearance_pairs.h"
#include "choice_stepping.h"

namespace tovik {
namespace {

// The array order is the category number used throughout, and randomize_edited_appearance relies
// on gender and randomize being entries 0 and 1.
struct CreateCategory {
    std::string_view name;
    std::string_view pattern;  // bytes 1-4 of a pair's texture key
    std::uint8_t kind;
};

constexpr std::array<CreateCategory, kCreateCategoryCount> kCreateCategories = {{
    {"gender", "NECK", 4},
    {"randomize", "NECK", 3},
    {"bodyshape", "NECK", 5},
    {"skintone", "NECK", 1},
    {"face", "HEAD", 8},
    {"faceshape", "HEAD", 6},
    {"hairstyle", "HAIR", 7},
    {"haircolor", "HAIR", 1},
    {"eyecolor", "EYE-", 1},
    {"makeup", "MAKE", 2},
    {"beard", "BEAR", 2},
}};

constexpr std::string_view kShapePrefix = "SHAPE_";

// Accepts the two editable looks and the two alternates; anything else throws before the array is
// touched.
EditedAppearance& record_at(AgentCreateEdit& edit, int index) {
    if (index < 0 || index > 3)
        throw std::invalid_argument("Edited appearance " + std::to_string(index) +
                                    " is outside 0..3.");
    return edit.records[static_cast<std::size_t>(index)];
}

// The first pair below `limit` (inclusive when `with_terminator`) whose key
// at `key_offset` (0 part, 16 texture) reads `pattern` in bytes 1-4.
int first_pair_with(const EditedAppearance& look, std::string_view pattern, std::size_t key_offset,
                    bool with_terminator) {
    // With the terminator, a look of 10 pairs is searched from 0 to 10; without it, from 0 to 9.
    const std::uint64_t end = look.pair_count + (with_terminator ? 1 : 0);
    for (std::uint64_t j = 0; j < end; ++j) {
        // Clamping keeps the pair number at or below kAppearancePairCount even if pair_count is
        // larger. The caller gets -1 when nothing matches.
        const int pair = static_cast<int>(std::min<std::uint64_t>(j, kAppearancePairCount));
        const AppearanceKey key = block_key(look.block, pair_part_offset(pair) + key_offset);
        if (std::memcmp(key.data() + 1, pattern.data(), 4) == 0) return pair;
    }
    return -1;
}

// Matches on the part key. If the look has no head pair, the earlier head_pair is kept.
void find_head_pair(AgentCreateEdit& edit) {
    const int head = first_pair_with(edit.current(), "HEAD", 0, false);
    if (head >= 0) edit.head_pair = static_cast<std::int8_t>(head);
}

// Writes the name and one zero byte, so bytes of a longer earlier name may remain behind the
// terminator. The sex must have been read from the block beforehand.
void set_skeleton_name(EditedAppearance& look) {
    const std::string_view name = look.sex != 0 ? "MALE.SKEL" : "FEMALE.SKEL";
    std::memcpy(look.block.bytes.data() + kSkeletonNameOffset, name.data(), name.size());
    look.block.bytes[kSkeletonNameOffset + name.size()] = 0;
}

// The part and texture list indexes of the current pair's keys (0 if absent).
void take_pair_indexes(AgentCreateEdit& edit, const AgentPartCache& cache, std::uint32_t routine) {
    // Works from edit.pair, so callers set or correct the pair before calling this.
    const AppearanceBlock& block = edit.current().block;
    edit.part_index = exact_key_index(cache.part_keys, row_part_key(block, edit.pair, routine));
    edit.texture_index =
        exact_key_index(cache.texture_keys, row_texture_key(block, edit.pair, routine));
}

// Names are packed 16 bytes apart, so entry 3 starts at byte 48. There is no range test here;
// callers keep the index inside the list.
const std::uint8_t* morph_entry(const AgentPartCache& cache, int sex, std::size_t index) {
    return cache.shape_morph_lists[static_cast<std::size_t>(sex)].data() + 16 * index;
}

bool is_shape_name(const std::uint8_t* entry) {
    return std::memcmp(entry, kShapePrefix.data(), kShapePrefix.size()) == 0;
}

// Has to run before the sex is used to index the morph arrays, which are addressed directly
// afterwards.
void check_morph_sex(int sex, std::uint32_t routine) {
    if (sex != 0 && sex != 1)
        raise_appearance_error(routine, "sex " + std::to_string(sex) + " indexes past D_005712f8");
}

// Entries of the sex's list that its count covers and its bytes hold.
std::size_t morph_entries(const AgentPartCache& cache, int sex) {
    // The stored count and the byte list can disagree, so the smaller one wins: a count of 5 with
    // 64 bytes gives 4 entries.
    const auto s = static_cast<std::size_t>(sex);
    return std::min<std::size_t>(cache.shape_morph_counts[s],
                                 cache.shape_morph_lists[s].size() / 16);
}

}  // namespace

const std::array<std::string_view, kCreateCategoryCount>& create_category_names() {
    static const auto names = category_names_of(kCreateCategories);
    return names;
}

// Both sexes get the same kinds and start with no pair; build_agent_create_edit fills in the pairs
// it finds. The entries of sex 1 follow those of sex 0, starting at index kCreateCategoryCount.
void init_create_category_template(CreateCategoryTable& table) {
    table = CreateCategoryTable{};
    for (std::size_t sex = 0; sex < 2; ++sex) {
        for (std::size_t c = 0; c < kCreateCategories.size(); ++c)
            table[sex * kCreateCategoryCount + c] = {kCreateCategories[c].kind, -1, 0};
    }
}

// Returns a reference into the edit, so writes to it stick. The range test covers the combined
// index, so callers keep the category itself below kCreateCategoryCount.
CategoryEntry& create_category_entry(AgentCreateEdit& edit, int sex, int category,
                                     std::uint32_t routine) {
    const long index = static_cast<long>(sex) * kCreateCategoryCount + category;
    if (index < 0 || index >= kCreateEntryCount)
        raise_appearance_error(routine, "D_0048b500 entry " + std::to_string(index) + " (sex " +
                                            std::to_string(sex) + ")");
    return edit.categories[static_cast<std::size_t>(index)];
}

// The block decides; the values in the record and in the edit are copies that go stale when the
// block changes or another record becomes current.
void refresh_create_sex_tone(AgentCreateEdit& edit) {
    EditedAppearance& look = edit.current();
    look.sex = edit.sex = appearance_sex(look.block);
    look.tone = edit.tone = appearance_tone(look.block);
}

void AgentCreateEdit::refresh_value_label() {
    show_choice_value(value_label, slider_percent, choices, position);
}

// Fills the edit from two source looks and a category table. The edit is cleared first, so the
// sources and the table must not be parts of that same edit.
void build_agent_create_edit(AgentCreateEdit& edit, const AgentPartCache& cache,
                             const AppearanceBlock& first, const AppearanceBlock& second,
                             const CreateCategoryTable& table) {
    edit = AgentCreateEdit{};
    edit.categories = table;
    const std::array<const AppearanceBlock*, 4> sources = {&first, &second, &first, &second};
    for (std::size_t r = 0; r < sources.size(); ++r) {
        EditedAppearance& look = edit.records[r];
        look.block = *sources[r];
        // Blank pairs are added before sorting so that they take part in the order, and the count
        // is then taken again from the sorted result.
        look.pair_count = add_blank_pairs(
            cache, look.block, static_cast<std::uint64_t>(appearance_pair_count(look.block)));
        look.pair_order = sort_appearance_pairs(cache, look.block);
        look.pair_count = look.pair_order.count;
        look.sex = appearance_sex(look.block);
        look.tone = appearance_tone(look.block);
        set_skeleton_name(look);
        // The block begins with the name of its bone preset. The first preset with an equal name
        // wins; without a match the record keeps its default bone_preset and its bytes.
        for (std::size_t i = 0; i < cache.bone_preset_keys.size(); ++i) {
            if (compare_bounded_names(look.block.bytes.data(), look.block.bytes.size(),
                                      cache.bone_preset_keys[i].data(), kAppearanceKeySize) == 0) {
                std::memcpy(look.block.bytes.data(), cache.bone_preset_keys[i].data(), 15);
                look.bone_preset = static_cast<std::int8_t>(i);
                break;
            }
        }
    }
    edit.current_record = 0;
    edit.sex = edit.records[0].sex;
    edit.tone = edit.records[0].tone;
    for (int sex = 0; sex < 2; ++sex) {
        // The entries of sex 0 are looked up in record 1 and those of sex 1 in record 0, so the
        // caller passes the look of sex 1 as first and the one of sex 0 as second.
        const EditedAppearance& look = edit.records[sex == 0 ? 1 : 0];
        for (int c = 0; c < kCreateCategoryCount; ++c) {
            CategoryEntry& entry = create_category_entry(edit, sex, c, kBuildCreateEdit);
            const int pair = first_pair_with(
                look, kCreateCategories[static_cast<std::size_t>(c)].pattern, 16, true);
            // A category without a matching pair keeps the pair number given by the table.
            if (pair >= 0) entry.pair = static_cast<std::int8_t>(pair);
        }
    }
    for (std::size_t i = 0; i < 2 * kCreateCategoryCount; ++i) edit.categories[i].position = 0;
    find_head_pair(edit);
    const CategoryEntry& entry =
        create_category_entry(edit, edit.sex, edit.category, kBuildCreateEdit);
    edit.pair = entry.pair;
    edit.kind = entry.kind;
    // Pair and kind must be set first: the indexes are looked up from edit.pair.
    take_pair_indexes(edit, cache, kBuildCreateEdit);
    cache.count_create_choices(edit);
    cache.camera_presets(edit.camera_presets);
    edit.category_changed = 0;
}

void AgentPartCache::count_create_choices(AgentCreateEdit& edit) const {
    // Past the last category there is nothing to count; the position is cleared and choices keeps
    // its earlier value.
    if (edit.category > 10) {
        edit.position = 0;
        return;
    }
    refresh_create_sex_tone(edit);
    CategoryEntry& entry =
        create_category_entry(edit, edit.sex, edit.category, kCountCreateChoices);
    const AppearanceBlock& block = edit.current().block;
    const AppearanceKey part = row_part_key(block, entry.pair, kCountCreateChoices);
    const AppearanceKey texture = row_texture_key(block, entry.pair, kCountCreateChoices);
    // Stays -1 unless a counting call finds where the current key stands in its list.
    int q = -1;
    int count = 0;
    switch (entry.kind) {
        case 0:
            count = count_parts(part, q, edit.sex, false);
            break;
        case 1: {
            AppearanceKey key = texture;
            // Puts bytes 6 to 8 of the part key into the texture key, so the count covers textures
            // for the part being worn, even if the texture key named another form.
            std::memcpy(key.data() + 6, part.data() + 6, 3);
            count = count_textures(key, q, edit.sex, edit.tone, kCountSameForm);
            break;
        }
        case 2:
            count = count_textures(texture, q, edit.sex, edit.tone, 0);
            break;
        case 3:
            count = 100;
            break;
        case 4:
            count = 2;
            break;
        case 5:
            count = static_cast<int>(bone_preset_keys.size());
            break;
        case 6:
            count = count_shape_morphs(edit.sex);
            break;
        case 7:
            count = count_parts(part, q, edit.sex, true);
            break;
        case 8:
            count = count_textures(texture, q, edit.sex, edit.tone, kCountFitTone);
            break;
        default:
            break;
    }
    edit.choices = count;
    // Kinds 3 to 6 leave q at -1, so their position is the one step_create_choice last stored, or
    // 0 after building.
    if (q != -1) entry.position = static_cast<std::uint16_t>(q);
    edit.position = entry.position;
}

void AgentPartCache::select_create_category(AgentCreateEdit& edit, std::string_view name) const {
    const auto& names = create_category_names();
    // A false result ends the call with pair, kind, choices and label untouched.
    if (!enter_category(names.data(), names.size(), name, edit.category, edit.previous_category,
                        edit.category_changed))
        return;
    const std::int8_t i = edit.category;
    // The index one past the last category means that none is selected. The value display is
    // emptied, while pair and kind keep what the previous category set.
    if (i == kCreateCategoryCount) {
        edit.choices = 0;
        edit.value_shown = 0;
        edit.value_label.clear();
        return;
    }
    const CategoryEntry& entry = create_category_entry(edit, edit.sex, i, kSelectCreateCategory);
    edit.pair = entry.pair;
    edit.kind = entry.kind;
    take_pair_indexes(edit, *this, kSelectCreateCategory);
    // Needs the category entered above and must precede the label, which is made from the choices
    // and position it sets.
    count_create_choices(edit);
    edit.value_shown = 1;
    edit.refresh_value_label();
}

// Moves the selected category by one choice and stores the new position for the current sex. It
// depends on the kind, pair and choice count left by selecting a category. If both directions are
// given, back wins.
void AgentPartCache::step_create_choice(AgentCreateEdit& edit, bool back, bool forward) const {
    refresh_create_sex_tone(edit);
    if ((!back && !forward) || edit.category > 10 || edit.choices <= 0) return;
    const int step = back ? -1 : 1;
    EditedAppearance& look = edit.current();
    const int p = edit.pair;
    AppearanceKey part = row_part_key(look.block, p, kStepCreateChoice);
    const AppearanceKey texture = row_texture_key(look.block, p, kStepCreateChoice);
    switch (edit.kind) {
        case 0:
        case 7:
            step_part_choice(*this, edit.kind == 7, step, part, p, edit.sex, edit.tone, look.block,
                             look.pair_count, edit.part_index, edit.texture_index);
            break;
        case 1:
        case 2: {
            part = texture_step_part(part, p, look.pair_count);
            const int r = step_texture_by_form(*this, step, part, texture, edit.texture_index, p,
                                               edit.sex, look.block, look.pair_count);
            // -1 reports that no other texture was found, so the last valid index is kept for the
            // next step.
            if (r != -1) edit.texture_index = r;
            break;
        }
        case 3: {
            const int current = edit.current_record;
            const int alternate = step > 0 ? 3 : 2;
            const int kept = step > 0 ? 2 : 3;
            // The current look is saved before it is overwritten. With A current and C in record
            // 3, a forward step puts A in record 2, makes C current and rolls a new record 3 from
            // it, so one step back returns to A.
            edit.records[static_cast<std::size_t>(kept)] = look;
            load_edited_appearance(edit, current, alternate);
            randomize_edited_appearance(edit, alternate, step, edit.random_seed);
            // Randomising wrote the alternate's tone into edit.tone; this brings back the current
            // record's.
            refresh_create_sex_tone(edit);
            break;
        }
        case 4: {
            edit.gender ^= 1;
            edit.current_record = edit.gender;
            // The reference look still names the record of the other gender, so the rest of this
            // case works through a fresh one.
            EditedAppearance& other = edit.current();
            // The two looks can hold different numbers of pairs. A pair number that does not exist
            // in the new look falls back to 0 before its keys are read.
            if (edit.pair >= 0 && static_cast<std::uint64_t>(edit.pair) >= other.pair_count)
                edit.pair = 0;
            find_head_pair(edit);
            // A negative index makes it find the preset by the name in the new look's block.
            select_bone_preset(other, -1);
            take_pair_indexes(edit, *this, kStepCreateChoice);
            refresh_create_sex_tone(edit);
            break;
        }
        case 5: {
            const int size = static_cast<int>(bone_preset_keys.size());
            // Wraps at both ends: with 5 presets, stepping back from 0 gives 4 and forward from 4
            // gives 0.
            int i = look.bone_preset + step;
            if (i < 0) i = size - 1;
            select_bone_preset(look, i < size ? i : 0);
            break;
        }
        case 6:
            edit.shape_morph = step_shape_morph(look, step, edit.shape_morph, edit.sex);
            break;
        case 8: {
            const int r = step_texture_for_form(*this, step, part, texture, edit.texture_index, p,
                                                edit.sex, edit.tone, look.block);
            if (r != -1) edit.texture_index = r;
            break;
        }
        default:
            break;
    }
    const int position =
        move_choice_position(edit.position, edit.change_counter, step, edit.choices);
    // edit.sex is read after the switch, so a change of gender stores the position under the new
    // sex.
    create_category_entry(edit, edit.sex, edit.category, kStepCreateChoice).position =
        static_cast<std::uint16_t>(position);
    edit.refresh_value_label();
    refresh_create_sex_tone(edit);
}

void AgentPartCache::randomize_edited_appearance(AgentCreateEdit& edit, int target, int direction,
                                                 std::uint32_t seed) const {
    if (target < 0 || target > 3)
        raise_appearance_error(kRandomizeEdited, "model " + std::to_string(target));
    // The state restarts from the seed, so the same seed, direction and starting edit give the
    // same result.
    edit.random_state = seed;
    // The target first becomes a copy of the current look, and the random steps then move away
    // from that.
    load_edited_appearance(edit, target, edit.current_record);
    EditedAppearance& look = edit.records[static_cast<std::size_t>(target)];
    const int sex = look.sex;
    // Starts at 2 to pass over gender and randomize. Makeup and beard, of kind 2, reach the
    // default branch and keep the current look's choice.
    for (int c = 2; c < kCreateCategoryCount; ++c) {
        // Advances once per category, even where the number goes unused, so a category's draw
        // depends on its place in the table and not on the kinds before it.
        edit.random_state = edit.random_state * kCreateRandomMultiplier + 1;
        const CategoryEntry entry = create_category_entry(edit, sex, c, kRandomizeEdited);
        const int p = entry.pair;
        look.tone = edit.tone = appearance_tone(look.block);
        // Bits 32 and 33 give 0 to 3, so a category moves 1 to 4 steps; bits reading 2 mean 3
        // steps.
        const int n = static_cast<int>((edit.random_state >> 32) & 3) + 1;
        // The keys are read again at each call because every step may rewrite them in the block.
        const auto part_at = [&] { return row_part_key(look.block, p, kRandomizeEdited); };
        const auto texture_at = [&] { return row_texture_key(look.block, p, kRandomizeEdited); };
        switch (entry.kind) {
            case 0:
            case 7: {
                const AppearanceKey& mask = appearance_key_mask(KEY_ALL_BUT_VARIANT);
                const AppearanceKey first = part_at();
                int start = -1;
                // Finds the first listed part that equals the worn one under the mask. start stays
                // -1 if there is none.
                for (std::size_t i = 0; i < part_keys.size() && start < 0; ++i) {
                    if (keys_equal_under(part_keys[i], first, mask)) start = static_cast<int>(i);
                }
                for (int k = 0; k < n; ++k) {
                    const int r = entry.kind == 0
                                      ? step_part(direction, part_at(), start, p, sex, edit.tone,
                                                  look.block, look.pair_count)
                                      : step_part_keeping_look(*this, direction, part_at(), start,
                                                               p, sex, edit.tone, look.block);
                    // Each step continues from the last success; a step that finds nothing leaves
                    // the starting point alone.
                    if (r != -1) start = r;
                }
                break;
            }
            case 1: {
                int start = exact_key_index(texture_keys, texture_at());
                for (int k = 0; k < n; ++k) {
                    const AppearanceKey part = texture_step_part(part_at(), p, look.pair_count);
                    const int r = step_texture_by_form(*this, direction, part, texture_at(), start,
                                                       p, sex, look.block, look.pair_count);
                    if (r != -1) start = r;
                }
                break;
            }
            case 5: {
                const int size = static_cast<int>(bone_preset_keys.size());
                int g = look.bone_preset + direction * n;
                if (g < 0) g = size - g;
                if (g >= size) g -= size;
                if (g >= size) g = 0;
                select_bone_preset(look, g);
                break;
            }
            case 6:
                // Every pass feeds the returned index into the next, so n steps land n shape
                // entries further on, passing over other names and wrapping at the end.
                for (int k = 0; k < n; ++k)
                    edit.shape_morph = step_shape_morph(look, direction, edit.shape_morph, sex);
                break;
            case 8: {
                int start = exact_key_index(texture_keys, texture_at());
                for (int k = 0; k < n; ++k) {
                    const int r = step_texture_for_form(*this, direction, part_at(), texture_at(),
                                                        start, p, sex, edit.tone, look.block);
                    if (r != -1) start = r;
                }
                break;
            }
            default:
                break;
        }
    }
}

char AgentPartCache::reroll_create_alternates(AgentCreateEdit& edit, int direction, bool swap,
                                              std::uint32_t seed) const {
    refresh_create_sex_tone(edit);
    // A swap does what a step of kind 3 does: keep the current look on one side, take the
    // alternate from the other and roll a replacement. A direction other than 1 counts as
    // backward.
    if (swap) {
        const int kept = direction == 1 ? 2 : 3;
        const int alternate = direction == 1 ? 3 : 2;
        edit.records[static_cast<std::size_t>(kept)] = edit.current();
        load_edited_appearance(edit, edit.current_record, alternate);
        randomize_edited_appearance(edit, alternate, direction, seed);
    } else {
        randomize_edited_appearance(edit, 2, -1, seed);
        // The seed is raised by one so that the two alternates draw from different sequences.
        randomize_edited_appearance(edit, 3, 1, seed + 1);
    }
    // Needed before the return, because edit.tone holds the tone of the record randomised last.
    refresh_create_sex_tone(edit);
    return edit.tone;
}

// Copies a whole record but leaves the target its own pair order and skeleton name. Both are set
// aside before the assignment, which would overwrite them.
void AgentPartCache::load_edited_appearance(AgentCreateEdit& edit, int target, int source) const {
    EditedAppearance& to = record_at(edit, target);
    const EditedAppearance& from = record_at(edit, source);
    if (&to == &from) {
        // With source and target the same there is nothing to copy, and only the preset name is
        // written into the block again.
        select_bone_preset(to, to.bone_preset);
        return;
    }
    AppearancePairOrder order = std::move(to.pair_order);
    AppearanceKey skeleton = block_key(to.block, kSkeletonNameOffset);
    to = from;
    to.pair_order = std::move(order);
    std::memcpy(to.block.bytes.data() + kSkeletonNameOffset, skeleton.data(), skeleton.size());
    select_bone_preset(to, to.bone_preset);
}

// Writes a preset's name into the block and notes its number. A negative index asks for the preset
// whose name the block already holds. When it answers false, the look has not been changed.
bool AgentPartCache::select_bone_preset(EditedAppearance& look, int index) const {
    if (index < 0) {
        for (std::size_t i = 0; i < bone_preset_keys.size() && index < 0; ++i) {
            if (compare_bounded_names(look.block.bytes.data(), look.block.bytes.size(),
                                      bone_preset_keys[i].data(), kAppearanceKeySize) == 0)
                index = static_cast<int>(i);
        }
        if (index < 0) return false;
    } else if (static_cast<std::size_t>(index) >= bone_preset_keys.size()) {
        return false;
    }
    // Copies 15 bytes, so the byte after them in the block keeps its value.
    std::memcpy(look.block.bytes.data(), bone_preset_keys[static_cast<std::size_t>(index)].data(),
                15);
    look.bone_preset = static_cast<std::int8_t>(index);
    return true;
}

int AgentPartCache::count_shape_morphs(int sex) const {
    check_morph_sex(sex, kCountShapeMorphs);
    int count = 0;
    // Counts within the bounds shared by the stored count and the bytes, and passes over names
    // without the SHAPE_ prefix.
    for (std::size_t i = 0; i < morph_entries(*this, sex); ++i) {
        if (is_shape_name(morph_entry(*this, sex, i))) ++count;
    }
    return count;
}

int AgentPartCache::step_shape_morph(EditedAppearance& look, int step, int current, int sex) const {
    check_morph_sex(sex, kStepShapeMorph);
    // The loop below ends on a SHAPE_ name; with none in the list it would circle for good, so
    // this case is refused first.
    if (count_shape_morphs(sex) == 0)
        raise_appearance_error(kStepShapeMorph, "morph list " + std::to_string(sex) +
                                                    " has no \"SHAPE_\" entry (the original "
                                                    "loops forever)");
    const int c = static_cast<int>(shape_morph_counts[static_cast<std::size_t>(sex)]);
    const std::size_t listed = shape_morph_lists[static_cast<std::size_t>(sex)].size() / 16;
    // Wraps by the stored count, which includes entries that are not shapes: with 4 entries, 3 + 1
    // becomes 0 and 0 - 1 becomes 3.
    const auto wrap = [c](int b) {
        if (b < 0) b = c - 1;
        return b < c ? b : 0;
    };
    int r = wrap(step + current);
    while (r >= 0 && static_cast<std::size_t>(r) < listed) {
        const std::uint8_t* entry = morph_entry(*this, sex, static_cast<std::size_t>(r));
        if (is_shape_name(entry)) {
            std::memcpy(look.block.bytes.data() + kShapeMorphOffset, entry, kAppearanceKeySize);
            look.shape_morph = static_cast<std::uint8_t>(r);
            // Compares the terminating zero as well, so a longer name such as SHAPE_BASE2 does not
            // count as the base.
            look.shape_not_base = std::memcmp(entry, "SHAPE_BASE", 11) != 0;
            return r;
        }
        r = wrap(step + r);
    }
    // Reached when the stored count is larger than the byte list and the walk arrives at an index
    // the list does not hold.
    raise_appearance_error(kStepShapeMorph, "morph entry past its list");
}

}  // namespace tovik
