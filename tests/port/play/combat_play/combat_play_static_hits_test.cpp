#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "linked_level.h"
#include "material_table.h"
#include "physics_levels.h"
#include "solo_los_world.h"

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

// Without a static-hit callback a bullet's flight step looks through the
// level's collision: water across y = 12 does not stop it and becomes a
// water hit of the frame (with the cursor of its moment), a wall across y = 15
// does; the wall's surface names the material row of the hit. A step that
// falls short of the wall hits nothing, and a frame's water hits go with it.
TEST(CombatPlayStaticHits, ABulletStopsAtTheWallBeyondTheWater) {
    MaterialPropertyTable materials;
    materials.install_defaults();
    ASSERT_TRUE(materials.add_properties("F_X", 0, make_material_property("spark", 1, "HIT",
                                                                          std::nullopt, 1.0f, 0)));
    Linked l(1, [&](CombatPlayConfig& c) {
        c.bullet_static_hit = {};
        c.materials = &materials;
    });
    test::LevelMesh mesh;
    mesh.quad({-5, 12, -5}, {5, 12, -5}, {5, 12, 5}, {-5, 12, 5}, 0x80);
    mesh.quad({-5, 15, -5}, {5, 15, -5}, {5, 15, 5}, {-5, 15, 5}, 0x02);
    const std::uint64_t geometry =
        l.world.collision_world().add_geometry(test::level_col5(mesh), "pool", std::nullopt);
    l.los = solo_los_world(l.world.collision_world());
    CombatPlaySession& s = *l.session;
    ActorWorldCombat& actors = s.combat_actors();

    CombatPlayFrameInput in;
    in.dt = 0.1f;
    s.begin_frame(in);
    BulletStaticHit travel;
    travel.point = {0, 20, 0, 0};
    const std::optional<BulletStaticHit> hit =
        actors.bullet_static_collision({2, 10, -1, 1}, travel, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->point[1], 15.0f);
    travel.point = {0, 4, 0, 0};
    EXPECT_EQ(actors.bullet_static_collision({2, 10, -1, 1}, travel, 0), std::nullopt);
    const CombatPlayFrame frame = s.end_frame();
    ASSERT_EQ(frame.water_hits.size(), 2u);  // the short step crosses the water too
    for (const BulletWaterHit& water : frame.water_hits) {
        EXPECT_EQ(water.point[1], 12.0f);
        EXPECT_EQ(water.size, 1.25f);
        EXPECT_EQ(water.source.geometry, geometry);
        EXPECT_EQ(water.cursor, ActorHitEffect::Cursor{});  // no events yet, not in the update
    }

    const MaterialRow* row = actors.static_material(*hit);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->surface_name, "F_X");
}

}  // namespace combat_play_static_hits_test
