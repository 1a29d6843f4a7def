// The agent statistics between the front end's record and a level's combat:
// the block the combat starts from, and the LAN stats timer.
#include "level_agent_statistics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "error_text.h"

namespace level_agent_statistics_test {
namespace {

using tovik::play::agent_stats_due;
using tovik::play::level_start_statistics;

TEST(LevelAgentStatistics, TheCombatStartsFromTheFrontEndsBlockOnlyWhenTheFrontEndRan) {
    std::vector<std::uint8_t> record(2936, 0);
    // Counter 3 (+08 + 12) and word 46, the last of the block (+08 + 184).
    record[0x08 + 12] = 0x34;
    record[0x08 + 13] = 0x12;
    record[0x08 + 184] = 7;
    // Past the block: not a statistic.
    record[0xC4] = 9;
    const tovik::AgentStatistics ran = level_start_statistics(record, true);
    EXPECT_EQ(ran.words[3], 0x1234u);
    EXPECT_EQ(ran.words[46], 7u);
    std::uint32_t others = 0;
    for (std::size_t w = 0; w < ran.words.size(); ++w)
        if (w != 3 && w != 46) others |= ran.words[w];
    EXPECT_EQ(others, 0u);
    EXPECT_EQ(level_start_statistics(record, false).words, tovik::AgentStatistics{}.words);
    // The block and the words are one another's.
    EXPECT_EQ(tovik::play::agent_statistics_of_block(tovik::play::agent_statistics_block(ran)).words,
              ran.words);
    const std::vector<std::uint8_t> cut(0x08 + 187, 0);
    EXPECT_EQ(tovik::test::error_of([&] { level_start_statistics(cut, true); }),
              "Combat: the front end's agent record is too short for its statistics");
}

TEST(LevelAgentStatistics, TheStatsAreDueEachTimeTheStepsPassThreeSecondsInALanGame) {
    struct Case {
        std::string name;
        bool lan = true;
        float dt = 0.0f;
        int steps = 0;
        std::vector<int> due;  // the steps (from 1) that answer true
    };
    const Case cases[] = {
        {"solo never", false, 1.0f, 10, {}},
        {"exactly 3 s is not yet", true, 1.0f, 7, {4}},
        {"quarters", true, 0.25f, 26, {13, 26}},
        {"a long step", true, 5.0f, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float timer = 0.0f;
        std::vector<int> due;
        for (int step = 1; step <= c.steps; ++step)
            if (agent_stats_due(timer, c.dt, c.lan)) due.push_back(step);
        EXPECT_EQ(due, c.due);
        if (!c.lan) {
            EXPECT_EQ(timer, 0.0f);
        }
    }
}

// A headless LAN loadout sends the whole record whenever a player is first
// seen: the local one at once, then each remote human as it comes.
TEST(LevelAgentStatistics, EachPlayerIsFirstSeenOnceByItsClientSlot) {
    struct Case {
        std::string name;
        std::uint32_t local = 0;
        std::vector<std::vector<std::uint32_t>> frames;  // the humans' keys each frame
        std::vector<bool> marked;                         // per frame
        std::array<bool, 4> seen{};
    };
    const Case cases[] = {
        {"the local player alone, once", 1, {{}, {}}, {true, false}, {false, true, false, false}},
        {"humans as they come", 0, {{0x02000001u}, {0x02000001u}, {0x02000001u, 0x03000001u}},
         {true, false, true}, {true, true, true, false}},
        // A key without a client byte and one past the four name no slot.
        {"no slot of their own", 2, {{0x00000005u, 0x09000001u}}, {true}, {false, false, true, false}},
        {"the local player's own key", 0, {{0x01000001u}}, {true}, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<bool, 4> seen{};
        std::vector<bool> marked;
        for (const std::vector<std::uint32_t>& keys : c.frames)
            marked.push_back(tovik::play::mark_first_seen(seen, c.local, keys));
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(seen, c.seen);
    }
}

}  // namespace
}  // namespace level_agent_statistics_test
