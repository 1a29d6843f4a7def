/*
 * Builds a world with one generator and six spawned entries, five of them spoiled in different
 * ways, and checks which ones the created view reports. Actor numbers tie the pieces together: the
 * host callbacks answer by actor number, and the records map holds the key that actor carries. The
 * test reads the surviving NPC as raw words, then asks for single actors, and ends with the two
 * lookup failures.
 */
#include "generator_created_view.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"

namespace generator_created_view_test {
using namespace tovik;
using tovik::test::error_of;

TEST(GeneratorCreatedView, LiveActiveNpcsUnderTheirKeys) {
    Population population;
    population.generators.resize(1);
    population.generators[0].id = 20;
    population.generators[0].value_a = 150;
    GeneratorWorld world(population);
    GeneratorState& g = *world.find(20);
    GeneratorWorld::enable(g);
    GeneratorWorld::enter_zone(g);
    GeneratorWorld::pause(g);
    g.min_spawn_distance_sq = 9.0f;
    // 5 lives; 6 is dead; 7 is disabled; 8 is deleted; 9 has no record; 10's
    // record carries another key.
    g.spawned = {{5, 0x01000005}, {6, 0x01000006}, {7, 0x01000007},
                 {8, 0x01000008}, {9, 0x01000009}, {10, 0x0100000A}};
    SpawnedNpcRecords records;
    // Serial and figure derive from the actor number so the expected words can be traced: actor 5
    // gets serial 105 and figure 10, which figure_node turns into 11.
    for (std::uint32_t a = 5; a <= 10; ++a) {
        if (a == 9) continue;
        records[a].network_word = 0x01000000u + a;
        records[a].serial = 100 + a;
        records[a].figure = a * 2;
    }
    records[10].network_word = 0x0200000A;
    GeneratorCreatedHost host;
    host.deleted = [](std::uint32_t a) { return a == 8; };
    host.enabled = [](std::uint32_t a) { return a != 7; };
    host.life_state = [](std::uint32_t a) { return static_cast<std::uint8_t>(a == 6 ? 3 : 0); };
    host.figure_node = [](std::uint64_t figure) { return static_cast<std::int32_t>(figure) + 1; };
    host.root_pose = [](std::uint32_t a) {
        std::array<float, 16> m{};
        // Actor 5 gets 500 to 515, so a shifted pose element shows up by its value.
        for (std::size_t i = 0; i < 16; ++i) m[i] = static_cast<float>(a * 100 + i);
        return m;
    };

    const auto snapshot = generator_created_view(world, population, records, 20, host);
    EXPECT_EQ(snapshot.active, 1);
    EXPECT_EQ(snapshot.paused, 1);
    EXPECT_EQ(snapshot.min_spawn_distance_sq, 9.0f);
    ASSERT_EQ(snapshot.npcs.size(), 1u);
    const auto& npc = snapshot.npcs[0].words;
    EXPECT_EQ(npc[0], 20u);
    EXPECT_EQ(npc[1], 0x01000005u);
    EXPECT_EQ(npc[2], 150u);
    EXPECT_EQ(npc[3], 105u);
    EXPECT_EQ(npc[4], 11u);
    EXPECT_EQ(std::bit_cast<float>(npc[5]), 500.0f);
    EXPECT_EQ(std::bit_cast<float>(npc[19]), 514.0f);  // the 16th float is not carried

    EXPECT_FALSE(generator_created_actor_view(records, 8, host));
    EXPECT_FALSE(generator_created_actor_view(records, 9, host));
    // A disabled actor still gets a single-actor view, with active 0, although the snapshot above
    // leaves it out.
    const auto seven = generator_created_actor_view(records, 7, host);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->key, 0x01000007);
    EXPECT_EQ(seven->active, 0);

    // ID 21 is in neither the world nor the population, so this text shows that the world is
    // searched first.
    EXPECT_EQ(error_of([&] { generator_created_view(world, population, records, 21, host); }),
              "0021da70: generator missing from the world");
    Population without_record;
    EXPECT_EQ(error_of([&] { generator_created_view(world, without_record, records, 20, host); }),
              "0021da70: generator record missing");
}

}  // namespace generator_created_view_test
