/*
 * Blood decals are tested here against a small hand-built level, to see which object a splat is
 * filed under. The fixture fills the population and the collision, derives the line-of-sight world
 * and the blood owner table from them, then hooks that table into the combat effects as ray caster
 * and decal host. A test either reads the owner table directly or sends a bullet event through the
 * combat frame effects and checks the report text, the blood decal list and the counters. These
 * build up over a level's life, so a second splat is judged against what the first one left.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "col5_fixture.h"
#include "combat_frame_effects.h"
#include "combat_play.h"
#include "effect_fixtures.h"
#include "level_combat.h"
#include "level_load.h"
#include "level_shadow_frame.h"
#include "solo_collision_world.h"
#include "solo_los_world.h"
#include "zone_tracker.h"

namespace level_blood_owners_test {
namespace {

using tovik::CombatEvent;
using tovik::CombatPlayFrame;
using tovik::Population;
using tovik::PopulationObject;

// One value serves as the panel's population id, its entry in the active zones and the zone key
// expected in the owner table, so the three must stay equal.
constexpr std::uint32_t kPanelId = 0x00020031u;

// Makes a quad from four corners, split along the diagonal from corner 0 to corner 2. The corners
// must be given in order around the edge, or the two triangles would not cover the quad.
std::vector<std::uint8_t> col_of(std::vector<std::array<float, 4>> vertices) {
    std::vector<tovik::test::Col5TriangleDesc> triangles(2);
    triangles[0].vertices = {0, 1, 2};
    triangles[1].vertices = {0, 2, 3};
    return tovik::test::write_col5(tovik::test::one_leaf_col5(std::move(vertices), triangles)).bytes;
}

// A level of one terrain floor (geometry 1, like actor 1's number) at z = 0,
// a panel standing across y = 3 (population object 0, geometry 2, owned by
// its object handle) and an object without a model (population object 1).
// The zone view sees the panel.
struct BloodLevel {
    Population population;
    tovik::play::LevelContainers containers;
    tovik::NpcLosWorld los;
    tovik::ZoneView zones;
    tovik::BloodOwnerWorld owners;
    // Declared before the particle world, which is constructed with its address; members are
    // initialised in declaration order.
    tovik::particle::ParticleDefinition effect = tovik::test::short_effect_definition();
    tovik::particle::ParticleWorld world{{&effect}};
    tovik::EffectService service;
    tovik::DecalLists decals;
    tovik::play::CombatFrameEffects effects;
    std::ostringstream out;

    // The wiring at the end stores addresses of this object's own members and a lambda holding
    // this, so a level has to stay where it was built and not be copied.
    BloodLevel() {
        population.terrain_pieces.resize(1);
        PopulationObject panel;
        panel.kind = 4;
        panel.id = kPanelId;
        panel.model = "crate.wxm";
        PopulationObject bare;
        bare.kind = 1;
        bare.id = 0x00020030u;
        bare.model = "no_wxm";
        // The order matters: the placements and receivers below are parallel to this list, index 0
        // for the panel and index 1 for the object without a model.
        population.objects = {panel, bare};
        const std::uint64_t floor = containers.collision.add_geometry(
            col_of({{-5, -5, 0, 1}, {5, -5, 0, 1}, {5, 5, 0, 1}, {-5, 5, 0, 1}}), "GROUND",
            std::nullopt);
        EXPECT_EQ(floor, 1u);
        const std::uint64_t wall = containers.collision.add_geometry(
            col_of({{-2, 3, -1, 1}, {2, 3, -1, 1}, {2, 3, 3, 1}, {-2, 3, 3, 1}}), "PANEL",
            std::nullopt);
        containers.collision.set_geometry_owner(wall, tovik::play::object_console_address(0));
        // The translation sits in elements 12 to 14, here (0, 3, 0), which puts the panel's frame
        // on its wall at y = 3.
        containers.object_placements = {
            tovik::play::ObjectPlacement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1},
            std::nullopt};
        containers.object_receivers = {4u, std::nullopt};
        los = tovik::solo_los_world(containers.collision);
        owners = tovik::play::level_blood_owners(population, containers, los, nullptr);
        zones.active = {kPanelId};
        owners.zones = &zones;
        tovik::play::init_level_decal_lists(decals);
        effects.service = &service;
        effects.world = &world;
        effects.decals = [this] { return &decals; };
        effects.blood_rays = tovik::blood_ray_caster(owners);
        effects.decal_objects = tovik::blood_owner_host(owners);
    }

    void bleed_at(float x, float y, float z) {
        CombatPlayFrame frame;
        CombatEvent e;
        // The bullet part is created first, because the fields below are written through it.
        e.bullet.emplace();
        e.bullet->kind = 7;
        e.bullet->bullet = 3;
        e.bullet->value = 38;
        e.bullet->point = {x, y, z, 1};
        frame.events.push_back(e);
        tovik::play::run_combat_frame_effects(frame, effects, {458753, 458754}, 12, 1.0f / 30.0f,
                                              out);
    }
};

TEST(LevelBloodOwners, TheLevelsObjectsAreTheGobTable) {
    BloodLevel level;
    ASSERT_EQ(level.owners.gobs.size(), 2u);
    const tovik::BloodGob& panel = level.owners.gobs[0];
    EXPECT_EQ(panel.name, "crate.wxm");
    EXPECT_EQ(panel.kind, 4u);
    EXPECT_EQ(panel.zone_key, kPanelId);
    EXPECT_EQ(panel.table_byte, 1);
    EXPECT_TRUE(panel.has_model_node);
    EXPECT_TRUE(panel.node_has_transform);
    EXPECT_EQ(panel.node_matrix[13], 3.0f);
    EXPECT_EQ(panel.receiver.present, 1);
    EXPECT_EQ(panel.receiver.instance, 4u);
    // Without a model the object has no node, receiver or table byte.
    const tovik::BloodGob& bare = level.owners.gobs[1];
    EXPECT_EQ(bare.table_byte, 0);
    EXPECT_FALSE(bare.has_model_node);
    EXPECT_EQ(bare.receiver.present, 0);
    EXPECT_TRUE(level.owners.actor_zone_keys.empty());
    EXPECT_TRUE(level.owners.nies.empty());
    // Geometry 1 is the floor; geometry 2 is the panel's wall, which has an object as owner and so
    // is not terrain.
    EXPECT_TRUE(level.owners.terrain(1));
    EXPECT_FALSE(level.owners.terrain(2));
}

// Blood beside the panel sticks to it (GOB 0, in the panel's frame); blood
// in the open over the floor finds only terrain and places nothing, where
// the floor's number used to pass for actor 1.
TEST(LevelBloodOwners, BloodSticksToThePanelTheRaysMeetAndNotToTheFloor) {
    BloodLevel level;
    level.bleed_at(0, 2.5f, 1);
    EXPECT_EQ(level.out.str(),
              "Blood decal at frame 12 (002797c0): point (0, 2.5, 1), texture 38, 1 list-2 "
              "record(s)\n");
    // Stops the test if no record was placed, before the first decal is read.
    ASSERT_EQ(level.decals.blood.count, 1);
    const tovik::Decal& blood = level.decals.blood.decals[0];
    EXPECT_EQ(blood.object, tovik::kBloodGobBase);
    EXPECT_FLOAT_EQ(blood.transform[13], -0.5f);  // 0.5 short of the panel, in its frame

    // Clears the text of the first splat, so the next comparison sees one report only.
    level.out.str("");
    level.bleed_at(0, -3, 1);
    EXPECT_EQ(level.out.str(),
              "Blood decal at frame 12 (002797c0): point (0, -3, 1), texture 38, 0 list-2 "
              "record(s)\n");
    // Still the panel's record from the first splat. Both splats count as blood decals, 2, but
    // only the first added a record, 1.
    EXPECT_EQ(level.decals.blood.count, 1);
    EXPECT_EQ(level.effects.counts.blood_decals, 2u);
    EXPECT_EQ(level.effects.counts.blood_records, 1u);
}

}  // namespace
}  // namespace level_blood_owners_test
