/*
 * Edits one stored appearance: copies it, adds blank pairs for slots it lacks, sorts the pairs and
 * ties each category to a pair of the block. Building must come first, then selecting a category,
 * then stepping, because stepping relies on the pair, kind, indices and choice count that
 * selection leaves in the edit state. A step works on the block through the cache's key lists and
 * then moves the displayed position by its own wrapping count. The last functions search and patch
 * a block directly by pair name, with bounds errors for blocks that lack a terminator.
 */
#include "agent_modify_edit.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "appearance_keys.h"
#include "appearance_pairs.h"
#include "choice_stepping.h"

namespace tovik {
namespace {

// One row of the category table. The pattern picks the pair the row edits, and the kind picks both
// the way choices are counted and the way a step searches, so the two switches on kind must stay
// in agreement.
struct ModifyCategory {
    std::string_view name;
    std::array<std::string_view, 2> pattern;  // bytes 1-5 of a pair's key, by sex
    std::uint8_t kind;
};

// Row order is a contract: the row number indexes the saved category table and the name list. Rows
// may share a pair: hairstyle and haircolor both find HAIR_, one stepping parts and the other
// textures. For sex 0, beard searches MAKE_ just as makeup does; for sex 1 it searches BEAR_.
constexpr std::array<ModifyCategory, kModifyCategoryCount> kCategories = {{
    {"hairstyle", {"HAIR_", "HAIR_"}, 4},
    {"haircolor", {"HAIR_", "HAIR_"}, 1},
    {"hat", {"HAT-_", "HAT-_"}, 3},
    {"eyewear", {"GLAS_", "GLAS_"}, 3},
    {"beard", {"MAKE_", "BEAR_"}, 2},
    {"makeup", {"MAKE_", "MAKE_"}, 2},
    {"shirt", {"SHIR_", "SHIR_"}, 3},
    {"vest", {"VEST_", "VEST_"}, 3},
    {"pants", {"LEGS_", "LEGS_"}, 3},
    {"boots", {"BOOT_", "BOOT_"}, 3},
    {"leftarm", {"TATT1", "TATT1"}, 1},
    {"rightarm", {"TATT2", "TATT2"}, 1},
    {"back", {"TATT3", "TATT3"}, 1},
    {"leftarm2", {"PATC1", "PATC1"}, 1},
    {"rightarm2", {"PATC2", "PATC2"}, 1},
    {"hat2", {"PATC3", "PATC3"}, 1},
}};

// Tests only the first half of a 16-byte key. find_named_pair ends its walk on this result, so a
// key with data only in its second half would be mistaken for the terminator.
bool low_eight_zero(const std::uint8_t* key) {
    return std::all_of(key, key + 8, [](std::uint8_t b) { return b == 0; });
}

// Inserts (part, texture) at pair `count`, moving the terminator pair and the
// sentinel pair after it one pair down.
void insert_pair(AppearanceBlock& block, std::uint64_t& count, const AppearanceKey& part,
                 const AppearanceKey& texture) {
    // Two pairs move down by one, so pair count + 2 is the last one written. A count of 29 fills
    // up to pair 31, the last of the 32; a count of 30 raises before anything is changed.
    if (count + 2 >= kAppearancePairCount)
        raise_appearance_error(kAddBlankPairs, "a blank pair past the 32 pairs of the block");
    std::uint8_t* at = block.bytes.data() + pair_part_offset(static_cast<int>(count));
    // The 64 bytes move by only 32, so source and destination overlap and memcpy would not be
    // allowed here. The move must precede the two copies, which overwrite the old terminator's
    // place.
    std::memmove(at + 32, at, 64);
    std::memcpy(at, part.data(), part.size());
    std::memcpy(at + 16, texture.data(), texture.size());
    ++count;
}

}  // namespace

const std::array<std::string_view, kModifyCategoryCount>& modify_category_names() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid for callers.
    static const auto names = category_names_of(kCategories);
    return names;
}

// Positions count from 0 but the label counts from 1: position 2 of 5 choices shows "3/5". With no
// choices the label is "0/0" whatever the position.
void show_choice_value(std::string& label, std::int32_t& slider, int choices, int position) {
    slider = choice_percent(choices, position);
    label = choices == 0 ? "0/0" : std::to_string(position + 1) + "/" + std::to_string(choices);
}

// Wraps at both ends: with 4 choices, stepping back from 0 gives 3 and forward from 3 gives 0.
// With 0 or 1 choices a single step from 0 lands on 0 again, and the change counter stays put
// because it counts only real moves.
int move_choice_position(std::int32_t& position, std::int32_t& change_counter, int step,
                         int choices) {
    int moved = position + step;
    if (moved < 0) moved = std::max(choices - 1, 0);
    if (moved >= choices) moved = 0;
    if (moved != position) ++change_counter;
    position = moved;
    return moved;
}

// A name that is not found yields index count, which callers treat as "no category". The previous
// category is written before the equality test, so choosing the current category again makes both
// equal and returns false without raising the changed flag.
bool enter_category(const std::string_view* names, std::size_t count, std::string_view name,
                    std::int8_t& category, std::uint8_t& previous, std::uint32_t& changed) {
    const auto i = static_cast<std::int8_t>(std::find(names, names + count, name) - names);
    previous = static_cast<std::uint8_t>(category);
    if (i == category) return false;
    category = i;
    changed = 1;
    return true;
}

// A result of -1 leaves both indices as they were. After a successful step the texture index is
// looked up again from the block's pair, not carried over from the former part.
void step_part_choice(const AgentPartCache& cache, bool keep_look, int step,
                      const AppearanceKey& part, int pair, int sex, char tone,
                      AppearanceBlock& block, std::uint64_t pair_count, std::int32_t& part_index,
                      std::int32_t& texture_index) {
    const int found =
        keep_look ? step_part_keeping_look(cache, step, part, part_index, pair, sex, tone, block)
                  : cache.step_part(step, part, part_index, pair, sex, tone, block, pair_count);
    if (found == -1) return;
    part_index = found;
    texture_index = exact_key_index(cache.texture_keys, pair_texture_key(block, pair));
}

// A pair at or past the count has no part to step from, so the no-makeup key stands in for it. The
// sign is tested before the cast because -1 as an unsigned number would count as beyond.
AppearanceKey texture_step_part(const AppearanceKey& part, int pair, std::uint64_t pair_count) {
    const bool beyond = pair >= 0 && static_cast<std::uint64_t>(pair) >= pair_count;
    return beyond ? no_makeup_appearance_key() : part;
}

void AgentModifyEdit::refresh_value_label() {
    show_choice_value(value_label, slider_percent, choices, position);
}

// Gives the block a blank pair for each slot the cache offers and the block lacks, skipping keys
// whose first byte is the excluded sex marker. Returns the enlarged count; the block's pairs are
// not in sorted order until sort_appearance_pairs runs.
std::uint64_t add_blank_pairs(const AgentPartCache& cache, AppearanceBlock& block,
                              std::uint64_t pair_count) {
    const std::uint8_t excluded = excluded_sex_marker(appearance_sex(block), 0, kAddBlankPairs);
    const AppearanceKey& form = appearance_key_mask(KEY_FORM);
    const AppearanceKey& slot = appearance_key_mask(KEY_CATEGORY_SLOT);
    const AppearanceKey& blank = blank_none_appearance_key();
    std::uint64_t count = pair_count;
    // Captures count by reference, so pairs inserted earlier in either loop are seen too. That
    // keeps a slot with several blank keys in the cache from receiving more than one pair.
    const auto has_pair = [&](const AppearanceKey& key) {
        for (std::uint64_t j = 0; j < count; ++j) {
            if (keys_equal_under(pair_part_key(block, static_cast<int>(j)), key, slot)) return true;
        }
        return false;
    };
    for (const AppearanceKey& part : cache.part_keys) {
        if (!keys_equal_under(part, blank, form) || part[0] == excluded || has_pair(part)) continue;
        // The part key fills both halves of the new pair, texture included.
        insert_pair(block, count, part, part);
    }
    for (const AppearanceKey& texture : cache.texture_keys) {
        if (!keys_equal_under(texture, blank, form) || texture[0] == excluded || has_pair(texture))
            continue;
        // A blank texture needs a part to sit on: the first allowed part of the same slot is used,
        // whatever its form. If there is none, the texture is skipped.
        const auto part = std::find_if(
            cache.part_keys.begin(), cache.part_keys.end(), [&](const AppearanceKey& p) {
                return keys_equal_under(p, texture, slot) && p[0] != excluded;
            });
        if (part != cache.part_keys.end()) insert_pair(block, count, *part, texture);
    }
    return count;
}

// Reorders the pairs by the cache's sort records and returns the order used. Pair indices taken
// before this call may point to other pairs afterwards.
AppearancePairOrder sort_appearance_pairs(const AgentPartCache& cache, AppearanceBlock& block) {
    std::array<ManSortPair, kAppearancePairCount> pairs;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::uint8_t* part = block.bytes.data() + tovik::pair_part_offset(i);
        std::memcpy(pairs[i].data(), part, pairs[i].size());
        // An entirely zero key passes, but one that is zero only in its first eight bytes is
        // refused, since the two ways of testing for an empty pair would disagree on it.
        if (low_eight_zero(part) &&
            !std::all_of(part + 8, part + 16, [](std::uint8_t b) { return b == 0; })) {
            raise_appearance_error(kPairOrderZeroTest,
                                   "pair " + std::to_string(i) +
                                       "'s mesh key is zero in its low 8 bytes only (lq / beqz)");
        }
    }
    AppearancePairOrder order;
    order.sort = man_sort(pairs.data(), pairs.size(), cache.man_sort_records.data(),
                          cache.man_sort_records.size());
    // Keeping the count at 31 or less means that the pair numbered count, which the category
    // search in build_agent_modify_edit also reads, still lies inside the block.
    if (order.sort.count >= kAppearancePairCount)
        raise_appearance_error(kPairOrderCount,
                               "32 or more pairs: the count loop reads past the packing");
    // positions[i] names the source of place i. Reading from the array instead of the block
    // matters: with positions 2, 0, 1, place 0 is overwritten before its old pair is needed for
    // place 1. Pairs from count onward are left untouched.
    for (std::size_t i = 0; i < order.sort.count; ++i) {
        std::memcpy(block.bytes.data() + tovik::pair_part_offset(i),
                    pairs[order.sort.positions[i]].data(), pairs[i].size());
    }
    order.count = order.sort.count;
    return order;
}

// Starts an editing session with no category selected. The sex must be 0 or 1, or the build raises
// before the pattern table is indexed.
void build_agent_modify_edit(AgentModifyEdit& edit, const AgentPartCache& cache,
                             const AppearanceBlock& stored, const ModifyCategoryTable& saved) {
    // The reset comes before the copies, so stored and saved must not refer to members of edit;
    // they would be reset before being read.
    edit = AgentModifyEdit{};
    edit.block = stored;
    // Blank pairs go in before the sort, and the sort runs before the category search below,
    // because the search records pair indices that either step could shift.
    edit.pair_count = add_blank_pairs(
        cache, edit.block, static_cast<std::uint64_t>(appearance_pair_count(edit.block)));
    edit.pair_order = sort_appearance_pairs(cache, edit.block);
    edit.pair_count = edit.pair_order.count;
    cache.camera_presets(edit.camera_presets);
    edit.sex = appearance_sex(edit.block);
    edit.tone = appearance_tone(edit.block);
    // Of the saved table, only the pair of a category that finds no match below survives; kinds
    // and positions are set anew.
    edit.categories = saved;
    for (std::size_t i = 0; i < kCategories.size(); ++i)
        edit.categories[i].kind = kCategories[i].kind;
    if (edit.sex != 0 && edit.sex != 1)
        raise_appearance_error(
            kBuildModifyEdit,
            "sex " + std::to_string(edit.sex) + " indexes past the two pattern rows of D_00492900");
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        const std::string_view pattern = kCategories[i].pattern[static_cast<std::size_t>(edit.sex)];
        // The bound is inclusive so that the pair just after the counted ones is tested too: its
        // part may be empty while its texture still names a category. With 12 pairs, index 12 can
        // match, and stepping then treats it as beyond the pairs.
        for (std::uint64_t j = 0; j <= edit.pair_count; ++j) {
            const int pair = static_cast<int>(std::min<std::uint64_t>(j, kAppearancePairCount));
            const AppearanceKey part = pair_part_key(edit.block, pair);
            const AppearanceKey texture = pair_texture_key(edit.block, pair);
            if (category_slot_is(part.data(), pattern) ||
                category_slot_is(texture.data(), pattern)) {
                edit.categories[i].pair = static_cast<std::int8_t>(pair);
                break;
            }
        }
        edit.categories[i].position = 0;
    }
    edit.category = kModifyCategoryCount;
    cache.count_category_choices(edit);
}

// Recounts the selected category's choices for the look now in the block. With no category
// selected only the position is reset; a category without a pair gets zero choices.
void AgentPartCache::count_category_choices(AgentModifyEdit& edit) const {
    if (edit.category < 0) raise_appearance_error(kCountCategoryChoices, "negative category");
    if (edit.category >= kModifyCategoryCount) {
        edit.position = 0;
        return;
    }
    CategoryEntry& entry = edit.categories[static_cast<std::size_t>(edit.category)];
    if (entry.pair == -1) {
        edit.choices = 0;
        edit.position = 0;
        return;
    }
    const AppearanceKey part = pair_part_key(edit.block, entry.pair);
    const AppearanceKey texture = pair_texture_key(edit.block, entry.pair);
    if (entry.kind > 5)
        raise_appearance_error(kCountCategoryChoices,
                               "category kind " + std::to_string(entry.kind));
    // A q still at -1 after the count means the current look's place was not determined, and the
    // entry then keeps the position it had.
    int q = -1;
    int count = 0;
    switch (entry.kind) {
        case 0:
            count = count_parts(part, q, edit.sex, false);
            break;
        case 1:
            // A blank part has no colours to offer, so the count stays 0 and the position is
            // forced to 0.
            if (key_form_is(part, "BLA")) {
                q = 0;
            } else {
                // The three bytes at 6 to 8 come from the part, so the same-form count follows the
                // part being worn even when the texture key carries other letters there.
                AppearanceKey key = texture;
                std::memcpy(key.data() + 6, part.data() + 6, 3);
                count = count_textures(key, q, edit.sex, edit.tone, kCountSameForm);
            }
            break;
        case 2:
            count = count_textures(texture, q, edit.sex, edit.tone, 0);
            break;
        case 3:
            count = count_part_textures(part, texture, q, edit.sex, edit.tone,
                                        kCountFitTone | kCountSameForm);
            break;
        case 4:
            count = count_parts(part, q, edit.sex, true);
            break;
        default:
            count = count_textures(texture, q, edit.sex, edit.tone, kCountFitTone);
            break;
    }
    edit.choices = count;
    if (q != -1) entry.position = static_cast<std::uint16_t>(q);
    edit.position = entry.position;
}

// Choosing the current category again returns at once, without a recount. An unknown name selects
// no category and clears the label.
void AgentPartCache::select_modify_category(AgentModifyEdit& edit, std::string_view name) const {
    const auto& names = modify_category_names();
    if (!enter_category(names.data(), names.size(), name, edit.category, edit.previous_category,
                        edit.category_changed))
        return;
    const std::int8_t i = edit.category;
    if (i == kModifyCategoryCount) {
        edit.choices = 0;
        edit.position = 0;
        edit.value_shown = 0;
        edit.value_label.clear();
        return;
    }
    CategoryEntry& entry = edit.categories[static_cast<std::size_t>(i)];
    edit.pair = entry.pair;
    if (entry.pair == -1) {
        // Nothing to step: the console kept the choices of the category
        // selected before, so a step moved this category's position over a
        // count that was not its own.
        edit.choices = 0;
        edit.position = 0;
        edit.value_shown = 0;
        edit.kind = kNoPairKind;
        return;
    }
    edit.kind = entry.kind;
    // Both indices are read from the block on each selection, since they are where
    // step_modify_choice starts its searches and another category may have changed the shared
    // pair.
    edit.part_index = exact_key_index(part_keys, pair_part_key(edit.block, entry.pair));
    edit.texture_index = exact_key_index(texture_keys, pair_texture_key(edit.block, entry.pair));
    count_category_choices(edit);
    // Must follow the count, which may rewrite entry.position. The remainder brings a kept
    // position into range, as 7 becomes 2 with 5 choices, and the test avoids dividing by zero.
    edit.position = edit.choices > 0 ? entry.position % edit.choices : 0;
    entry.position = static_cast<std::uint16_t>(edit.position);
    edit.value_shown = 1;
    edit.refresh_value_label();
}

// Moves the selected category by one choice; back wins if both flags are set. Without a flag, a
// category or a choice nothing changes, not even the edited mark.
void AgentPartCache::step_modify_choice(AgentModifyEdit& edit, bool back, bool forward) const {
    if ((!back && !forward) || edit.category < 0 || edit.category >= kModifyCategoryCount ||
        edit.choices < 1)
        return;
    const int step = back ? -1 : 1;
    edit.edited = 1;
    const int p = edit.pair;
    AppearanceKey part = pair_part_key(edit.block, p);
    const AppearanceKey texture = pair_texture_key(edit.block, p);
    const auto beyond_pairs = static_cast<std::uint64_t>(p) >= edit.pair_count;
    switch (edit.kind) {
        case 1:
        case 2: {
            // A counted pair with a single choice has nothing else to take. A pair beyond the
            // count is stepped even then, as its one choice may not be applied yet.
            if (!beyond_pairs && edit.choices < 2) break;
            part = texture_step_part(part, p, edit.pair_count);
            const int r =
                edit.kind == 1
                    ? step_texture_by_form(*this, step, part, texture, edit.texture_index, p,
                                           edit.sex, edit.block, edit.pair_count)
                    : step_texture_by_tone(*this, step, part, texture, edit.texture_index, p,
                                           edit.sex, edit.tone, edit.block, edit.pair_count);
            if (r != -1) edit.texture_index = r;
            break;
        }
        case 3: {
            // Kind 3 runs through the textures of a part before changing the part. Going forward
            // from index 40, a result of 43 stays on this part, while 38 means the search wrapped
            // and the part itself is stepped.
            const int old = edit.texture_index;
            const int r = step_texture_for_form(*this, step, part, texture, old, p, edit.sex,
                                                edit.tone, edit.block);
            if ((!back && r > old) || (back && r < old)) {
                edit.texture_index = r;
                break;
            }
            const int found = step_part(step, part, edit.part_index, p, edit.sex, edit.tone,
                                        edit.block, edit.pair_count);
            if (found == -1) break;
            edit.part_index = found;
            edit.texture_index = -1;
            // The keys are read from the block again because part and texture still hold the pair
            // as it was before step_part. The search starts from -1, as the old texture index
            // belongs to the former part.
            edit.texture_index = step_texture_for_form(*this, step, pair_part_key(edit.block, p),
                                                       pair_texture_key(edit.block, p), -1, p,
                                                       edit.sex, edit.tone, edit.block);
            break;
        }
        case 5: {
            const int r = step_texture_for_form(*this, step, part, texture, edit.texture_index, p,
                                                edit.sex, edit.tone, edit.block);
            if (r != -1) edit.texture_index = r;
            break;
        }
        case 0:
        case 4:
            step_part_choice(*this, edit.kind == 4, step, part, p, edit.sex, edit.tone, edit.block,
                             edit.pair_count, edit.part_index, edit.texture_index);
            break;
        default:
            break;
    }
    // The displayed position advances separately from the key search, even where a case above left
    // the keys alone. It is also stored in the entry, which selection falls back on when the count
    // gives no place.
    const int position =
        move_choice_position(edit.position, edit.change_counter, step, edit.choices);
    edit.categories[static_cast<std::size_t>(edit.category)].position =
        static_cast<std::uint16_t>(position);
    edit.refresh_value_label();
}

// Adds one to a two-character number inside the key. The hat form uses bytes 11 and 12, so "09"
// becomes "10". The other form uses bytes 12 and 13, where '-' after a digit marks a one-digit
// number: "3-" becomes "4-", "9-" becomes "10" and "19" becomes "20".
void advance_patch_number(AppearanceKey& key, PatchNumbering numbering) {
    if (numbering == PatchNumbering::kHat) {
        if (key[12] == '9') {
            key[12] = '0';
            ++key[11];
        } else {
            ++key[12];
        }
        return;
    }
    if (key[13] == '-') {
        if (key[12] == '9') {
            key[12] = '1';
            key[13] = '0';
        } else {
            ++key[12];
        }
    } else if (key[13] == '9') {
        key[13] = '0';
        ++key[12];
    } else {
        ++key[13];
    }
}

// Replaces a pair's texture key that the cache does not hold with the next higher number it does
// hold, trying up to 32. A held key is left alone, and so is the block when no attempt succeeds.
void AgentPartCache::settle_patch_texture(AgentModifyEdit& edit, int pair, int mode) const {
    const std::uint32_t routine = mode == 1 ? kSettleHatPatchTexture : kSettlePatchTexture;
    if (pair < -2)
        raise_appearance_error(routine, "pair " + std::to_string(pair) + " before the block");
    // The texture key ends at 32 * pair + 96, so pair 31 ends exactly at 0x440 and is the last one
    // accepted. At the low end, pair -2 gives offset 16, still inside the block.
    if (32 * pair + 96 > static_cast<int>(kAppearanceBlockSize))
        raise_appearance_error(kPairBoundRoutine, "pair past the 0x440-byte block");
    const std::size_t offset = static_cast<std::size_t>(80 + 32 * pair);
    AppearanceKey texture = block_key(edit.block, offset);
    if (exact_key_index(texture_keys, texture, -1) != -1) return;
    const PatchNumbering numbering = mode == 1 ? PatchNumbering::kHat : PatchNumbering::kArm;
    for (int attempt = 0; attempt < 32; ++attempt) {
        advance_patch_number(texture, numbering);
        if (exact_key_index(texture_keys, texture, -1) == -1) continue;
        // Negative pairs may be read, but their offsets lie in the header before pair 0, so a
        // replacement raises instead of being written.
        if (pair < 0)
            raise_appearance_error(routine, "a held key for pair " + std::to_string(pair) +
                                                " would rewrite the packing header");
        std::memcpy(edit.block.bytes.data() + offset, texture.data(), texture.size());
        return;
    }
}

// Compares at most five bytes, and a shorter name matches as a prefix: "HAT" matches "HAT-_".
// Bounds are checked per byte compared, so a short name may end right at the block's edge. The
// handler must not return; if it does, an exception stops the read.
bool block_bytes_name_equal(const std::uint8_t* block, std::size_t size, std::size_t offset,
                            std::string_view name, void (*past_block)()) {
    for (std::size_t i = 0; i < 5; ++i) {
        if (i >= name.size() || name[i] == '\0') return true;
        if (offset + i >= size) {
            past_block();
            throw std::logic_error("The block bound handler returned.");
        }
        if (block[offset + i] != static_cast<std::uint8_t>(name[i])) return false;
    }
    return true;
}

// Held pairs are matched by part name, which starts at byte 1 of the key. The first pair with an
// empty part ends the walk and is matched by its texture name instead, at 16 + 1 bytes. The result
// can therefore be the terminator's own index; -1 means no match.
int find_named_pair(const std::uint8_t* block, std::size_t size, std::string_view name,
                    void (*past_block)()) {
    for (std::size_t i = 0;; ++i) {
        const std::size_t part = tovik::pair_part_offset(i);
        if (part + 8 > size) {
            past_block();
            throw std::logic_error("The block bound handler returned.");
        }
        if (!low_eight_zero(block + part)) {
            if (block_bytes_name_equal(block, size, part + 1, name, past_block))
                return static_cast<int>(i);
            continue;
        }
        return block_bytes_name_equal(block, size, part + 17, name, past_block)
                   ? static_cast<int>(i)
                   : -1;
    }
}

// A block whose 32 pairs are all filled and do not match has no terminator to stop at, so the
// search raises at pair 32 instead of returning -1.
int find_category_pair(const AppearanceBlock& block, std::string_view name) {
    return find_named_pair(block.bytes.data(), block.bytes.size(), name, [] {
        raise_appearance_error(kPairBoundRoutine, "pair past the 0x440-byte block");
    });
}

// Accepts -1, which reads offset 32 in the header, so a failed find_category_pair result can be
// passed without raising. The highest pair is 31, whose part key starts at 1056 and ends at 1072.
bool pair_is_blank(const AppearanceBlock& block, int pair) {
    if (pair < -1)
        raise_appearance_error(kPairIsBlank, "pair " + std::to_string(pair) + " before the block");
    if (32 * pair + 80 > static_cast<int>(kAppearanceBlockSize) - 1)
        raise_appearance_error(kPairBoundRoutine, "pair past the 0x440-byte block");
    return key_form_is(block_key(block, static_cast<std::size_t>(64 + 32 * pair)), "BLA");
}

void copy_vest_look_to_hard_mesh(AppearanceBlock& block) {
    const int vest = find_category_pair(block, "VEST_");
    if (vest < 0) return;
    const AppearanceKey part = pair_part_key(block, vest);
    // Only bytes 10 to 13 are taken from the vest's part key; the rest of the hard mesh key keeps
    // its own values. Without a vest pair the block is unchanged.
    std::memcpy(block.bytes.data() + kHardMeshOffset + 10, part.data() + 10, 4);
}

}  // namespace tovik
