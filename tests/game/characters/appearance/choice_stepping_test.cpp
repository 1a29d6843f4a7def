/*
 * Checks how an editor moves through lists of parts and textures, and how it counts the choices
 * and finds the current one among them. A step starts at a list index, goes left or right to the
 * next entry that fits, writes it into one pair of the block and returns its index. Some steps
 * then carry a new tone or look on to other pairs, which is why they also take the number of
 * pairs. The counting calls leave the look alone and report a count and a position. Lists are
 * written out in each test because the expected results are indexes into them.
 */
#include "choice_stepping.h"

#include <gtest/gtest.h>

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

// Shirt textures: 0, 2 and 4 fit a male AAA shirt (4 fits every form).
AgentPartCache shirt_textures() {
    AgentPartCache cache;
    cache.texture_keys = keys_of({"_SHIR_AAA_T1__0", "_VEST_AAA_T1__0", "_SHIR_AAA_T2__0",
                                  "_SHIR_BBB_T3__0", "_SHIR_ALL_T4__0", "2SHIR_AAA_T5__0"});
    return cache;
}

// The shirt is pair 1, behind a hair pair, so a step that wrote to the wrong pair would leave the
// shirt texture unchanged and show up.
AppearanceBlock shirt_look() {
    return block_of(
        {{"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"}, {"1SHIR_AAA_LOOK0", "_SHIR_AAA_T1__0"}});
}

TEST(ChoiceStepping, TextureStepsWrapBothWaysAndFindALoneEntryAgain) {
    struct Case {
        int current, step, expected;
    };
    // From 2 a step right passes 3, whose form is BBB, and reaches 4. From 4 it passes the female
    // entry 5, wraps, and ends at 0. The current index need not fit itself: 3 leads to 4.
    const std::vector<Case> cases = {
        {0, 1, 2}, {2, 1, 4}, {4, 1, 0},  {0, -1, 4},  {2, -1, 0}, {-1, 1, 0},
        {3, 1, 4}, {5, 1, 0}, {40, 1, 0}, {40, -1, 4},  // from beyond the list: wrapped at once
    };
    const AgentPartCache cache = shirt_textures();
    for (const auto& c : cases) {
        AppearanceBlock block = shirt_look();
        const int r =
            step_texture_for_form(cache, c.step, key_bytes("1SHIR_AAA_LOOK0"),
                                  key_bytes("_SHIR_AAA_T1__0"), c.current, 1, 1, '_', block);
        EXPECT_EQ(r, c.expected) << c.current << " " << c.step;
        // The index returned and the key written must agree, so the key is looked up through the
        // result and not through the expected value.
        EXPECT_EQ(texture_at(block, 1), key_text(cache.texture_keys[static_cast<std::size_t>(r)]));
    }

    // Entry 1 is the one that fits. The search goes right round the list, comes back to where it
    // began and takes that entry again, in both directions.
    AgentPartCache lone;
    lone.texture_keys = keys_of({"_VEST_AAA_T1__0", "_SHIR_AAA_T2__0", "_SHIR_BBB_T3__0"});
    for (const int step : {1, -1}) {
        AppearanceBlock block = shirt_look();
        EXPECT_EQ(step_texture_for_form(lone, step, key_bytes("1SHIR_AAA_LOOK0"),
                                        key_bytes("_SHIR_AAA_T2__0"), 1, 1, 1, '_', block),
                  1);
        EXPECT_EQ(texture_at(block, 1), "_SHIR_AAA_T2__0");
    }
}

TEST(ChoiceStepping, AnEmptyListLeavesThePairAndEveryStepReturnsMinusOne) {
    const AgentPartCache empty;
    AppearanceBlock block = shirt_look();
    const AppearanceBlock before = block;
    const AppearanceKey part = key_bytes("1SHIR_AAA_LOOK0");
    const AppearanceKey texture = key_bytes("_SHIR_AAA_T1__0");
    for (const int step : {1, -1}) {
        EXPECT_EQ(step_texture_for_form(empty, step, part, texture, 0, 1, 1, '_', block), -1);
        EXPECT_EQ(step_texture_by_form(empty, step, part, texture, 0, 1, 1, block, 2), -1);
        EXPECT_EQ(step_texture_by_tone(empty, step, part, texture, 0, 1, 1, '_', block, 2), -1);
        // step_part is a member of the cache while the other steps are free functions that take
        // it; the result for an empty list is the same.
        EXPECT_EQ(empty.step_part(step, part, 0, 1, 1, '_', block, 2), -1);
        EXPECT_EQ(step_part_keeping_look(empty, step, part, 0, 1, 1, '_', block), -1);
    }
    // One comparison after all ten calls is enough, since none of them may write anything.
    EXPECT_EQ(block, before);
}

TEST(ChoiceStepping, PairFailuresComeBeforeTheWrite) {
    const AgentPartCache cache = shirt_textures();
    AppearanceBlock block = shirt_look();
    const AppearanceBlock before = block;
    const AppearanceKey part = key_bytes("1SHIR_AAA_LOOK0");
    const AppearanceKey texture = key_bytes("_SHIR_AAA_T1__0");
    EXPECT_EQ(
        error_of([&] { step_texture_for_form(cache, 1, part, texture, 0, -1, 1, '_', block); }),
        "00341330: negative pair");
    // Pair 32 would begin at 64 + 32 * 32 = 1088, which is 0x440 and thus the end of the block.
    // Pair 31 is the last that fits.
    EXPECT_EQ(error_of([&] { step_texture_by_form(cache, 1, part, texture, 0, 32, 1, block, 2); }),
              "00406dc0: pair past the 0x440-byte block");
    EXPECT_EQ(block, before);
}

TEST(ChoiceStepping, ExcludedMarkersFollowTheSexOrTheReferenceTexture) {
    const AgentPartCache cache = shirt_textures();
    // The part has the neutral marker '_', so the part key gives no hint of the sex.
    const AppearanceKey part = key_bytes("_SHIR_AAA_LOOK0");
    struct Case {
        int sex;
        std::string texture;
        int expected;  // stepping left from 0
    };
    // Left from 0 wraps to the last fitting entry: the female texture 5
    // unless the female marker is excluded.
    const std::vector<Case> cases = {
        {1, "_SHIR_AAA_T1__0", 4},
        {0, "_SHIR_AAA_T1__0", 5},
        {2, "2SHIR_AAA_T1__0", 4},  // undetermined: the reference's own marker
        {2, "_SHIR_AAA_T1__0", 5},
    };
    for (const auto& c : cases) {
        AppearanceBlock block = shirt_look();
        EXPECT_EQ(
            step_texture_for_form(cache, -1, part, key_bytes(c.texture), 0, 1, c.sex, '_', block),
            c.expected)
            << c.sex << " " << c.texture;
    }
}

TEST(ChoiceStepping, TextureByFormFallsBackToOtherFormsOnlyWhenNoneFits) {
    AgentPartCache cache;
    // The part has form CCC and neither entry does, so the step takes the next shirt texture of
    // another form, index 1.
    cache.texture_keys = keys_of({"_SHIR_AAA_T1__0", "_SHIR_BBB_T2__0"});
    AppearanceBlock block = block_of({{"1SHIR_CCC_LOOK0", "_SHIR_AAA_T1__0"}});
    EXPECT_EQ(step_texture_by_form(cache, 1, key_bytes("1SHIR_CCC_LOOK0"),
                                   key_bytes("_SHIR_AAA_T1__0"), 0, 0, 1, block, 1),
              1);
    // An ALL texture fits CCC. From now on one entry fits, and the step from 2 finds it again
    // instead of moving on to AAA or BBB.
    cache.texture_keys.push_back(key_bytes("_SHIR_ALL_T3__0"));
    EXPECT_EQ(step_texture_by_form(cache, 1, key_bytes("1SHIR_CCC_LOOK0"),
                                   key_bytes("_SHIR_AAA_T1__0"), 2, 0, 1, block, 1),
              2);
    EXPECT_EQ(texture_at(block, 0), "_SHIR_ALL_T3__0");
}

// A male look with skin tone 5 on head, neck and hands.
AppearanceBlock skin_look() {
    // The tone is the tenth character: AAA5 on head, neck and hands, AAA_ on the shirt, which
    // therefore has no tone to change.
    return block_of({{"1HEAD_AAA5FACE0", "_HEAD_AAA5SKIN0"},
                     {"1NECK_AAA_NONE0", "_NECK_AAA5SKIN0"},
                     {"1SHIR_AAA_LOOK0", "_SHIR_AAA_T1__0"},
                     {"1HAND_AAA_NONE0", "_HAND_AAA5SKIN0"}});
}

TEST(ChoiceStepping, AToneChangeReachesEveryPairThroughThePropagation) {
    AgentPartCache cache;
    // The rules are switched on for the propagation, although the list of swap rules stays empty.
    cache.swap_rules_enabled = true;
    cache.texture_keys = keys_of({"_HEAD_AAA5SKIN0", "_HEAD_AAA3SKIN0", "_NECK_AAA5SKIN0",
                                  "_NECK_AAA3SKIN0", "_HAND_AAA3SKIN0"});
    AppearanceBlock block = skin_look();
    // The step replaces the head's tone 5 by 3. The list holds tone 3 textures for neck and hands,
    // and these pairs follow.
    EXPECT_EQ(step_texture_by_form(cache, 1, key_bytes("1HEAD_AAA5FACE0"),
                                   key_bytes("_HEAD_AAA5SKIN0"), 0, 0, 1, block, 4),
              1);
    EXPECT_EQ(texture_at(block, 0), "_HEAD_AAA3SKIN0");
    EXPECT_EQ(texture_at(block, 1), "_NECK_AAA3SKIN0");
    EXPECT_EQ(texture_at(block, 2), "_SHIR_AAA_T1__0");
    EXPECT_EQ(texture_at(block, 3), "_HAND_AAA3SKIN0");

    // By tone: only a slotted pair propagates, so an unslotted head's new
    // tone stays on the head.
    AppearanceBlock by_tone = skin_look();
    // The 0 before the block means that no tone is asked for, so the step is free to reach the
    // entry with tone 3.
    EXPECT_EQ(step_texture_by_tone(cache, 1, key_bytes("1HEAD_AAA5FACE0"),
                                   key_bytes("_HEAD_AAA5SKIN0"), 0, 0, 1, 0, by_tone, 4),
              1);
    EXPECT_EQ(texture_at(by_tone, 0), "_HEAD_AAA3SKIN0");
    EXPECT_EQ(texture_at(by_tone, 1), "_NECK_AAA5SKIN0");
    // A tone condition leaves out textures of another digit.
    AppearanceBlock toned = skin_look();
    // Of the two head textures just entry 0 has tone 5, so the step right comes back to 0.
    EXPECT_EQ(step_texture_by_tone(cache, 1, key_bytes("1HEAD_AAA5FACE0"),
                                   key_bytes("_HEAD_AAA5SKIN0"), 0, 0, 1, '5', toned, 4),
              0);
}

TEST(ChoiceStepping, PartStepsRewriteThePartAndChooseItsTexture) {
    AgentPartCache cache;
    cache.swap_rules_enabled = true;
    // The coupling ties the looks of the hair pairs together: when one takes CUT3, the other
    // follows if the part list has such a key.
    cache.swap_rules = {test::look_coupling_rule("HAIR")};
    cache.part_keys =
        keys_of({"1HAIR_AAA_CUT10", "2HAIR_AAA_CUT20", "1HAIR_BBB_CUT10", "1HAIR_AAA_CUT30",
                 "1HAIR2AAA_CUT10", "1HAIR2AAA_CUT30", "1HAIR_AAA_NONE0"});
    cache.texture_keys = keys_of({"_HAIR_AAA_RED_0", "_HAIR_BBB_RED_0", "_HAIR2AAA_RED_0"});
    // Steps write into the block, so each scenario starts from a fresh one.
    const auto look = [] {
        return block_of(
            {{"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"}, {"1HAIR2AAA_CUT10", "_HAIR2AAA_RED_0"}});
    };
    // step_part: the female part 1 is passed over; part 2 takes a texture of
    // its own form with the pair's look; the coupled pair 1 follows.
    AppearanceBlock block = look();
    EXPECT_EQ(cache.step_part(1, key_bytes("1HAIR_AAA_CUT10"), 0, 0, 1, '_', block, 2), 2);
    EXPECT_EQ(part_at(block, 0), "1HAIR_BBB_CUT10");
    EXPECT_EQ(texture_at(block, 0), "_HAIR_BBB_RED_0");
    EXPECT_EQ(part_at(block, 1), "1HAIR2AAA_CUT10");  // it has the look CUT1 already
    // Entry 3 has look CUT3. The coupled pair keeps its slot character and form, 2AAA, and moves
    // from entry 4 to entry 5.
    EXPECT_EQ(cache.step_part(1, key_bytes("1HAIR_BBB_CUT10"), 2, 0, 1, '_', block, 2), 3);
    EXPECT_EQ(part_at(block, 1), "1HAIR2AAA_CUT30");  // coupled: the look CUT3
    // A NONE look does not propagate.
    AppearanceBlock none = look();
    // Left from 0 wraps to entry 6, whose look is NONE.
    EXPECT_EQ(cache.step_part(-1, key_bytes("1HAIR_AAA_CUT10"), 0, 0, 1, '_', none, 2), 6);
    EXPECT_EQ(part_at(none, 1), "1HAIR2AAA_CUT10");

    // Keeping the look: only parts of the same look, any form.
    AppearanceBlock keep = look();
    EXPECT_EQ(step_part_keeping_look(cache, 1, key_bytes("1HAIR_AAA_CUT10"), 0, 0, 1, '_', keep),
              2);
    EXPECT_EQ(part_at(keep, 0), "1HAIR_BBB_CUT10");
    EXPECT_EQ(part_at(keep, 1), "1HAIR2AAA_CUT10");
    // Entry 3 has another look. Entry 4 has the look CUT1 but 2 in the slot place, so it is passed
    // over as well, and the step wraps to 0.
    EXPECT_EQ(step_part_keeping_look(cache, 1, key_bytes("1HAIR_BBB_CUT10"), 2, 0, 1, '_', keep),
              0);
}

TEST(ChoiceCounts, PartTexturesCountEveryCombinationAndThePosition) {
    AgentPartCache cache;
    // For sex 1 the female DDD part drops out, and the VEST part is of another category. AAA, BBB
    // and CCC remain, with 2, 0 and 3 textures.
    cache.part_keys = keys_of({"1SHIR_AAA_LOOK0", "1SHIR_BBB_LOOK0", "2SHIR_DDD_LOOK0",
                               "1SHIR_CCC_LOOK0", "1VEST_AAA_LOOK0"});
    cache.texture_keys = keys_of({"_SHIR_AAA_T1__0", "_SHIR_CCC_T1__0", "_SHIR_AAA_T2__0",
                                  "_SHIR_CCC_T2__0", "_SHIR_CCC_T3__0", "_VEST_BBB_T1__0"});
    struct Case {
        std::string part, texture;
        int count, position;
    };
    // Positions run through the parts in list order: AAA takes 0 and 1, BBB takes 2, CCC takes 3
    // to 5. Hence T3 of CCC is at 2 + 1 + 2 = 5.
    const std::vector<Case> cases = {
        {"1SHIR_BBB_LOOK0", "_SHIR_BBB_MISS0", 6, 2},  // 2 + (0 counted as 1) + 3
        {"1SHIR_AAA_LOOK0", "_SHIR_AAA_T2__0", 6, 1},
        {"1SHIR_CCC_LOOK0", "_SHIR_CCC_T3__0", 6, 5},
        {"1SHIR_CCC_LOOK9", "_SHIR_CCC_T3__0", 6, -1},  // the part itself is not listed
    };
    for (const auto& c : cases) {
        // Reset for each case, so a position cannot be carried over from the case before.
        int position = -1;
        EXPECT_EQ(cache.count_part_textures(key_bytes(c.part), key_bytes(c.texture), position, 1, 0,
                                            kCountSameForm),
                  c.count)
            << c.part;
        EXPECT_EQ(position, c.position) << c.part;
    }
}

TEST(ChoiceCounts, TextureFlagsSelectToneFormLookAndFormChanges) {
    AgentPartCache cache;
    cache.texture_keys = keys_of({"_SHIR_AAA_T1__0", "_SHIR_AAA3T1__0", "_SHIR_BBB5T1__0",
                                  "_SHIR_AAA_T2__0", "2SHIR_ALL_T1__0", "_VEST_AAA_T1__0"});
    struct Case {
        unsigned flags;
        char tone;
        int sex;
        int count, position;
    };
    // With tone '3', entries marked '_' still count and BBB5 does not, which leaves 0, 1 and 3.
    // For the same form the ALL entry counts beside the three AAA entries.
    const std::vector<Case> cases = {
        {0, 0, 0, 5, 3},
        {0, 0, 1, 4, 3},
        {kCountFitTone, '3', 1, 3, 2},
        {kCountFitTone, 0, 1, 4, 3},  // no tone: no condition
        {kCountSameForm, 0, 0, 4, 2},
        {kCountWithLook, 0, 0, 1, 0},
        {kCountFormChanges, 0, 1, 3, 2},  // AAA, AAA, BBB, AAA counts 3
        {kCountFormChanges | kCountWithLook, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        int position = -1;
        EXPECT_EQ(
            cache.count_textures(key_bytes("_SHIR_AAA_T2__0"), position, c.sex, c.tone, c.flags),
            c.count)
            << c.flags << " " << c.sex;
        EXPECT_EQ(position, c.position) << c.flags << " " << c.sex;
    }

    AgentPartCache parts;
    parts.part_keys = keys_of({"1HAIR_AAA_CUT10", "2HAIR_AAA_CUT10", "_HAIR_BBB_CUT20",
                               "_HAIR_CCC_CUT10", "1HATS_AAA_CUT10"});
    int position = -1;
    // Marker 2 is excluded and HATS is another category, which leaves entries 0, 2 and 3. The key
    // is the third of them, at position 2.
    EXPECT_EQ(parts.count_parts(key_bytes("_HAIR_CCC_CUT10"), position, 1, false), 3);
    EXPECT_EQ(position, 2);
    position = -1;
    // The last argument limits the count to parts with the key's look CUT1, so entry 2 with CUT2
    // drops out.
    EXPECT_EQ(parts.count_parts(key_bytes("_HAIR_CCC_CUT10"), position, 1, true), 2);
    EXPECT_EQ(position, 1);
}

TEST(ChoiceCounts, AnUndeterminedSexFailsUnderEachCountsAddress) {
    const AgentPartCache cache = shirt_textures();
    const AppearanceKey key = key_bytes("_SHIR_AAA_T1__0");
    int position = -1;
    // A count needs a sex of 0 or 1 to know which marker to leave out. Unlike the texture step
    // above, it does not turn to a reference key for sex 2.
    EXPECT_EQ(error_of([&] { cache.count_parts(key, position, 2, false); }),
              "00402200: sex 2 leaves the excluded byte unset");
    EXPECT_EQ(error_of([&] { cache.count_textures(key, position, 2, 0, 0); }),
              "00401ff0: sex 2 leaves the excluded byte unset");
    EXPECT_EQ(error_of([&] { cache.count_part_textures(key, key, position, -1, 0, 0); }),
              "00401e40: sex -1 leaves the excluded byte unset");
}

}  // namespace
}  // namespace tovik
