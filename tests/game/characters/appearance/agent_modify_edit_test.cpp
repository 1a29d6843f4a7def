/*
 * Checks the modify screen's editing record against small made-up caches. A build adds blank pairs
 * to a stored look, sorts them and notes which pair serves which category; selecting a category
 * then counts its choices, and stepping rewrites the keys of that pair. The record carries the
 * block, the current category and the position from one call to the next, so the tests build
 * first, select second and step last. The helpers for patch numbers, blank pairs, sorting and key
 * lists are also tested on their own, with refused input compared by its exact error text.
 */
#include "agent_modify_edit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "agent_edit_fixtures.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::block_of;
using test::error_of;
using test::key_bytes;
using test::keys_of;
using test::part_at;
using test::texture_at;

// Stands for a screen with nothing saved: a category that finds no pair after a build from this
// table reads -1.
ModifyCategoryTable fresh_table() {
    return ModifyCategoryTable{};
}

// Gives each caller its own record with no category selected, so a test must select one before its
// steps can change a key.
AgentModifyEdit built_male_edit(const AgentPartCache& cache) {
    AgentModifyEdit edit;
    build_agent_modify_edit(edit, cache, test::male_fixture_block(), fresh_table());
    return edit;
}

// A name that is not in the list gives the list's size, not -1, so a misspelt name shows up as an
// index past the last category.
int category_index(std::string_view name) {
    const auto& names = modify_category_names();
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The stored look has six pairs. The build adds a blank beard and a blank second tattoo, the two
// slots the look lacks and the cache has a blank part for, which makes eight.
TEST(AgentModifyBuild, AddsBlankPairsOrdersThemAndFindsEachCategorysPair) {
    const AgentPartCache cache = test::modify_fixture_cache();
    const AgentModifyEdit edit = built_male_edit(cache);
    EXPECT_EQ(edit.pair_count, 8u);
    const std::vector<std::string> parts = {"1HEAD_AAA5FACE0", "1HAIR_AAA_CUT10", "1BEAR_BLA_NONE0",
                                            "1SHIR_AAA_LOOK0", "1VEST_AAA_VST20", "_TATT2BLA_NONE0",
                                            "_TATT1BLA_NONE0", "1PATC1AAA_PA010"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(part_at(edit.block, i), parts[i]) << i;
    // The cache lists a blank beard part but no blank beard texture, so the new pair carries the
    // part's own key in its texture place.
    EXPECT_EQ(texture_at(edit.block, 2), "1BEAR_BLA_NONE0");
    // The Man sort's selection is not stable: the two tattoo pairs of one
    // record trade places.
    EXPECT_EQ(texture_at(edit.block, 5), "_TATT2BLA_NONE0");
    // The terminator pair moved with the insertions and keeps its texture.
    EXPECT_EQ(part_at(edit.block, 8), "");
    EXPECT_EQ(texture_at(edit.block, 8), "_MAKE_XXX_RED_0");
    // Counting stops at the first empty part key, so the terminator at index 8 is left out
    // although its texture key is set.
    EXPECT_EQ(appearance_pair_count(edit.block), 8);
    EXPECT_EQ(edit.sex, 1);
    // The tone is the character at byte 9 of the head's keys, as in 1HEAD_AAA5FACE0.
    EXPECT_EQ(edit.tone, '5');
    // The category count itself, one past the last valid index, means that no category is
    // selected.
    EXPECT_EQ(edit.category, kModifyCategoryCount);
    EXPECT_EQ(edit.position, 0);
    CameraPresets presets;
    EXPECT_EQ(edit.camera_presets, cache.camera_presets(presets));

    // One entry for each category, in the order of the names. The first two share pair 1 because
    // hair style and hair colour edit the part and the texture of one pair. The 8 is the
    // terminator pair, whose texture holds the makeup; -1 marks a category without a pair. The 6
    // before the 5 comes from the two tattoo pairs trading places in the sort.
    const std::vector<int> pairs = {1, 1, -1, -1, 2, 8, 3, 4, -1, -1, 6, 5, -1, 7, -1, -1};
    const std::vector<int> kinds = {4, 1, 3, 3, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1, 1, 1};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(edit.categories[i].pair, pairs[i]) << modify_category_names()[i];
        EXPECT_EQ(edit.categories[i].kind, kinds[i]) << modify_category_names()[i];
        EXPECT_EQ(edit.categories[i].position, 0);
    }
}

// With no blank beard in the cache, the build has no beard pair to add or find. The pair number
// then comes from the saved table, while the kind is still set afresh.
TEST(AgentModifyBuild, AMaleBlockWithoutABeardKeepsTheSavedPair) {
    AgentPartCache cache = test::modify_fixture_cache();
    std::erase(cache.part_keys, key_bytes("1BEAR_BLA_NONE0"));
    ModifyCategoryTable saved = fresh_table();
    // Pair 11 must come through the build unchanged. The kind ends as 2, which is neither of the
    // other two numbers saved here.
    saved[4] = {0, 11, 3};
    AgentModifyEdit edit;
    build_agent_modify_edit(edit, cache, test::male_fixture_block(), saved);
    EXPECT_EQ(edit.categories[4].pair, 11);
    EXPECT_EQ(edit.categories[4].kind, 2);
    EXPECT_EQ(edit.categories[4].position, 0);

    // The same record is built again and its old pair 11 is gone, so the table passed in decides
    // the fallback, not what the record held before.
    build_agent_modify_edit(edit, cache, test::male_fixture_block(), fresh_table());
    EXPECT_EQ(edit.categories[4].pair, -1);
    edit.choices = 5;  // left by a category selected before
    cache.select_modify_category(edit, "beard");
    EXPECT_EQ(edit.kind, kNoPairKind);
    EXPECT_EQ(edit.value_shown, 0);
    EXPECT_EQ(edit.choices, 0);
    const AppearanceBlock before = edit.block;
    // A forward step on a category without a pair must leave the block, the position and the
    // change counter as they were.
    cache.step_modify_choice(edit, false, true);
    EXPECT_EQ(edit.block, before);
    EXPECT_EQ(edit.position, 0);
    EXPECT_EQ(edit.change_counter, 0);
}

TEST(AgentModifyBuild, BlankPairsStopBeforeThe32PairsOfTheBlock) {
    AgentPartCache cache = test::modify_fixture_cache();
    // Without the blank beard, the blanks still to be added to a male block of shirts are those of
    // the two tattoo slots.
    std::erase(cache.part_keys, key_bytes("1BEAR_BLA_NONE0"));
    std::vector<std::pair<std::string, std::string>> pairs;
    // Makes 29 distinct part keys, L000 to L280, at indexes 0 to 28, which puts the terminator at
    // index 29. Each key is 14 characters long and fits the 16-byte buffer with its closing zero.
    for (int i = 0; i < 29; ++i) {
        char part[16];
        std::snprintf(part, sizeof part, "1SHIR_AAA_L%02d0", i);
        pairs.emplace_back(part, "_SHIR_AAA_T1__0");
    }
    AppearanceBlock block = block_of(pairs, "_MAKE_XXX_RED_0");
    EXPECT_EQ(error_of([&] { add_blank_pairs(cache, block, 29); }),
              "004061b0: a blank pair past the 32 pairs of the block");
    // The first insertion stays, with the terminator pair after it.
    EXPECT_EQ(part_at(block, 29), "_TATT1BLA_NONE0");
    // The first tattoo took index 29 and pushed the terminator to 30. The second insertion is
    // refused before it writes, so the block still ends properly with 30 pairs.
    EXPECT_EQ(part_at(block, 30), "");
    EXPECT_EQ(texture_at(block, 30), "_MAKE_XXX_RED_0");

    // The full build meets the same limit and passes the error on to its caller.
    AgentModifyEdit edit;
    EXPECT_EQ(
        error_of([&] { build_agent_modify_edit(edit, cache, block_of(pairs), fresh_table()); }),
        "004061b0: a blank pair past the 32 pairs of the block");
}

// A slot with no blank part can still be filled from its blank texture, paired with a listed part
// of that slot that fits the block's sex.
TEST(AgentModifyBuild, BlankTexturesBringTheirPartAndOddSexesFail) {
    AgentPartCache cache;
    cache.part_keys = keys_of({"2TATT3AAA_ANC_0", "_TATT3AAA_ANC_0", "2TATT1BLA_NONE0"});
    cache.texture_keys = keys_of({"_TATT3BLA_NONE0", "_TATT2BLA_NONE0"});
    AppearanceBlock block = block_of({{"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"}}, "_MAKE_XXX_RED_0");
    // The result is the new pair count, 1 + 1 = 2. Slot 3 skips the part starting with 2, since
    // the block is male, and takes the one without a sex. Slot 2 has a blank texture but no part,
    // and slot 1 has a blank for the other sex, so neither adds a pair.
    EXPECT_EQ(add_blank_pairs(cache, block, 1), 2u);
    EXPECT_EQ(part_at(block, 1), "_TATT3AAA_ANC_0");
    EXPECT_EQ(texture_at(block, 1), "_TATT3BLA_NONE0");
    EXPECT_EQ(texture_at(block, 2), "_MAKE_XXX_RED_0");

    // A part key starting with an underscore names no sex. The block's sex then reads as 2, and no
    // part can be ruled out as belonging to the other sex.
    AppearanceBlock undetermined = block_of({{"_BODY_AAA_NONE0", "_BODY_AAA5SKIN0"}});
    EXPECT_EQ(error_of([&] { add_blank_pairs(cache, undetermined, 1); }),
              "004061b0: sex 2 leaves the excluded byte unset");

    // Sorting brings a body pair first: the block's sex is then undetermined.
    const AgentPartCache fixture = test::modify_fixture_cache();
    // The male hair stands first on entry, so adding blank pairs succeeds. The error comes from a
    // later step, which needs the sex again once the order has changed.
    AgentModifyEdit edit;
    EXPECT_EQ(error_of([&] {
                  build_agent_modify_edit(edit, fixture,
                                          block_of({{"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"},
                                                    {"_BODY_AAA_NONE0", "_HEAD_AAA5SKIN0"}}),
                                          fresh_table());
              }),
              "003446d0: sex 2 indexes past the two pattern rows of D_00492900");
}

TEST(AgentModifyBuild, OrderingRefusesMeshKeysZeroInTheirLowBytesOnly) {
    const AgentPartCache cache = test::modify_fixture_cache();
    AppearanceBlock block =
        block_of({{"1SHIR_AAA_LOOK0", "_SHIR_AAA_T1__0"}, {"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"}});
    // Pair 5 lies beyond the terminator at index 2, so the check also covers unused pairs. Its
    // part key starts at byte 64 + 32 * 5 = 224; setting byte 234 leaves the first eight bytes
    // zero and the key as a whole not.
    AppearanceBlock odd = block;
    odd.bytes[64 + 32 * 5 + 10] = 'X';
    EXPECT_EQ(error_of([&] { sort_appearance_pairs(cache, odd); }),
              "003905bc: pair 5's mesh key is zero in its low 8 bytes only (lq / beqz)");
    // The block is reordered in place, each texture moving with its part. The returned classes
    // follow the new order: hair is the second Man sort record of the fixture and shirt the fifth.
    const AppearancePairOrder order = sort_appearance_pairs(cache, block);
    EXPECT_EQ(order.count, 2u);
    EXPECT_EQ(part_at(block, 0), "1HAIR_AAA_CUT10");
    EXPECT_EQ(texture_at(block, 0), "_HAIR_AAA_RED_0");
    EXPECT_EQ(part_at(block, 1), "1SHIR_AAA_LOOK0");
    EXPECT_EQ(order.sort.klass[0], 2);
    EXPECT_EQ(order.sort.klass[1], 5);

    AgentPartCache empty;
    CameraPresets presets;
    EXPECT_EQ(error_of([&] { empty.camera_presets(presets); }),
              "002903fc: the camera preset copy without MANSORT2 records (cache +11c10)");
}

// One record goes through all the cases in turn, so each selection must replace the counts left by
// the one before. The label shows the position plus one over the number of choices, or 0/0 when
// there are none.
TEST(AgentModifySelect, SelectionCountsTheChoicesAndShowsTheLabel) {
    const AgentPartCache cache = test::modify_fixture_cache();
    AgentModifyEdit edit = built_male_edit(cache);
    struct Case {
        const char* name;
        int choices, position;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"shirt", 4, 1, "2/4"},      // 2 AAA and 2 BBB textures, on AAA's second
        {"haircolor", 2, 1, "2/2"},  // the AAA hair textures
        {"hairstyle", 2, 0, "1/2"},  // the male parts with the look CUT1
        {"makeup", 2, 1, "2/2"},     // the terminator pair's texture
        {"beard", 2, 0, "1/2"},      // a blank beard's texture is not listed
        {"leftarm", 0, 0, "0/0"},    // a blank part has no texture choices
        {"leftarm2", 3, 0, "1/3"},  {"vest", 2, 1, "2/2"},
    };
    for (const auto& c : cases) {
        cache.select_modify_category(edit, c.name);
        EXPECT_EQ(edit.category, category_index(c.name));
        EXPECT_EQ(edit.choices, c.choices) << c.name;
        EXPECT_EQ(edit.position, c.position) << c.name;
        EXPECT_EQ(edit.value_label, c.label) << c.name;
        EXPECT_EQ(edit.value_shown, 1);
        EXPECT_EQ(edit.category_changed, 1u);
    }
    // An unknown name clears the selection. The label becomes empty and not 0/0, which is kept for
    // a category that has a pair but no choices. The previous category is vest because that was
    // the last case of the loop.
    cache.select_modify_category(edit, "cape");
    EXPECT_EQ(edit.category, kModifyCategoryCount);
    EXPECT_EQ(edit.previous_category, category_index("vest"));
    EXPECT_EQ(edit.choices, 0);
    EXPECT_EQ(edit.value_label, "");
    EXPECT_EQ(edit.value_shown, 0);
}

TEST(AgentModifySelect, ReselectingTheCurrentCategoryChangesNothing) {
    const AgentPartCache cache = test::modify_fixture_cache();
    AgentModifyEdit edit = built_male_edit(cache);
    cache.select_modify_category(edit, "hairstyle");
    cache.select_modify_category(edit, "shirt");
    cache.step_modify_choice(edit, false, true);
    // Cleared by hand so that a second selection that sets the flag again would be noticed.
    edit.category_changed = 0;
    const AgentModifyEdit before = edit;
    cache.select_modify_category(edit, "shirt");
    EXPECT_EQ(edit.category_changed, 0u);
    EXPECT_EQ(edit.block, before.block);
    EXPECT_EQ(edit.position, before.position);
    EXPECT_EQ(edit.choices, before.choices);
    EXPECT_EQ(edit.part_index, before.part_index);
    EXPECT_EQ(edit.texture_index, before.texture_index);
    EXPECT_EQ(edit.categories, before.categories);
    EXPECT_EQ(edit.value_label, before.value_label);
    // The one field that does move: it held hairstyle before and now names the current category.
    EXPECT_EQ(edit.previous_category, category_index("shirt"));
}

// The four shirt choices run through both parts in list order: T1 and T2 for AAA at positions 0
// and 1, then T3 and T4 for BBB at 2 and 3. The look starts on T2, so one step forward has to
// change the part as well as the texture.
TEST(AgentModifyStep, TextureThenPartStepsCrossIntoTheNeighbouringPart) {
    const AgentPartCache cache = test::modify_fixture_cache();
    AgentModifyEdit edit = built_male_edit(cache);
    cache.select_modify_category(edit, "shirt");
    ASSERT_EQ(edit.pair, 3);
    // Forward past AAA's last texture: the next part, BBB, and its first.
    cache.step_modify_choice(edit, false, true);
    EXPECT_EQ(part_at(edit.block, 3), "1SHIR_BBB_LOOK0");
    EXPECT_EQ(texture_at(edit.block, 3), "_SHIR_BBB_T3__0");
    // Both indexes count from 0 in the cache's full key lists, not among the choices of the
    // category.
    EXPECT_EQ(edit.part_index, 5);
    EXPECT_EQ(edit.texture_index, 5);
    EXPECT_EQ(edit.value_label, "3/4");
    EXPECT_EQ(edit.change_counter, 1);
    EXPECT_EQ(edit.edited, 1);
    // The position is also stored in the category's own entry, here index 6 for shirt.
    EXPECT_EQ(edit.categories[6].position, 2);
    // Back from BBB's first texture: AAA again, at its last texture.
    cache.step_modify_choice(edit, true, false);
    EXPECT_EQ(part_at(edit.block, 3), "1SHIR_AAA_LOOK0");
    EXPECT_EQ(texture_at(edit.block, 3), "_SHIR_AAA_T2__0");
    EXPECT_EQ(edit.part_index, 4);
    EXPECT_EQ(edit.texture_index, 4);
    EXPECT_EQ(edit.value_label, "2/4");
    // Back within AAA: only the texture moves.
    cache.step_modify_choice(edit, true, false);
    EXPECT_EQ(part_at(edit.block, 3), "1SHIR_AAA_LOOK0");
    EXPECT_EQ(texture_at(edit.block, 3), "_SHIR_AAA_T1__0");
    EXPECT_EQ(edit.value_label, "1/4");
    // Back from the first choice wraps the position to the last.
    cache.step_modify_choice(edit, true, false);
    EXPECT_EQ(edit.position, 3);
    // One step forward and three back were made, and the one that wrapped counts like the others.
    EXPECT_EQ(edit.change_counter, 4);
}

TEST(AgentModifyStep, TextureKindsStepThePairOrTheTerminatorTexture) {
    AgentPartCache cache = test::modify_fixture_cache();
    AgentModifyEdit edit = built_male_edit(cache);
    cache.select_modify_category(edit, "haircolor");
    // Blue is the last of the two AAA colours, so a step forward wraps to red, the first texture
    // in the cache's list.
    cache.step_modify_choice(edit, false, true);
    EXPECT_EQ(texture_at(edit.block, 1), "_HAIR_AAA_RED_0");
    EXPECT_EQ(edit.texture_index, 0);
    EXPECT_EQ(edit.position, 0);

    cache.select_modify_category(edit, "makeup");
    cache.step_modify_choice(edit, false, true);
    EXPECT_EQ(texture_at(edit.block, 8), "_MAKE_XXX_NONE0");
    // Makeup changes the terminator's texture alone. Its part key has to stay empty, or the pair
    // count would run past it.
    EXPECT_EQ(part_at(edit.block, 8), "");
    EXPECT_EQ(appearance_pair_count(edit.block), 8);

    cache.select_modify_category(edit, "hairstyle");
    // A new hair part needs a texture of its own look: going from AAA to BBB replaces the AAA red
    // with the BBB red, the one BBB texture listed.
    cache.step_modify_choice(edit, false, true);
    EXPECT_EQ(part_at(edit.block, 1), "1HAIR_BBB_CUT10");
    EXPECT_EQ(texture_at(edit.block, 1), "_HAIR_BBB_RED_0");
    EXPECT_EQ(edit.texture_index, 2);

    // One choice: the texture stays, the position stays 0, no change counted.
    std::erase(cache.texture_keys, key_bytes("_HAIR_AAA_BLUE0"));
    // The stored look still wears the blue that was just erased, so the single choice is red. The
    // steps do not move to it: the worn key stays, although it is not listed.
    AgentModifyEdit lone = built_male_edit(cache);
    cache.select_modify_category(lone, "haircolor");
    ASSERT_EQ(lone.choices, 1);
    cache.step_modify_choice(lone, false, true);
    cache.step_modify_choice(lone, true, false);
    EXPECT_EQ(texture_at(lone.block, 1), "_HAIR_AAA_BLUE0");
    EXPECT_EQ(lone.position, 0);
    EXPECT_EQ(lone.change_counter, 0);
    // A step with a direction marks the record as edited even when it changes no key, so this flag
    // and the change counter can disagree.
    EXPECT_EQ(lone.edited, 1);
    // Without a direction nothing happens at all.
    AgentModifyEdit still = built_male_edit(cache);
    cache.select_modify_category(still, "shirt");
    cache.step_modify_choice(still, false, false);
    EXPECT_EQ(still.edited, 0);
}

TEST(AgentModifyLabel, ShowsPositionOverChoices) {
    AgentModifyEdit edit;
    edit.choices = 12;
    edit.position = 2;
    edit.refresh_value_label();
    EXPECT_EQ(edit.value_label, "3/12");
    // Twelve choices have eleven steps between them, and position 2 gives 200 / 11 = 18.18, cut to
    // 18.
    EXPECT_EQ(edit.slider_percent, 18);
    // With no choices the label must read 0/0, although position 0 would otherwise show as 1.
    edit.choices = 0;
    edit.position = 0;
    edit.refresh_value_label();
    EXPECT_EQ(edit.value_label, "0/0");
}

// Arm numbers sit in bytes 12 and 13, and a single digit may be written as 3- or 03. Both forms
// reach 10 after 9, and the dash is dropped there. Hat numbers sit one byte earlier, in bytes 11
// and 12, and go from 09 to 10 in the same way. The last 0 of the key is not part of the number.
TEST(PatchTextures, NumbersAdvanceByTheirSlotsRule) {
    struct Case {
        PatchNumbering numbering;
        const char* before;
        const char* after;
    };
    const std::vector<Case> cases = {
        {PatchNumbering::kArm, "_PATC1AAA_PA010", "_PATC1AAA_PA020"},
        {PatchNumbering::kArm, "_PATC1AAA_PA090", "_PATC1AAA_PA100"},
        {PatchNumbering::kArm, "_PATC1AAA_PA3-0", "_PATC1AAA_PA4-0"},
        {PatchNumbering::kArm, "_PATC1AAA_PA9-0", "_PATC1AAA_PA100"},
        {PatchNumbering::kHat, "_PATC3AAA_H09_0", "_PATC3AAA_H10_0"},
        {PatchNumbering::kHat, "_PATC3AAA_H15_0", "_PATC3AAA_H16_0"},
    };
    for (const auto& c : cases) {
        AppearanceKey key = key_bytes(c.before);
        advance_patch_number(key, c.numbering);
        EXPECT_EQ(key_text(key), c.after) << c.before;
    }
}

TEST(PatchTextures, AnUnlistedPatchTakesTheNextListedNumberWithin32Tries) {
    const AgentPartCache cache = test::modify_fixture_cache();
    AgentModifyEdit edit = built_male_edit(cache);
    // Pair 7 is where the build puts the arm patch; its texture key starts at byte 304.
    const std::size_t texture = 80 + 32 * 7;
    const auto set_texture = [&](const char* text) {
        const AppearanceKey key = key_bytes(text);
        std::copy(key.begin(), key.end(), edit.block.bytes.begin() + texture);
    };
    // Number 9 is not listed, and one advance gives 10, which is.
    set_texture("_PATC1AAA_PA9-0");
    cache.settle_patch_texture(edit, 7, 0);
    EXPECT_EQ(texture_at(edit.block, 7), "_PATC1AAA_PA100");
    set_texture("_PATC1AAA_PA020");  // listed: kept
    cache.settle_patch_texture(edit, 7, 0);
    EXPECT_EQ(texture_at(edit.block, 7), "_PATC1AAA_PA020");
    // Thirty-two advances lead from 50 to 82 without meeting a listed number. The key then keeps
    // its first value, not the last one tried.
    set_texture("_PATC1AAA_PA500");  // 32 misses
    cache.settle_patch_texture(edit, 7, 0);
    EXPECT_EQ(texture_at(edit.block, 7), "_PATC1AAA_PA500");

    // The texture key of pair -3 would start at 80 - 96 = -16, before the block. The last argument
    // picks the numbering rule, and the two rules report the error under different prefixes.
    EXPECT_EQ(error_of([&] { cache.settle_patch_texture(edit, -3, 0); }),
              "003437c0: pair -3 before the block");
    EXPECT_EQ(error_of([&] { cache.settle_patch_texture(edit, -3, 1); }),
              "00343680: pair -3 before the block");
    // The block ends at byte 1088. Pair 32 would start exactly there, while the texture of pair 31
    // fills the last 16 bytes.
    EXPECT_EQ(error_of([&] { cache.settle_patch_texture(edit, 32, 0); }),
              "00406dc0: pair past the 0x440-byte block");
    // Row -1 reads the skeleton name; a hit there would rewrite the header.
    AgentPartCache held = cache;
    // Byte 13 is the second digit of an arm number. With 0 in the block's skeleton name and 1 in
    // the listed key, a single advance makes the two match and leads to the refused write.
    held.texture_keys.push_back(key_bytes("MALE.SKEL"));
    held.texture_keys.back()[13] = '1';
    edit.block.bytes[48 + 13] = '0';
    EXPECT_EQ(error_of([&] { held.settle_patch_texture(edit, -1, 0); }),
              "003437c0: a held key for pair -1 would rewrite the packing header");
    cache.settle_patch_texture(edit, 31, 1);  // the last pair is inside the block
}

TEST(AgentModifyPairs, FindBlankTestAndVestLook) {
    AppearanceBlock block =
        block_of({{"1VEST_AAA_VST20", "_VEST_AAA_GRY_0"}, {"_TATT1BLA_NONE0", "_TATT1BLA_NONE0"}},
                 "_PATC3AAA_H01_0");
    EXPECT_EQ(find_category_pair(block, "VEST_"), 0);
    EXPECT_EQ(find_category_pair(block, "TATT1"), 1);
    EXPECT_EQ(find_category_pair(block, "PATC3"), 2);  // the terminator's texture
    EXPECT_EQ(find_category_pair(block, "PATC1"), -1);
    EXPECT_FALSE(pair_is_blank(block, 0));
    EXPECT_TRUE(pair_is_blank(block, 1));
    // Pair -1, the value of a category without a pair, is accepted and counts as not blank, so
    // callers need no test of their own; -2 is refused.
    EXPECT_FALSE(pair_is_blank(block, -1));
    EXPECT_EQ(error_of([&] { pair_is_blank(block, -2); }), "00340850: pair -2 before the block");
    EXPECT_EQ(error_of([&] { pair_is_blank(block, 32); }),
              "00406dc0: pair past the 0x440-byte block");

    // The vest's look, VST2, replaces DEFA in the hard mesh key at byte 32 of the header, whose
    // first ten characters stay.
    copy_vest_look_to_hard_mesh(block);
    EXPECT_EQ(key_text(block_key(block, 32)), "1HARD_BOD_VST20");
    AppearanceBlock without = block_of({{"1SHIR_AAA_LOOK0", "_SHIR_AAA_T1__0"}});
    const AppearanceBlock before = without;
    // Without a vest pair there is no look to copy, and the whole block must stay as it was.
    copy_vest_look_to_hard_mesh(without);
    EXPECT_EQ(without, before);

    // All 32 part keys are filled, so no empty key ends the search. It has to stop with an error
    // at the block's end and not read on.
    AppearanceBlock no_terminator;
    for (int i = 0; i < 32; ++i) {
        const AppearanceKey key = key_bytes("1SHIR_AAA_LOOK0");
        std::copy(key.begin(), key.end(), no_terminator.bytes.begin() + 64 + 32 * i);
    }
    EXPECT_EQ(error_of([&] { find_category_pair(no_terminator, "VEST_"); }),
              "00406dc0: pair past the 0x440-byte block");
}

TEST(AgentModifyPairs, RestoringTheKeyListsUndoesTheLockedPartHiding) {
    AgentPartCache cache = test::modify_fixture_cache();
    const AgentPartCache original = cache;
    cache.restore_key_lists();  // nothing saved: nothing happens
    EXPECT_EQ(cache.part_keys, original.part_keys);
    // One part key and one texture key are named so that both lists change and both are saved for
    // the restore.
    cache.blank_locked_keys({"1SHIR_BBB_LOOK0", "_HAIR_AAA_BLUE0"});
    ASSERT_NE(cache.part_keys, original.part_keys);
    ASSERT_NE(cache.texture_keys, original.texture_keys);
    cache.restore_key_lists();
    EXPECT_EQ(cache.part_keys, original.part_keys);
    EXPECT_EQ(cache.texture_keys, original.texture_keys);
    // The restore also clears the flags and drops the saved copy, which leaves the cache ready for
    // another round of hiding.
    EXPECT_FALSE(cache.part_keys_saved);
    EXPECT_FALSE(cache.texture_keys_saved);
    EXPECT_TRUE(cache.saved_part_keys.empty());

    // A list marked as saved while the live list is empty is refused, even though the saved copy
    // has an entry.
    AgentPartCache hollow;
    hollow.part_keys_saved = true;
    hollow.saved_part_keys = keys_of({"1SHIR_AAA_LOOK0"});
    EXPECT_EQ(error_of([&] { hollow.restore_key_lists(); }),
              "00403310: restoring an empty key list (the original copies one entry)");
}

// Random selections and steps keep the record consistent.
TEST(AgentModifyStep, RandomSequencesKeepPositionLabelAndTerminator) {
    const AgentPartCache cache = test::modify_fixture_cache();
    // The second look is female, so the run also covers the other sex's parts and categories that
    // have no pair, such as the beard.
    const std::vector<AppearanceBlock> blocks = {
        test::male_fixture_block(),
        block_of({{"2HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"},
                  {"2SHIR_AAA_LOOK0", "_SHIR_AAA_T1__0"},
                  {"1PATC1AAA_PA010", "_PATC1AAA_PA020"}},
                 "_MAKE_XXX_NONE0", "FEMALE.SKEL"),
    };
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(65);
    const auto& names = modify_category_names();
    for (const AppearanceBlock& stored : blocks) {
        AgentModifyEdit edit;
        build_agent_modify_edit(edit, cache, stored, fresh_table());
        const std::uint64_t pairs = edit.pair_count;
        for (int round = 0; round < 3000; ++round) {
            // 0 selects a category, 1 steps back, and 2 or 3 step forward.
            const auto action = random() % 4;
            if (action == 0) {
                // The extra value past the last name selects an unknown category, so steps with no
                // selection are tried as well.
                const auto pick = random() % (names.size() + 1);
                cache.select_modify_category(edit, pick < names.size() ? names[pick] : "none");
            } else {
                cache.step_modify_choice(edit, action == 1, action != 1);
            }
            // Selections and steps replace keys but must not add or remove pairs, even when makeup
            // rewrites the terminator's texture.
            ASSERT_EQ(appearance_pair_count(edit.block), static_cast<int>(pairs));
            ASSERT_EQ(edit.pair_count, pairs);
            // Without a selected category or a shown value, the position and label have nothing to
            // agree with.
            if (edit.category == kModifyCategoryCount || !edit.value_shown) continue;
            if (edit.choices == 0) {
                ASSERT_EQ(edit.position, 0);
                ASSERT_EQ(edit.value_label, "0/0");
                continue;
            }
            ASSERT_GE(edit.position, 0);
            ASSERT_LT(edit.position, edit.choices);
            ASSERT_EQ(edit.value_label,
                      std::to_string(edit.position + 1) + "/" + std::to_string(edit.choices));
            ASSERT_EQ(edit.categories[static_cast<std::size_t>(edit.category)].position,
                      edit.position);
        }
    }
}

}  // namespace
}  // namespace tovik
