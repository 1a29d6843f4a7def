#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "linked_level.h"

namespace combat_play_static_hits_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::linked_level::Linked;

// A static hit names a terrain key (its ID, no damage), a population object
// (its ID; the damage goes to the population) or a path node; anything else
// fails with the sentence of each question.
TEST(CombatPlayStaticHits, TerrainPopulationAndNodes) {
    std::vector<std::string> damaged;
    Linked l(1, [&](CombatPlayConfig& c) {
        c.terrain_keys = {{0xB0000001, 41}, {0xB0000001, 42}};
        c.population_object_id = [](std::uint64_t h) -> std::optional<std::int32_t> {
            if (h == 0xC0000002) return 77;
            return std::nullopt;
        };
        c.population_damage = [&](std::uint64_t h, std::uint64_t source, std::uint8_t kind,
                                  float amount) {
            damaged.push_back(CombatPlaySession::hex_text(h) + " " + std::to_string(source) + " " +
                              std::to_string(kind) + " " + std::to_string(amount));
        };
    });
    CombatPlaySession& s = *l.session;
    s.npc_perception_link(l.perception());  // the path nodes
    ActorWorldCombat& actors = s.combat_actors();
    EXPECT_EQ(actors.static_object_generation(0xB0000001), 41);  // the first match
    EXPECT_EQ(actors.static_object_generation(0xC0000002), 77);
    EXPECT_EQ(actors.static_object_generation(0xE0000001), 501);
    EXPECT_EQ(error_of([&] { actors.static_object_generation(0xC0000003); }),
              "Combat play: a static hit object that is neither a terrain, a population object "
              "nor a node (its class is not hosted)");

    actors.damage_static_object(0xB0000001, 0x100000, 2, 5.0f);
    EXPECT_TRUE(damaged.empty());
    actors.damage_static_object(0xC0000002, 0x100000, 2, 5.0f);
    EXPECT_EQ(damaged, (std::vector<std::string>{CombatPlaySession::hex_text(0xC0000002) +
                                                 " 1048576 2 5.000000"}));
    EXPECT_EQ(error_of([&] { actors.damage_static_object(0xE0000001, 0, 1, 1.0f); }),
              "Combat play: static damage on an object that is neither a terrain nor a "
              "population object (its +100 is not hosted)");
}

}  // namespace combat_play_static_hits_test
