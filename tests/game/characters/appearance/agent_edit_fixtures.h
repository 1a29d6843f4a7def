#pragma once
// Small hand-made part caches and blocks for the agent editors' tests.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "agent_create_edit.h"
#include "agent_part_cache.h"
#include "appearance_block.h"
#include "appearance_fixtures.h"
#include "appearance_keys.h"

namespace tovik::test {

// The appearance library's block, named in full: the GUI tests' recording
// host brings the GUI's block of the same name into this namespace.

inline std::vector<AppearanceKey> keys_of(const std::vector<std::string>& texts) {
    std::vector<AppearanceKey> keys;
    for (const auto& text : texts) keys.push_back(key_bytes(text));
    return keys;
}

// A block of the given pairs; the terminator pair's texture key is
// `terminator_texture`.
inline ::tovik::AppearanceBlock block_of(const std::vector<std::pair<std::string, std::string>>& pairs,
                                const std::string& terminator_texture = "",
                                const std::string& skeleton = "MALE.SKEL") {
    ::tovik::AppearanceBlock block;
    const auto put = [&](std::size_t offset, const std::string& text) {
        const AppearanceKey key = key_bytes(text);
        std::memcpy(block.bytes.data() + offset, key.data(), key.size());
    };
    put(0, "BONE_MAN");
    put(16, "SHAPE_BASE");
    put(32, "1HARD_BOD_DEFA0");
    put(48, skeleton);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        put(64 + 32 * i, pairs[i].first);
        put(80 + 32 * i, pairs[i].second);
    }
    put(80 + 32 * pairs.size(), terminator_texture);
    return block;
}

inline std::string part_at(const ::tovik::AppearanceBlock& block, int pair) {
    return key_text(block_key(block, 64 + 32 * static_cast<std::size_t>(pair)));
}
inline std::string texture_at(const ::tovik::AppearanceBlock& block, int pair) {
    return key_text(block_key(block, 80 + 32 * static_cast<std::size_t>(pair)));
}

inline ManSortRecord man_sort_record(const std::string& key, int klass) {
    ManSortRecord record;
    record.key = key_bytes(key);
    record.klass = klass;
    record.values = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    return record;
}

// A SWAPIT rule coupling keys of one category: a pair whose key has the
// changed pair's category takes the new key's look (bytes 10-13) and keeps
// its own sex, category, slot, form and tone.
inline SwapRule look_coupling_rule(const std::string& category) {
    SwapRule rule;
    const AppearanceKey key = key_bytes("_" + category);
    const AppearanceKey& mask = appearance_key_mask(KEY_CATEGORY);
    std::memcpy(rule.bytes.data() + 0, key.data(), 16);
    std::memcpy(rule.bytes.data() + 16, mask.data(), 16);
    std::memcpy(rule.bytes.data() + 32, key.data(), 16);
    std::memcpy(rule.bytes.data() + 48, mask.data(), 16);
    for (std::size_t i = 0; i <= 9; ++i) rule.bytes[80 + i] = 0xFF;
    for (std::size_t i = 10; i <= 13; ++i) rule.bytes[112 + i] = 0xFF;
    return rule;
}

// The modify screen's cache: hair, shirts of two forms, vests, tattoo and
// patch slots with blank parts, beards, makeup, and Man sort records in the
// drawing order the sort gives.
inline AgentPartCache modify_fixture_cache() {
    AgentPartCache cache;
    cache.swap_rules_enabled = true;
    cache.part_keys = keys_of({
        "1HAIR_AAA_CUT10",
        "1HAIR_BBB_CUT10",
        "1HAIR_AAA_CUT20",
        "2HAIR_AAA_CUT10",
        "1SHIR_AAA_LOOK0",
        "1SHIR_BBB_LOOK0",
        "2SHIR_AAA_LOOK0",
        "1VEST_AAA_VST10",
        "1VEST_AAA_VST20",
        "_TATT1BLA_NONE0",
        "_TATT2BLA_NONE0",
        "1PATC1AAA_PA010",
        "1BEAR_AAA_FULL0",
        "1BEAR_BLA_NONE0",
        "1HEAD_AAA5FACE0",
    });
    cache.texture_keys = keys_of({
        "_HAIR_AAA_RED_0", "_HAIR_AAA_BLUE0", "_HAIR_BBB_RED_0", "_SHIR_AAA_T1__0",
        "_SHIR_AAA_T2__0", "_SHIR_BBB_T3__0", "_SHIR_BBB_T4__0", "_VEST_AAA_GRY_0",
        "_TATT1BLA_NONE0", "_TATT1AAA_ANC_0", "_TATT2BLA_NONE0", "_TATT2AAA_ANC_0",
        "_PATC1AAA_PA010", "_PATC1AAA_PA020", "_PATC1AAA_PA100", "_BEAR_AAA_BRN_0",
        "_BEAR_AAA_BLK_0", "_MAKE_XXX_NONE0", "_MAKE_XXX_RED_0", "_HEAD_AAA5SKIN0",
        "_HEAD_AAA3SKIN0",
    });
    cache.part_key_count = cache.part_keys.size();
    cache.texture_key_count = cache.texture_keys.size();
    for (const char* category :
         {"_HEAD", "_HAIR", "_BEAR", "_MAKE", "_SHIR", "_VEST", "_TATT", "_PATC"}) {
        cache.man_sort_records.push_back(
            man_sort_record(category, static_cast<int>(cache.man_sort_records.size()) + 1));
    }
    return cache;
}

// A male look in the fixture cache's drawing order.
inline ::tovik::AppearanceBlock male_fixture_block() {
    return block_of({{"1HEAD_AAA5FACE0", "_HEAD_AAA5SKIN0"},
                     {"1HAIR_AAA_CUT10", "_HAIR_AAA_BLUE0"},
                     {"1SHIR_AAA_LOOK0", "_SHIR_AAA_T2__0"},
                     {"1VEST_AAA_VST20", "_VEST_AAA_GRY_0"},
                     {"_TATT1BLA_NONE0", "_TATT1BLA_NONE0"},
                     {"1PATC1AAA_PA010", "_PATC1AAA_PA010"}},
                    "_MAKE_XXX_RED_0");
}

// The create screen's cache: necks, heads, hair, eyes and beards of both
// sexes, bone presets and shape morphs, with the default looks it edits.
inline void set_morph_list(AgentPartCache& cache, int sex, const std::vector<std::string>& names) {
    cache.shape_morph_lists[static_cast<std::size_t>(sex)] = morph_list_bytes(names);
    cache.shape_morph_counts[static_cast<std::size_t>(sex)] = names.size();
}

inline AgentPartCache create_fixture_cache() {
    AgentPartCache cache;
    cache.swap_rules_enabled = true;
    cache.part_keys =
        keys_of({"1NECK_AAA_NONE0", "2NECK_AAA_NONE0", "1HEAD_AAA5FACE0", "2HEAD_AAA3FACE0",
                 "1HAIR_AAA_CUT10", "1HAIR_BBB_CUT10", "1HAIR_AAA_CUT20", "2HAIR_AAA_CUT10",
                 "2HAIR_BBB_CUT10", "1EYE-_AAA_NONE0", "2EYE-_AAA_NONE0", "1BEAR_AAA_FULL0",
                 "1BEAR_BLA_NONE0"});
    cache.texture_keys =
        keys_of({"_NECK_AAA5SKIN0", "_NECK_AAA3SKIN0", "_HEAD_AAA5SKIN0", "_HEAD_AAA3SKIN0",
                 "_HAIR_AAA_RED_0", "_HAIR_AAA_BLUE0", "_HAIR_BBB_RED_0", "_EYE-_AAA_BLUE0",
                 "_EYE-_AAA_GRN_0", "_EYE-_AAA_BRN_0", "_BEAR_AAA_BRN_0", "_BEAR_AAA_BLK_0",
                 "_MAKE_XXX_NONE0", "_MAKE_XXX_RED_0"});
    cache.bone_preset_keys = keys_of({"BONE_MAN", "BONE_TALL", "BONE_SHORT", "BONE_WIDE",
                                      "BONE_SLIM", "BONE_OLD", "BONE_YOUNG", "BONE_LAST"});
    set_morph_list(cache, 1, {"SHAPE_BASE", "FACE_OTHER", "SHAPE_LONG", "SHAPE_WIDE"});
    set_morph_list(cache, 0, {"SHAPE_BASE", "SHAPE_ROUND"});
    for (const char* category : {"_NECK", "_HEAD", "_HAIR", "_EYE-", "_BEAR", "_MAKE"}) {
        cache.man_sort_records.push_back(
            man_sort_record(category, static_cast<int>(cache.man_sort_records.size()) + 1));
    }
    return cache;
}

inline ::tovik::AppearanceBlock male_create_block() {
    return block_of({{"1NECK_AAA_NONE0", "_NECK_AAA5SKIN0"},
                     {"1HEAD_AAA5FACE0", "_HEAD_AAA5SKIN0"},
                     {"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"},
                     {"1EYE-_AAA_NONE0", "_EYE-_AAA_BLUE0"},
                     {"1BEAR_AAA_FULL0", "_BEAR_AAA_BRN_0"}},
                    "_MAKE_XXX_NONE0");
}

inline ::tovik::AppearanceBlock female_create_block() {
    return block_of({{"2NECK_AAA_NONE0", "_NECK_AAA3SKIN0"},
                     {"2HEAD_AAA3FACE0", "_HEAD_AAA3SKIN0"},
                     {"2HAIR_AAA_CUT10", "_HAIR_AAA_BLUE0"},
                     {"2EYE-_AAA_NONE0", "_EYE-_AAA_GRN_0"}},
                    "_MAKE_XXX_RED_0");
}

inline CreateCategoryTable create_template() {
    CreateCategoryTable table;
    init_create_category_template(table);
    return table;
}

}  // namespace tovik::test
