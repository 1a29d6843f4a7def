/*
 * Checks that adding to a counter also fills its level word, and that undoing a level subtracts
 * that word again.
 */
#include "agent_statistics.h"

#include <gtest/gtest.h>

#include <utility>

namespace agent_statistics_test {

using tovik::AgentStatistics;

TEST(AgentStatistics, CountersBanksAndLevelUndo) {
    AgentStatistics s;
    s.add(12, 3);
    EXPECT_EQ(s.value(12), 3u);
    EXPECT_EQ(s.value(30), 3u);  // counter 12's level word
    // The level word sits 18 places up, 12 to 30, but counter 13 has none, so word 31 stays 0.
    s.add(13, 2);
    EXPECT_EQ(s.value(13), 2u);
    EXPECT_EQ(s.value(31), 0u);
    const AgentStatistics before = s;
    for (const auto& [counter, amount] : {std::pair{31, 5}, {40, 1}, {4, 0}, {4, -3}}) {
        s.add(static_cast<std::uint8_t>(counter), amount);
        EXPECT_EQ(s.words, before.words);
    }
    // What a level added to counters 0..12 is taken back; 13..17 stay.
    AgentStatistics level;
    // Counter 7 goes 10 + 4 = 14 and returns to 10.
    level.words[7] = 10;
    level.words[15] = 9;
    level.words[40] = 3;
    level.add(7, 4);
    EXPECT_EQ(level.value(25), 4u);
    level.undo_level();
    EXPECT_EQ(level.value(7), 10u);
    EXPECT_EQ(level.value(15), 9u);
    EXPECT_EQ(level.value(25), 0u);
    EXPECT_EQ(level.words[40], 0u);
}

}  // namespace agent_statistics_test
