/*
 * Builds an AgentCreateEdit from a male and a female look over a fixture part cache, then selects
 * categories, steps them and randomizes, checking the records that result. Records 0 and 1 come
 * from the two looks, 2 and 3 take random alternates, and current_record says which one is being
 * edited. A category is selected first, since a step acts on the selected one. Category entries
 * lie in rows of eleven, one row per sex, at sex * 11 + category.
 */
#include "agent_create_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent_edit_fixtures.h"
#include "appearance_pairs.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::block_of;
using test::error_of;
using test::key_bytes;
using test::keys_of;
using test::part_at;
using test::texture_at;

using test::create_fixture_cache;
using test::create_template;
using test::female_create_block;
using test::male_create_block;
using test::set_morph_list;

AgentCreateEdit built_create_edit(const AgentPartCache& cache,
                                  const CreateCategoryTable& table = create_template()) {
    AgentCreateEdit edit;
    build_agent_create_edit(edit, cache, male_create_block(), female_create_block(), table);
    return edit;
}

// The header is made of 16-byte rows. The tests read the bone preset from row 0, the shape from
// row 1 and the skeleton from row 3, at byte 48. The text ends at the first zero byte, whatever
// follows it.
std::string header_row(const AppearanceBlock& block, std::size_t row) {
    return key_text(block_key(block, 16 * row));
}

TEST(AgentCreateBuild, TheTemplateGivesEachSexRowItsKinds) {
    const CreateCategoryTable table = create_template();
    const std::vector<int> kinds = {4, 3, 5, 1, 8, 6, 7, 1, 1, 2, 2};
    // Both sex rows have the same kinds, hence i % 11. Entries 22 and 23 belong to neither row and
    // have kind 0.
    for (std::size_t i = 0; i < 22; ++i) {
        EXPECT_EQ(table[i].kind, kinds[i % 11]) << i;
        EXPECT_EQ(table[i].pair, -1);
        EXPECT_EQ(table[i].position, 0);
    }
    EXPECT_EQ(table[22], (CategoryEntry{0, -1, 0}));
    EXPECT_EQ(table[23], (CategoryEntry{0, -1, 0}));
}

TEST(AgentCreateBuild, RecordsTakeTheirSkeletonPresetAndCategoryPairs) {
    const AgentPartCache cache = create_fixture_cache();
    AppearanceBlock female = female_create_block();
    // The female look is given the male skeleton on purpose: record 1 must still end up with
    // FEMALE.SKEL, so this row does not decide it. Nine characters, six zeros and the literal's
    // own terminator make the 16 bytes copied.
    std::memcpy(female.bytes.data() + 48, "MALE.SKEL\0\0\0\0\0\0", 16);
    AgentCreateEdit edit;
    build_agent_create_edit(edit, cache, male_create_block(), female, create_template());
    EXPECT_EQ(header_row(edit.records[0].block, 3), "MALE.SKEL");
    EXPECT_EQ(header_row(edit.records[1].block, 3), "FEMALE.SKEL");
    EXPECT_EQ(header_row(edit.records[2].block, 3), "MALE.SKEL");
    EXPECT_EQ(header_row(edit.records[3].block, 3), "FEMALE.SKEL");
    EXPECT_EQ(edit.records[0].sex, 1);
    EXPECT_EQ(edit.records[1].sex, 0);
    EXPECT_EQ(edit.records[1].tone, '3');
    EXPECT_EQ(edit.records[0].pair_count, 5u);
    EXPECT_EQ(edit.records[1].pair_count, 4u);
    EXPECT_EQ(edit.records[0].bone_preset, 0);
    EXPECT_EQ(edit.current_record, 0);
    EXPECT_EQ(edit.sex, 1);
    EXPECT_EQ(edit.tone, '5');
    EXPECT_EQ(edit.head_pair, 1);
    // One past the last category stands for no selection.
    EXPECT_EQ(edit.category, kCreateCategoryCount);
    EXPECT_EQ(edit.category_changed, 0u);
    CameraPresets presets;
    EXPECT_EQ(edit.camera_presets, cache.camera_presets(presets));
    // Sex 1's row from the male look, sex 0's from the female one; the
    // makeup is the terminator texture, a female look has no beard.
    const std::vector<int> male = {0, 0, 0, 0, 1, 1, 2, 2, 3, 5, 4};
    const std::vector<int> female_pairs = {0, 0, 0, 0, 1, 1, 2, 2, 3, 4, -1};
    for (int c = 0; c < kCreateCategoryCount; ++c) {
        EXPECT_EQ(edit.categories[static_cast<std::size_t>(11 + c)].pair, male[c]) << c;
        EXPECT_EQ(edit.categories[static_cast<std::size_t>(c)].pair, female_pairs[c]) << c;
    }

    // A look whose sex is undetermined after ordering is given the male
    // skeleton over the bytes it had: the rest of the row stays.
    AppearanceBlock odd =
        block_of({{"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"}, {"_BODY_AAA_NONE0", "_NECK_AAA5SKIN0"}},
                 "", "FEMALE.SKEL");
    build_agent_create_edit(edit, cache, male_create_block(), odd, create_template());
    EXPECT_EQ(edit.records[1].sex, 2);
    EXPECT_EQ(header_row(edit.records[1].block, 3), "MALE.SKEL");
    // MALE.SKEL and its zero cover bytes 0 to 9 of the row, so the last L of FEMALE.SKEL, at byte
    // 10, survives.
    EXPECT_EQ(edit.records[1].block.bytes[48 + 10], 'L');
    // As the current look it has no row of categories.
    EXPECT_EQ(error_of([&] {
                  // Sex 2 would need a third row: 2 * 11 + 11 = 33. As record 1 the same look was
                  // accepted, since it was not the current one.
                  build_agent_create_edit(edit, cache, odd, female_create_block(),
                                          create_template());
              }),
              "0028f760: D_0048b500 entry 33 (sex 2)");
}

TEST(AgentCreateSelect, CountsEachKindsChoices) {
    const AgentPartCache cache = create_fixture_cache();
    AgentCreateEdit edit = built_create_edit(cache);
    struct Case {
        const char* name;
        int choices, position;
        const char* label;
    };
    // position counts from 0 and the label from 1, so position 0 of 8 choices reads 1/8.
    const std::vector<Case> cases = {
        {"gender", 2, 0, "1/2"},    {"randomize", 100, 0, "1/100"}, {"bodyshape", 8, 0, "1/8"},
        {"skintone", 2, 0, "1/2"},  {"face", 1, 0, "1/1"},          {"faceshape", 3, 0, "1/3"},
        {"hairstyle", 2, 0, "1/2"}, {"haircolor", 2, 0, "1/2"},     {"eyecolor", 3, 0, "1/3"},
        {"makeup", 2, 0, "1/2"},    {"beard", 2, 0, "1/2"},
    };
    for (const auto& c : cases) {
        cache.select_create_category(edit, c.name);
        EXPECT_EQ(edit.choices, c.choices) << c.name;
        EXPECT_EQ(edit.position, c.position) << c.name;
        EXPECT_EQ(edit.value_label, c.label) << c.name;
        EXPECT_EQ(edit.value_shown, 1);
    }
    // The loop ended on beard, so selecting it again is no change and must leave the flag at 0. An
    // unknown name such as cape clears the selection, the count and the label.
    edit.category_changed = 0;
    cache.select_create_category(edit, "beard");
    EXPECT_EQ(edit.category_changed, 0u);
    cache.select_create_category(edit, "cape");
    EXPECT_EQ(edit.category, kCreateCategoryCount);
    EXPECT_EQ(edit.choices, 0);
    EXPECT_EQ(edit.value_label, "");
}

TEST(AgentCreateStep, GenderTogglesTheLookAndResetsAPairPastTheOther) {
    AgentPartCache cache = create_fixture_cache();
    // Without a NECK record the neck pair is sorted last, past the female
    // look's pairs.
    cache.man_sort_records.erase(cache.man_sort_records.begin());
    AgentCreateEdit edit = built_create_edit(cache);
    cache.select_create_category(edit, "gender");
    // The male look has pairs 0 to 4 and the female look only 0 to 3. Pair 4 does not exist after
    // the toggle, so the step falls back to pair 0, and toggling back does not restore the 4.
    ASSERT_EQ(edit.pair, 4);
    cache.step_create_choice(edit, false, true);
    EXPECT_EQ(edit.current_record, 1);
    EXPECT_EQ(edit.gender, 1);
    EXPECT_EQ(edit.sex, 0);
    EXPECT_EQ(edit.tone, '3');
    EXPECT_EQ(edit.pair, 0);
    EXPECT_EQ(edit.head_pair, 0);
    EXPECT_EQ(edit.texture_index,
              exact_key_index(cache.texture_keys, block_key(edit.records[1].block, 80)));
    EXPECT_EQ(edit.position, 1);
    EXPECT_EQ(edit.categories[0].position, 1);  // the female row's entry
    cache.step_create_choice(edit, false, true);
    EXPECT_EQ(edit.current_record, 0);
    EXPECT_EQ(edit.sex, 1);
    EXPECT_EQ(edit.pair, 0);
    EXPECT_EQ(edit.position, 0);
}

TEST(AgentCreateStep, PartTextureBonePresetAndShapeSteps) {
    const AgentPartCache cache = create_fixture_cache();
    AgentCreateEdit edit = built_create_edit(cache);
    cache.select_create_category(edit, "hairstyle");
    cache.step_create_choice(edit, false, true);
    // A new hair part takes its texture along: both keys change to BBB names.
    EXPECT_EQ(part_at(edit.records[0].block, 2), "1HAIR_BBB_CUT10");
    EXPECT_EQ(texture_at(edit.records[0].block, 2), "_HAIR_BBB_RED_0");
    EXPECT_EQ(edit.part_index, 5);
    EXPECT_EQ(edit.texture_index, 6);
    EXPECT_EQ(edit.value_label, "2/2");

    cache.select_create_category(edit, "eyecolor");
    // The two flags are back and forward. Back from the first of three choices goes round to the
    // last, 3/3.
    cache.step_create_choice(edit, true, false);
    EXPECT_EQ(texture_at(edit.records[0].block, 3), "_EYE-_AAA_BRN_0");
    EXPECT_EQ(edit.value_label, "3/3");

    // A bone preset step back from the first selects the last.
    cache.select_create_category(edit, "bodyshape");
    cache.step_create_choice(edit, true, false);
    // There are eight presets, 0 to 7: back from 0 gives 7, and forward from 7 gives 0 again,
    // BONE_MAN.
    EXPECT_EQ(edit.records[0].bone_preset, 7);
    EXPECT_EQ(header_row(edit.records[0].block, 0), "BONE_LAST");
    cache.step_create_choice(edit, false, true);
    EXPECT_EQ(header_row(edit.records[0].block, 0), "BONE_MAN");

    cache.select_create_category(edit, "faceshape");
    cache.step_create_choice(edit, false, true);
    EXPECT_EQ(edit.shape_morph, 2);
    EXPECT_EQ(header_row(edit.records[0].block, 1), "SHAPE_LONG");
    EXPECT_EQ(edit.records[0].shape_not_base, 1);
    // The other looks are untouched.
    EXPECT_EQ(edit.records[2].block.bytes, built_create_edit(cache).records[2].block.bytes);
}

TEST(AgentCreateRandomize, TheAlternatesAreAOneStepHistoryAroundTheLook) {
    const AgentPartCache cache = create_fixture_cache();
    AgentCreateEdit edit = built_create_edit(cache);
    const AppearanceBlock start = edit.records[0].block;
    EXPECT_EQ(cache.reroll_create_alternates(edit, 1, false, edit.random_seed), '5');
    cache.select_create_category(edit, "randomize");
    std::vector<AppearanceBlock> shown;
    for (int press = 0; press < 3; ++press) {
        cache.step_create_choice(edit, false, true);
        shown.push_back(edit.current().block);
    }
    EXPECT_NE(shown[0], start);
    EXPECT_NE(shown[1], shown[0]);
    EXPECT_NE(shown[2], shown[1]);
    cache.step_create_choice(edit, true, false);
    // Back returns the look of the second press, not a new random one. current_record is still 0,
    // so the looks change by content and not by switching records. Three presses forward and one
    // back leave position 2.
    EXPECT_EQ(edit.current().block, shown[1]);
    EXPECT_EQ(edit.current_record, 0);
    EXPECT_EQ(header_row(edit.current().block, 3), "MALE.SKEL");
    EXPECT_EQ(edit.position, 2);
}

TEST(AgentCreateRandomize, OneSeedFromOneLookGivesOneLook) {
    const AgentPartCache cache = create_fixture_cache();
    AgentCreateEdit edit = built_create_edit(cache);
    // The arguments are the target record, the direction and the seed. The draw starts from the
    // current look, record 0, and not from what record 2 held, so repeating seed 0 gives the same
    // block.
    cache.randomize_edited_appearance(edit, 2, 1, 0);
    const AppearanceBlock first = edit.records[2].block;
    EXPECT_NE(first, edit.records[0].block);
    cache.randomize_edited_appearance(edit, 2, 1, 0);
    EXPECT_EQ(edit.records[2].block, first);
    cache.randomize_edited_appearance(edit, 2, 1, 1);
    EXPECT_NE(edit.records[2].block, first);
    // The edit has records 0 to 3, so 4 is refused.
    EXPECT_EQ(error_of([&] { cache.randomize_edited_appearance(edit, 4, 1, 0); }),
              "0028cde0: model 4");
}

TEST(AgentCreateRandomize, ABoneIndexBelowZeroWrapsPastTheEnd) {
    const AgentPartCache cache = create_fixture_cache();
    // Only the body shape moves: every other category changes nothing.
    CreateCategoryTable table = create_template();
    for (auto& entry : table) entry.kind = 2;
    table[11 + 2].kind = 5;
    AgentCreateEdit edit = built_create_edit(cache, table);
    ASSERT_TRUE(cache.select_bone_preset(edit.records[0], 1));
    // Seed 2 draws n = 3 first: g = 1 - 3 = -2, then 8 + 2 = 10, then 2.
    cache.randomize_edited_appearance(edit, 2, -1, 2);
    // An index below zero is not wrapped by plain modulo, which would turn -2 into 6. Its size is
    // added to the eight presets, 8 + 2 = 10, and 10 then comes down to 2.
    EXPECT_EQ(edit.records[2].bone_preset, 2);
    EXPECT_EQ(header_row(edit.records[2].block, 0), "BONE_SHORT");
    const AppearanceBlock look = edit.records[2].block;
    // Seed 0 draws n = 1: 1 + 1 = 2.
    cache.randomize_edited_appearance(edit, 3, 1, 0);
    // This draw also starts from record 0's preset 1, not from the 2 that record 2 was just given.
    EXPECT_EQ(edit.records[3].bone_preset, 2);
    // Only the preset row differs from the current look.
    AppearanceBlock expected = edit.records[0].block;
    std::memcpy(expected.bytes.data(), look.bytes.data(), 16);
    EXPECT_EQ(edit.records[2].block, expected);
}

TEST(AgentCreateRecords, LoadingKeepsTheTargetsOrderingAndSkeleton) {
    const AgentPartCache cache = create_fixture_cache();
    AgentCreateEdit edit = built_create_edit(cache);
    cache.select_bone_preset(edit.records[1], 4);
    cache.load_edited_appearance(edit, 0, 1);
    // The arguments are target and source. Sex, parts and preset come from record 1, but record 0
    // keeps its own skeleton row and its count of five ordered pairs, though the loaded look has
    // four.
    EXPECT_EQ(edit.records[0].sex, 0);
    EXPECT_EQ(part_at(edit.records[0].block, 0), "2NECK_AAA_NONE0");
    EXPECT_EQ(header_row(edit.records[0].block, 3), "MALE.SKEL");
    EXPECT_EQ(header_row(edit.records[0].block, 0), "BONE_SLIM");
    EXPECT_EQ(edit.records[0].pair_order.count, 5u);

    EditedAppearance look = edit.records[1];
    std::memcpy(look.block.bytes.data(), "BONE_WIDE\0\0\0\0\0\0", 16);
    // An index of -1 means find the preset by the name in row 0: BONE_WIDE is number 3. An unknown
    // name or an index past 7 returns false and leaves bone_preset as it was.
    EXPECT_TRUE(cache.select_bone_preset(look, -1));
    EXPECT_EQ(look.bone_preset, 3);
    std::memcpy(look.block.bytes.data(), "BONE_NONE\0\0\0\0\0\0", 16);
    EXPECT_FALSE(cache.select_bone_preset(look, -1));
    EXPECT_FALSE(cache.select_bone_preset(look, 8));
    EXPECT_EQ(look.bone_preset, 3);
}

TEST(AgentCreateMorphs, ShapeStepsSkipOtherNamesAndKeepALoneBase) {
    AgentPartCache cache = create_fixture_cache();
    EditedAppearance look;
    // Only names beginning with SHAPE_ are counted and stepped to, but the number a step returns
    // is an index in the whole list: in FACE_A, SHAPE_BASE, FACE_B the base is entry 1.
    EXPECT_EQ(cache.count_shape_morphs(1), 3);
    EXPECT_EQ(cache.step_shape_morph(look, -1, 0, 1), 3);
    EXPECT_EQ(key_text(block_key(look.block, 16)), "SHAPE_WIDE");
    EXPECT_EQ(cache.step_shape_morph(look, 1, 0, 1), 2);

    set_morph_list(cache, 0, {"FACE_A", "SHAPE_BASE", "FACE_B"});
    look.shape_not_base = 1;
    // With one shape in the list a step lands on that shape again. shape_not_base was set to 1
    // beforehand to show that landing on the base clears it.
    EXPECT_EQ(cache.step_shape_morph(look, 1, 0, 0), 1);
    EXPECT_EQ(key_text(block_key(look.block, 16)), "SHAPE_BASE");
    EXPECT_EQ(look.shape_not_base, 0);
    EXPECT_EQ(cache.step_shape_morph(look, 1, 1, 0), 1);
    EXPECT_EQ(look.shape_morph, 1);

    set_morph_list(cache, 1, {"FACE_A", "FACE_B"});
    // With no SHAPE_ name in the list a step has nowhere to land, so it must end in an error and
    // not in an endless search.
    EXPECT_EQ(error_of([&] { cache.step_shape_morph(look, 1, 0, 1); }),
              "0038df00: morph list 1 has no \"SHAPE_\" entry (the original loops forever)");
    EXPECT_EQ(error_of([&] { cache.count_shape_morphs(2); }),
              "0038de20: sex 2 indexes past D_005712f8");
    EXPECT_EQ(error_of([&] { cache.step_shape_morph(look, 1, 0, -1); }),
              "0038df00: sex -1 indexes past D_005712f8");
    AgentCreateEdit edit;
    // 2 * 11 + 2 = 24 is refused, although entries 22 and 23 exist past the two rows. For sex 1
    // and category 10 the result is entry 21 itself, compared by address, so a write through it
    // changes the edit.
    EXPECT_EQ(error_of([&] { create_category_entry(edit, 2, 2, kStepCreateChoice); }),
              "0028c390: D_0048b500 entry 24 (sex 2)");
    EXPECT_EQ(&create_category_entry(edit, 1, 10, kStepCreateChoice), &edit.categories[21]);
}

}  // namespace
}  // namespace tovik
