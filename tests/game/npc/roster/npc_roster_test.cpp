/*
 * Checks how npc_roster turns a population's NPC records into roster entries: record 0 becomes the
 * player and the later records become numbered NPCs. The tests take the shared rich_population
 * fixture, change a few words in their own copy and compare either the entries or the error text
 * that error_of catches. Entries follow record order, and the network numbers count up in that
 * order from the caller's base.
 */
#include "npc_roster.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "population_fixture.h"

namespace npc_roster_test {
namespace {

using tovik::test::error_of;

// The added third record is a copy of the guard's that starts on node 0, which is left as the
// fixture has it, so the two NPCs should differ in start_on_chain.
tovik::Population three_records() {
    tovik::Population p = tovik::test::rich_population();
    p.nodes[1].value_c = 0x08;  // the guard starts on a chain node
    tovik::PopulationNpc idle = p.npcs[1];
    idle.id = 0x00070003u;
    idle.start_node = 0;
    idle.value_a = 0xFFFFFFFFu;
    idle.value_b = 12;
    p.npcs.push_back(idle);
    return p;
}

TEST(NpcRoster, PlayerFirstThenNumberedNpcs) {
    const tovik::Population p = three_records();
    const auto roster = tovik::npc_roster(p, 40);
    ASSERT_EQ(roster.size(), 3u);

    const tovik::NpcRosterEntry& player = roster[0];
    EXPECT_EQ(player.kind, 1);
    EXPECT_EQ(player.is_player, 1);
    EXPECT_EQ(player.network_number, -1);
    EXPECT_EQ(player.health.max_hit_points, 100);
    EXPECT_EQ(player.health.armour, 250);
    EXPECT_EQ(player.health.max_armour, 250);
    EXPECT_EQ(player.spawn, tovik::resolve_npc_spawn(p, 0));
    EXPECT_EQ(player.name, "agent.skm");
    EXPECT_EQ(player.second_name, "PLAYER");
    EXPECT_EQ(player.items, (std::vector<std::uint32_t>{1, 2}));

    EXPECT_EQ(roster[1].kind, 2);
    EXPECT_EQ(roster[1].is_npc, 1);
    // The base number goes to the first NPC, not to the player: with base 40, record 1 gets 40 and
    // record 2 gets 41.
    EXPECT_EQ(roster[1].network_number, 40);
    EXPECT_EQ(roster[1].health.armour, 50);
    EXPECT_EQ(roster[1].start_node, 1);
    EXPECT_EQ(roster[1].start_on_chain, 1);
    EXPECT_EQ(roster[1].record_index, 1u);

    EXPECT_EQ(roster[2].network_number, 41);
    EXPECT_EQ(roster[2].start_on_chain, 0);
    // Both raw words are kept here, but the item list below leaves out 0xFFFFFFFF, so the pair
    // yields the single item 12.
    EXPECT_EQ(roster[2].item_words, (std::array<std::uint32_t, 2>{0xFFFFFFFFu, 12}));
    EXPECT_EQ(roster[2].items, (std::vector<std::uint32_t>{12}));
}

TEST(NpcRoster, OnlyThePlayersRecord) {
    tovik::Population p = tovik::test::rich_population();
    p.npcs.resize(1);
    const auto roster = tovik::npc_roster(p, 0);
    ASSERT_EQ(roster.size(), 1u);
    EXPECT_EQ(roster[0].kind, 1);
    EXPECT_EQ(roster[0].network_number, -1);
}

TEST(NpcRoster, Errors) {
    tovik::Population empty = tovik::test::rich_population();
    empty.npcs.clear();
    EXPECT_EQ(error_of([&] { tovik::npc_roster(empty, 0); }),
              "NPC roster: population has no NPC records");
    tovik::Population far = tovik::test::rich_population();
    // The fixture's nodes are 0 and 1, so 2 is the first index past the end.
    far.npcs[1].start_node = 2;
    EXPECT_EQ(error_of([&] { tovik::npc_roster(far, 0); }),
              "NPC roster: start node outside the node collection");
    // Hit points become a float; a word past 2^24 would lose its low bits.
    tovik::Population strong = tovik::test::rich_population();
    strong.npcs[1].health = 0x1000001u;
    EXPECT_EQ(error_of([&] { tovik::npc_roster(strong, 0); }),
              "Actor damage: integer not exactly representable as a float");
    // 0x1000000 is 16777216, which a float holds exactly; 16777217 above has no float of its own.
    strong.npcs[1].health = 0x1000000u;
    EXPECT_EQ(tovik::npc_roster(strong, 0)[1].health.max_hit_points, 0x1000000);
}

}  // namespace
}  // namespace npc_roster_test
