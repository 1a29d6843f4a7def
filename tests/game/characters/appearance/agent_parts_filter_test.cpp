/*
 * Checks which part rows stay locked for an agent, how the points that unlock them are added up,
 * and how a look's patch textures are moved off locked patches. The points computed from the
 * agent, its extras and the level data are passed into the filter, which rewrites the list of
 * locked row indices and remembers its length in the agent. Settling then works on the bytes of an
 * appearance block, given locked names and the known texture names. The agent is addressed by byte
 * offset, so the expectations depend on exact word positions.
 */
#include "agent_parts_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_edit_fixtures.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::block_of;
using test::error_of;
using test::texture_at;

// The second field is the number of points a row needs, and a row is locked while it needs more
// than the agent has. With 0 points rows 1, 3 and 4 are locked, and with 2 points only row 3,
// which needs 3. The tests refer to rows by these indices, so inserting a row changes their
// expectations.
std::vector<AgentPartRow> part_rows() {
    return {{"1HAIR_AAA_CUT20", 0, 0},
            {"_PATC1AAA_PA010.TDX", 1, 0},
            {"_PATC1AAA_PA020", 0, 0},
            {"1VEST_AAA_VST20", 3, 0},
            {"_PATC3AAA_H01_0", 2, 0}};
}

// A count of -1 means that none has been remembered yet. The first filtering then stores its count
// without reporting new parts, since there is nothing to compare it with.
AgentData fresh_agent() {
    AgentData agent;
    agent.set_word(kAgentLockedPartCount, -1);
    return agent;
}

// The flag is raised when the locked count falls below the remembered one. The same agent is
// therefore used for all three calls, which find 3, 3 and then 1 locked rows.
TEST(AgentPartsFilter, FirstCallRemembersTheCountAndMorePointsRaiseTheFlag) {
    AgentData agent = fresh_agent();
    const AgentExtras extras;
    std::vector<std::int32_t> locked;
    filter_agent_parts(locked, agent, extras, part_rows(), 0);
    EXPECT_EQ(locked, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(agent.word(kAgentLockedPartCount), 3);
    EXPECT_EQ(agent.word(kAgentNewPartsUnlocked), 0);
    // The same list again changes nothing.
    filter_agent_parts(locked, agent, extras, part_rows(), 0);
    EXPECT_EQ(agent.word(kAgentNewPartsUnlocked), 0);

    // Objective bit 3 is worth 2 points: a row needing exactly 2 unlocks.
    AgentLevelData level;
    // Only bit 3 is set in the agent's word at 132, so the objective for bit 4 adds none of its 50
    // points and the total is exactly 2.
    level.objectives = {{3, 2}, {4, 50}};
    agent.set_word(132, 1 << 3);
    filter_agent_parts(locked, agent, extras, part_rows(),
                       agent_unlock_points(agent, extras, level));
    EXPECT_EQ(locked, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(agent.word(kAgentLockedPartCount), 1);
    EXPECT_EQ(agent.word(kAgentNewPartsUnlocked), 1);
}

// Starting from {1, 3, 4}, unlocking a row overwrites it with the last entry and shortens the
// list, so the order is not kept: unlocking 1 gives {4, 3}.
TEST(AgentPartsFilter, SingleUnlocksTakeTheLastEntrysPlace) {
    struct Case {
        std::vector<std::int32_t> unlocked;
        std::int32_t count;
        std::vector<std::int32_t> expected;
    };
    const std::vector<Case> cases = {
        {{1}, 1, {4, 3}},     // the last entry moves into the freed place
        {{4, 9}, 2, {1, 3}},  // 9 is not locked: nothing
        {{1, 3}, 1, {4, 3}},  // only the first +b5c entries count
        {{3, 1, 4}, 0, {1, 3, 4}},
    };
    for (const auto& c : cases) {
        AgentData agent = fresh_agent();
        agent.unlocked_part_rows = c.unlocked;
        agent.set_word(kAgentUnlockedPartCount, c.count);
        std::vector<std::int32_t> locked;
        filter_agent_parts(locked, agent, {}, part_rows(), 0);
        EXPECT_EQ(locked, c.expected) << c.count;
    }
    // The count word says 3 but the vector holds 2 rows, so the filter refuses instead of reading
    // past the vector. The remembered count is still -1 afterwards, which means a later call still
    // acts as the first.
    AgentData agent = fresh_agent();
    agent.unlocked_part_rows = {1, 3};
    agent.set_word(kAgentUnlockedPartCount, 3);
    std::vector<std::int32_t> locked = {7};
    EXPECT_EQ(error_of([&] { filter_agent_parts(locked, agent, {}, part_rows(), 0); }),
              "Parts filter 00332500: +b5c counts more parts than the agent's vector holds");
    EXPECT_EQ(agent.word(kAgentLockedPartCount), -1);
}

// The amounts have different magnitudes, so a wrong total shows which source was missed or counted
// by mistake. For instance, 1000 too many would mean that the unset objective bit 2 was counted.
TEST(AgentUnlockPoints, AddsCountersObjectivesRatingsAndEarnedAwards) {
    AgentData agent;
    // Statistics are words starting at offset 8. Numbers 14 and 15 hold 2 and 1 and earn 5 points
    // each time, 15 in all. Number 20 holds 40, which meets the rating threshold of 40 but not
    // that of 41.
    agent.set_word(8 + 4 * 14, 2);
    agent.set_word(8 + 4 * 15, 1);
    agent.set_word(8 + 4 * 20, 40);
    agent.set_word(132, static_cast<std::int32_t>(0x80000002u));
    agent.set_word(136, 1);
    AgentExtras extras;
    // An award counts once if its entry is not 0, so the 2 adds 700 and not 1400, and the group
    // gives 60 + 700 = 760.
    extras[1] = {0, 1, 2};
    AgentLevelData level;
    level.objectives = {{1, 100}, {2, 1000}, {32, 7}, {-1, 20000}};
    level.ratings = {{20, 300, 40}, {20, 3000, 41}};
    level.award_values[1] = {5, 60, 700};
    // 5 x 3 + 100 + 7 + 20000 (bit -1 reads bit 31 of the first word) + 300 + 760
    EXPECT_EQ(agent_unlock_points(agent, extras, level), 15 + 100 + 7 + 20000 + 300 + 760);

    struct Failure {
        AgentLevelData level;
        const char* message;
    };
    // Each level reads just outside the range. Bit 512 lies in word 132 + 4 x 16 = 196 (c4), one
    // past the last, and rating statistic 47 is at 8 + 4 x 47 = 196 as well. Bit -1024 lies at 132
    // - 128 = 4, below offset 8.
    AgentLevelData high, low, pointer;
    high.objectives = {{512, 1}};
    low.objectives = {{-1024, 1}};  // word 1, before the statistics
    pointer.ratings = {{47, 1, 0}};
    const std::vector<Failure> failures = {
        {high, "Agent refill: an objective bit lies outside +8..+c3"},
        {low, "Agent refill: an objective bit lies outside +8..+c3"},
        {pointer, "Agent refill: a rating reads the level vector's pointer words"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(error_of([&] { agent_unlock_points(agent, {}, f.level); }), f.message);
    // Both bits are accepted, and the total is 0 because an empty agent has neither set.
    AgentLevelData lower_edge;
    lower_edge.objectives = {{-1023, 1}, {511, 1}};  // words 2 and 48: the edges
    EXPECT_EQ(agent_unlock_points(AgentData{}, {}, lower_edge), 0);
}

// The PATC1 pair is pair 1. The terminator follows the three pairs as pair 3, and its texture
// field can carry the hat patch.
AppearanceBlock patched_look(const std::string& patc1, const std::string& terminator) {
    return block_of({{"1SHIR_AAA_LOOK0", "_SHIR_AAA_T1__0"},
                     {"1PATC1AAA_PA010", patc1},
                     {"1HAIR_AAA_CUT10", "_HAIR_AAA_RED_0"}},
                    terminator);
}

// A patch is available if its texture name is known and not locked. If the current one is not, its
// two-digit number is counted up for at most 32 tries, and the first available name is written, or
// nothing if there is none.
TEST(PatchTextureSettling, LockedOrUnknownPatchesMoveToTheNextAvailableNumber) {
    const std::vector<std::string> names = {"_PATC1AAA_PA010", "_PATC1AAA_PA020", "_PATC3AAA_H01_0",
                                            "_PATC3AAA_H02_0", "_PATC2AAA_PA030"};
    struct Case {
        const char* what;
        std::string patc1, terminator;
        std::vector<std::string> locked;
        std::string patc1_after, terminator_after;
    };
    const std::vector<Case> cases = {
        {"a locked patch advances 01 to 02",
         "_PATC1AAA_PA010",
         "",
         {"_PATC1AAA_PA010"},
         "_PATC1AAA_PA020",
         ""},
        {"an available patch stays",
         "_PATC1AAA_PA010",
         "",
         {"_PATC1AAA_PA020"},
         "_PATC1AAA_PA010",
         ""},
        {"a locked name with an extension hides nothing",
         "_PATC1AAA_PA010",
         "",
         {"_PATC1AAA_PA010.TDX"},
         "_PATC1AAA_PA010",
         ""},
        {"an unknown patch with no known number within 32 stays",
         "_PATC1AAA_PA9-0",
         "",
         {},
         "_PATC1AAA_PA9-0",
         ""},
        {"32 misses keep the texture", "_PATC1AAA_PA500", "", {}, "_PATC1AAA_PA500", ""},
        {"the hat patch at the terminator numbers bytes 11-12",
         "_PATC1AAA_PA020",
         "_PATC3AAA_H01_0",
         {"_PATC3AAA_H01_0"},
         "_PATC1AAA_PA020",
         "_PATC3AAA_H02_0"},
    };
    for (const auto& c : cases) {
        AppearanceBlock block = patched_look(c.patc1, c.terminator);
        settle_patch_textures(block.bytes.data(), block.bytes.size(), c.locked, names);
        EXPECT_EQ(texture_at(block, 1), c.patc1_after) << c.what;
        EXPECT_EQ(texture_at(block, 3), c.terminator_after) << c.what;
        // The shirt texture is no patch, so it must come through each case unchanged.
        EXPECT_EQ(texture_at(block, 0), "_SHIR_AAA_T1__0") << c.what;
    }
    // "9-" advances to "10", then on to 11 ... within 32 tries.
    AppearanceBlock block = patched_look("_PATC1AAA_PA9-0", "");
    // The farther number 13 is listed before 10, so the result shows that the next number wins and
    // not the first name in the list.
    settle_patch_textures(block.bytes.data(), block.bytes.size(), {},
                          {"_PATC1AAA_PA130", "_PATC1AAA_PA100"});
    EXPECT_EQ(texture_at(block, 1), "_PATC1AAA_PA100");
    // A block without a PATC2 pair and with a zero terminator texture: the
    // PATC2 row name is available, nothing else changes.
    const AppearanceBlock before = patched_look("_PATC1AAA_PA010", "");
    AppearanceBlock untouched = before;
    settle_patch_textures(untouched.bytes.data(), untouched.bytes.size(), {"_PATC2AAA_PA030"},
                          names);
    EXPECT_EQ(untouched, before);
}

TEST(PatchTextureSettling, RefusesBadBlocksAndNames) {
    AppearanceBlock block = patched_look("_PATC1AAA_PA010", "");
    // The block must be exactly 0x440 = 1088 bytes, so 1000 is refused before any slot is read.
    EXPECT_EQ(error_of([&] { settle_patch_textures(block.bytes.data(), 1000, {}, {}); }),
              "Appearance parts 00405a60: the appearance block is not 0x440 bytes");
    EXPECT_EQ(error_of([&] {
                  // The length is given explicitly, since the literal would otherwise end at its
                  // NUL and the name would look like a plain short one.
                  settle_patch_textures(block.bytes.data(), block.bytes.size(),
                                        {std::string("_PATC1\0AAA", 10)}, {});
              }),
              "Appearance parts 00405a60: a part row name holds a NUL");
    // Part keys fill all 32 pairs, the last starting at 64 + 31 x 32 = 1056. No terminator is
    // left, so the search for one goes on to 1088, the end of the block, and is refused.
    AppearanceBlock full;
    for (std::size_t i = 0; i < 32; ++i) {
        const AppearanceKey key = test::key_bytes("1SHIR_AAA_LOOK0");
        std::copy(key.begin(), key.end(), full.bytes.begin() + 64 + 32 * static_cast<long>(i));
    }
    EXPECT_EQ(
        error_of([&] { settle_patch_textures(full.bytes.data(), full.bytes.size(), {}, {}); }),
        "Appearance parts 00405a60: a slot read past the 0x440-byte appearance block");
    // Offset 64 + 32 + 1 is the second pair's part name after its leading marker, which makes the
    // comparison independent of that marker.
    EXPECT_TRUE(block_name_equals(block.bytes.data(), block.bytes.size(), 64 + 32 + 1, "PATC1"));
    EXPECT_FALSE(block_name_equals(block.bytes.data(), block.bytes.size(), 64 + 1, "PATC1"));
    full.bytes[1086] = 'S';
    full.bytes[1087] = 'H';
    // A NUL in the name ends the comparison before the block's end.
    EXPECT_TRUE(
        block_name_equals(full.bytes.data(), full.bytes.size(), 1086, std::string("SH\0", 3)));
    // S and H match the last two bytes, so the third letter would need byte 1088. The comparison
    // fails with an error there, since the letters so far do not settle the answer.
    EXPECT_EQ(
        error_of([&] { block_name_equals(full.bytes.data(), full.bytes.size(), 1086, "SHIR_"); }),
        "Appearance parts 00405a60: a slot read past the 0x440-byte appearance block");
}

}  // namespace
}  // namespace tovik
