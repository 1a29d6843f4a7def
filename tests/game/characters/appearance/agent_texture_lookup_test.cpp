/*
 * Checks how a replacement texture is chosen for one pair of an appearance block, and how changing
 * one texture or part carries over to the other pairs. The search goes through the cache's texture
 * keys from the closest match to the loosest and writes its result into the block. The two
 * propagate methods decide which pairs need a new key, by swap rule or by skin tone, and their
 * results follow the same matching. Most tests check neighbouring pairs as well, because an
 * unwanted write there is as wrong as a missing one.
 */
#include "agent_texture_lookup.h"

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
using test::texture_at;

// One search: the texture list, the wanted key, the agent's sex and skin tone, and the key that
// must end up in the block. With sex 0 a texture marked 1 at the front is passed over, and with
// sex 1 it is taken.
struct TextureFindCase {
    const char* what;
    std::vector<std::string> textures;
    std::string key;
    int sex;
    char tone;
    std::string expected;
};

TEST(AgentTextureFind, TriesTheSixTestsInOrderAndFallsBackToTheKey) {
    // In these 15-character keys the category is at bytes 1 to 4, the form at 6 to 8 and the tone
    // at 9, where an underscore means no tone. The wanted key has tone 5 while the cases ask for
    // tone 3, which shows that the search goes by the tone argument and not by the key's own
    // digit.
    const std::string key = "_SHIR_AAA5LOOK0";
    const std::string near_toned = "_SHIR_AAA3ABCD0", near_untoned = "_SHIR_AAA_ABCD0";
    const std::string category_toned = "_SHIR_BBB3ABCD0", category_untoned = "_SHIR_BBB_ABCD0";
    const std::string other = "_VEST_AAA3ABCD0", male_near = "1SHIR_AAA3ABCD0";
    // The first cases list the textures from the worst match to the best and then remove the best
    // one each time. A search that took the first acceptable entry of the list would fail them. An
    // exact match of the key comes before the near ones and ignores the sex marker. An X as the
    // fourth letter of a category lets TATX match PATX, while TATT and PATT stay different.
    const std::vector<TextureFindCase> cases = {
        {"same category and form with the tone first",
         {other, category_untoned, category_toned, near_untoned, near_toned},
         key,
         0,
         '3',
         near_toned},
        {"then the same category and form without a tone",
         {other, category_untoned, category_toned, near_untoned},
         key,
         0,
         '3',
         near_untoned},
        {"then the category with the tone",
         {other, category_untoned, category_toned},
         key,
         0,
         '3',
         category_toned},
        {"then the category without a tone",
         {other, category_untoned},
         key,
         0,
         '3',
         category_untoned},
        {"else the key itself, tone 5 kept", {other}, key, 0, '3', key},
        {"an empty list writes the key", {}, key, 1, '3', key},
        {"the other sex's marker is passed over",
         {male_near, near_untoned},
         key,
         0,
         '3',
         near_untoned},
        {"the agent's own marker is taken", {male_near, near_untoned}, key, 1, '3', male_near},
        {"the key itself with the tone, even of the other sex",
         {near_toned, "1SHIR_AAA3LOOK0"},
         "1SHIR_AAA3LOOK0",
         0,
         '3',
         "1SHIR_AAA3LOOK0"},
        {"the key itself without a tone beats a toned near texture",
         {near_toned, "_SHIR_AAA_LOOK0"},
         "_SHIR_AAA_LOOK0",
         0,
         '3',
         "_SHIR_AAA_LOOK0"},
        {"an X category and form by the fourth letter",
         {"_PATX_BBB3ABCD0", "_PATX_AAA3ABCD0"},
         "_TATX_AAA5LOOK0",
         1,
         '3',
         "_PATX_AAA3ABCD0"},
        {"an X category by the fourth letter alone",
         {"_TATT_BBB3ABCD0", "_PATX_BBB3ABCD0"},
         "_TATX_AAA5LOOK0",
         1,
         '3',
         "_PATX_BBB3ABCD0"},
        {"a category without X is matched whole",
         {"_PATT_AAA3ABCD0"},
         "_TATT_AAA5LOOK0",
         1,
         '3',
         "_TATT_AAA5LOOK0"},
    };
    for (const auto& c : cases) {
        AgentPartCache cache;
        cache.texture_keys = keys_of(c.textures);
        // The result goes to pair 1, and pair 0 has a shirt texture of the same category as many
        // of the cases, so a write to the wrong pair is noticed.
        AppearanceBlock block = block_of(
            {{"1SHIR_AAA_LOOK0", "_SHIR_AAA_OLD_0"}, {"1VEST_AAA_LOOK0", "_VEST_AAA_OLD_0"}});
        agent_texture_find(cache, key_bytes(c.key), 1, c.sex, c.tone, block);
        EXPECT_EQ(texture_at(block, 1), c.expected) << c.what;
        EXPECT_EQ(texture_at(block, 0), "_SHIR_AAA_OLD_0") << c.what;
    }
}

// A usable texture is in the list, so the refusals come from the sex or the pair index and not
// from a failed search.
TEST(AgentTextureFind, RefusesAnUndeterminedSexAndPairsOutsideTheBlock) {
    AgentPartCache cache;
    cache.texture_keys = keys_of({"_SHIR_AAA3ABCD0"});
    AppearanceBlock block = block_of({{"1SHIR_AAA_LOOK0", "_SHIR_AAA_OLD_0"}});
    const AppearanceBlock before = block;
    const AppearanceKey key = key_bytes("_SHIR_AAA5LOOK0");
    EXPECT_EQ(error_of([&] { agent_texture_find(cache, key, 0, 2, '3', block); }),
              "004022e0: sex 2 leaves the excluded byte unset");
    EXPECT_EQ(error_of([&] { agent_texture_find(cache, key, -1, 1, '3', block); }),
              "00341330: negative pair");
    EXPECT_EQ(error_of([&] { agent_texture_find(cache, key, 32, 1, '3', block); }),
              "00406dc0: pair past the 0x440-byte block");
    // The three refusals must leave the block as it was, so a caller that catches the error still
    // has the old look.
    EXPECT_EQ(block, before);
    // Pair 31 is the last one: its texture is at 64 + 31 x 32 + 16 = 1072 and ends at 1088, the
    // size of the block. It can be written although the look has one pair.
    agent_texture_find(cache, key, 31, 1, '3', block);
    EXPECT_EQ(texture_at(block, 31), "_SHIR_AAA3ABCD0");
}

// A male head, neck and hair look whose skin tone is 5.
AppearanceBlock toned_look() {
    // The first digit found is the 5 in the head's part key, and that is the block's tone, even
    // though the head texture says 3. The other textures cover each situation: tone 5, no tone,
    // tone 3 and tone 7.
    return block_of({{"1HEAD_AAA5FACE0", "_HEAD_AAA3SKIN0"},
                     {"1NECK_AAA_NONE0", "_NECK_AAA5SKIN0"},
                     {"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"},
                     {"1EYE-_AAA_NONE0", "_EYE-_AAA3BLUE0"},
                     {"1HAND_AAA_NONE0", "_HAND_AAA7SKIN0"}});
}

// Retoning exchanges the tone digit of a texture and then searches for the result, so pairs
// without a digit and pairs that already have the new one are left alone.
TEST(PropagateTextureChange, WithoutRulesRetonesOnlyPairsOfAnotherDigit) {
    AgentPartCache cache;
    cache.swap_rules_enabled = true;
    // The list has no eye texture, and its hand texture has tone 3 only. Retoning to 5 therefore
    // finds no eye or hand match below, and the key itself is written with its digit changed.
    cache.texture_keys = keys_of({"_NECK_AAA5SKIN0", "_NECK_AAA3SKIN0", "_HAND_AAA3SKIN0"});
    AppearanceBlock block = toned_look();
    // The new head texture brings tone 3, so the neck goes from 5 to 3 and the hand from 7 to 3,
    // both present in the list.
    cache.propagate_texture_change(block, 5, key_bytes("1HEAD_AAA5FACE0"),
                                   key_bytes("_HEAD_AAA3SKIN0"));
    EXPECT_EQ(texture_at(block, 0), "_HEAD_AAA3SKIN0");
    EXPECT_EQ(texture_at(block, 1), "_NECK_AAA3SKIN0");
    EXPECT_EQ(texture_at(block, 2), "_HAIR_AAA_RED_0");  // no tone: left
    EXPECT_EQ(texture_at(block, 3), "_EYE-_AAA3BLUE0");  // the new tone already
    EXPECT_EQ(texture_at(block, 4), "_HAND_AAA3SKIN0");

    // A new texture without a tone takes the block's tone (the first digit).
    AppearanceBlock untoned = toned_look();
    cache.propagate_texture_change(untoned, 5, key_bytes("1HAIR_AAA_CUT10"),
                                   key_bytes("_HAIR_AAA_BLUE0"));
    EXPECT_EQ(texture_at(untoned, 1), "_NECK_AAA5SKIN0");
    EXPECT_EQ(texture_at(untoned, 3), "_EYE-_AAA5BLUE0");  // the key itself, retoned
    EXPECT_EQ(texture_at(untoned, 4), "_HAND_AAA5SKIN0");

    // Only pairs below the count are looked at; with the switch off none.
    AppearanceBlock counted = toned_look();
    cache.propagate_texture_change(counted, 2, key_bytes("1HEAD_AAA5FACE0"),
                                   key_bytes("_HEAD_AAA3SKIN0"));
    // With a count of 2 the hand is pair 4 and out of reach, so it keeps tone 7.
    EXPECT_EQ(texture_at(counted, 4), "_HAND_AAA7SKIN0");
    // The switch governs retoning as well as the rules, so with it off the whole block stays the
    // same.
    cache.swap_rules_enabled = false;
    AppearanceBlock off = toned_look();
    cache.propagate_texture_change(off, 5, key_bytes("1HEAD_AAA5FACE0"),
                                   key_bytes("_HEAD_AAA3SKIN0"));
    EXPECT_EQ(off, toned_look());
}

// The rule couples the HAIR categories, so a new colour on one hair pair is passed on to the
// others, each keeping its own category and form.
TEST(PropagateTextureChange, RulesCoupleTexturesAndFailuresKeepEarlierPairs) {
    AgentPartCache cache;
    cache.swap_rules_enabled = true;
    cache.swap_rules = {test::look_coupling_rule("HAIR")};
    // The list has a blue texture for HAIR3 with form BBB but none with form CCC, which is the one
    // pair 2 needs. A near match is not enough for a rule's target, so pair 2 keeps its red
    // texture.
    cache.texture_keys = keys_of({"_HAIR_AAA_BLUE0", "_HAIR2BBB_BLUE0", "_HAIR3BBB_BLUE0"});
    AppearanceBlock block = block_of({{"1HAIR_AAA_CUT10", "_HAIR_AAA_BLUE0"},
                                      {"1HAIR2BBB_CUT10", "_HAIR2BBB_RED_0"},
                                      {"1HAIR3CCC_CUT10", "_HAIR3CCC_RED_0"},
                                      {"1SHIR_AAA_LOOK0", "_SHIR_AAA_T1__0"}});
    cache.propagate_texture_change(block, 4, key_bytes("1HAIR_AAA_CUT10"),
                                   key_bytes("_HAIR_AAA_BLUE0"));
    EXPECT_EQ(texture_at(block, 0), "_HAIR_AAA_BLUE0");
    EXPECT_EQ(texture_at(block, 1), "_HAIR2BBB_BLUE0");  // the rule's target
    EXPECT_EQ(texture_at(block, 2), "_HAIR3CCC_RED_0");  // no texture fits the target
    EXPECT_EQ(texture_at(block, 3), "_SHIR_AAA_T1__0");

    // A block of undetermined sex fails as soon as a pair needs a new tone;
    // the pair rewritten before stays.
    AppearanceBlock undetermined = block_of({{"_HAIR_AAA_CUT10", "_HAIR_AAA_BLUE0"},
                                             {"_HAIR2BBB_CUT10", "_HAIR2BBB_RED_0"},
                                             {"_BODY_AAA_NONE0", "_BODY_AAA5SKIN0"}});
    // No part key here starts with the marker 1, so the sex stays undetermined. Pair 1 is
    // rewritten by the rule, which does not need the sex. Pair 2 has tone 5 against the new 3, so
    // it needs the search, which refuses. Callers must not expect the block to be restored after
    // such an error.
    EXPECT_EQ(error_of([&] {
                  cache.propagate_texture_change(undetermined, 3, key_bytes("_HAIR_AAA_CUT10"),
                                                 key_bytes("_HAIR_AAA3BLUE0"));
              }),
              "004022e0: sex 2 leaves the excluded byte unset");
    EXPECT_EQ(texture_at(undetermined, 1), "_HAIR2BBB_BLUE0");
    // The block holds 32 pairs, so a count of 33 leads to pair 32, and the error is raised on
    // reaching it.
    EXPECT_EQ(error_of([&] {
                  cache.propagate_texture_change(block, 33, key_bytes("1SHIR_AAA_LOOK0"),
                                                 key_bytes("_SHIR_AAA_T1__0"));
              }),
              "00406dc0: pair past the 0x440-byte block");
}

// When a part changes from CUT10 to CUT20, the rule asks each coupled pair for the same change in
// its own category and form. The pair is rewritten only if the cache knows that part.
TEST(PropagatePartChange, RulesRewriteCoupledPartsAndChooseTheirTextures) {
    AgentPartCache cache;
    cache.swap_rules_enabled = true;
    cache.swap_rules = {test::look_coupling_rule("HAIR")};
    // HAIR2 is listed with both cuts and HAIR3 with CUT10 alone. That difference decides that pair
    // 1 changes below and pair 2 does not.
    cache.part_keys = keys_of({"1HAIR_AAA_CUT10", "1HAIR_AAA_CUT20", "1HAIR2BBB_CUT10",
                               "1HAIR2BBB_CUT20", "1HAIR3BBB_CUT10"});
    cache.texture_keys = keys_of({"_HAIR_AAA_RED_0", "_HAIR2BBB_RED_0"});
    // Pair 0 already holds the new part when the call is made, as it would after the caller's own
    // change. Pair 1 has a texture of form XXX, which does not fit its part, so choosing BBB shows
    // that the texture is looked up anew from the new part.
    AppearanceBlock block = block_of({{"1HAIR_AAA_CUT20", "_HAIR_AAA_OLD_0"},
                                      {"1HAIR2BBB_CUT10", "_HAIR2XXX_RED_0"},
                                      {"1HAIR3BBB_CUT10", "_HAIR3BBB_RED_0"},
                                      {"1SHIR_AAA_CUT10", "_SHIR_AAA_T1__0"}});
    cache.propagate_part_change(block, 4, key_bytes("1HAIR_AAA_CUT10"),
                                key_bytes("1HAIR_AAA_CUT20"), 1, '_');
    // The pair already holding the new part is not touched.
    EXPECT_EQ(test::part_at(block, 0), "1HAIR_AAA_CUT20");
    EXPECT_EQ(texture_at(block, 0), "_HAIR_AAA_OLD_0");
    // A coupled pair takes the new look and a texture of its form.
    EXPECT_EQ(test::part_at(block, 1), "1HAIR2BBB_CUT20");
    EXPECT_EQ(texture_at(block, 1), "_HAIR2BBB_RED_0");
    // No part has the target: unchanged.
    EXPECT_EQ(test::part_at(block, 2), "1HAIR3BBB_CUT10");
    EXPECT_EQ(texture_at(block, 2), "_HAIR3BBB_RED_0");
    // Another category is not coupled.
    EXPECT_EQ(test::part_at(block, 3), "1SHIR_AAA_CUT10");

    // This is the same hair part that was rewritten to CUT20 above, with a rule and a known target
    // still in the cache, so the switch alone keeps it unchanged.
    cache.swap_rules_enabled = false;
    AppearanceBlock off = block_of({{"1HAIR2BBB_CUT10", "_HAIR2BBB_RED_0"}});
    const AppearanceBlock before = off;
    cache.propagate_part_change(off, 1, key_bytes("1HAIR_AAA_CUT10"), key_bytes("1HAIR_AAA_CUT20"),
                                1, '_');
    EXPECT_EQ(off, before);
}

}  // namespace
}  // namespace tovik
