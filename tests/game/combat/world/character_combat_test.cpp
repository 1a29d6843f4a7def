/*
 * Checks that changes made on one side of a small combat world are seen on the other: hit parts
 * and attach slots replaced through CombatHitModels show up in ActorWorldCombat, and slot bytes
 * set on the CombatWorld are read back through GearCombat. Both tests use the same three-actor
 * setup, in which only actor 1 has a hit model, so actor 0 serves for the cases without one.
 */
#include "character_combat.h"

#include <gtest/gtest.h>

#include "combat_world_fixture.h"
#include "error_text.h"

namespace character_combat_test {

using tovik::test::CombatActorsWorld;
using tovik::test::error_of;

// Members stand in dependency order: combat is built over database and actors, and actors over the
// world in w, so reverse destruction drops each user before what it uses.
struct CharacterWorld {
    CombatActorsWorld w;
    tovik::WeaponDatabase database;
    std::unique_ptr<tovik::ActorWorldCombat> actors;
    std::unique_ptr<tovik::CombatWorld> combat;
    CharacterWorld() {
        database.records.resize(104);
        tovik::ActorWorldCombatConfig c = w.config();
        c.models[1] = tovik::test::hand_model();
        actors = std::make_unique<tovik::ActorWorldCombat>(w.world, std::move(c));
        combat = std::make_unique<tovik::CombatWorld>(database, *actors, w.world.random_state());
        combat->construct_inventories({0}, w.world.size());
    }
};

TEST(CharacterCombat, LookChangesReachTheHitModels) {
    CharacterWorld s;
    tovik::CombatHitModels models(*s.actors);
    models.replace_hit_parts(1, std::vector<tovik::HitPart>(5));
    EXPECT_EQ(s.actors->gore(1).arrays.size(), 5u);
    EXPECT_EQ(s.actors->model(1).parts.size(), 5u);
    EXPECT_EQ(error_of([&] { models.replace_hit_parts(0, {}); }),
              "0038c920: body switch on an actor without a hit model");
    tovik::AttachSet slots = tovik::test::hand_model().attach_points;
    slots[7].node_word = 9;
    models.set_attach_slots(1, slots);
    ASSERT_NE(s.actors->attach_points(1), nullptr);
    EXPECT_EQ((*s.actors->attach_points(1))[7].node_word, 9u);
}

TEST(CharacterCombat, TheGearDrawingReadsTheCombatWorld) {
    CharacterWorld s;
    const tovik::GearCombat gear = tovik::gear_combat(*s.combat, *s.actors);
    EXPECT_EQ(gear.actor_count(), 3u);
    s.combat->set_slot_visible(1, 0, 0);  // slot 0 sits on point 3
    s.combat->set_slot_flag(1, 4, 1);     // slot 4 on point 8
    EXPECT_EQ(gear.hidden_byte(1, 3), 1);
    EXPECT_EQ(gear.render_byte(1, 8), 1);
    EXPECT_EQ(error_of([&] { gear.render_byte(1, 300); }),
              "Combat world: render byte outside points 0..9");
    EXPECT_EQ(gear.attached_models(1), (std::array<std::uint32_t, 10>{}));
    const auto frame = gear.attach_point_matrix(1, 7);
    ASSERT_TRUE(frame);
    // Point 7 sits on node 7 at x = 7 and its slot frame shifts only z, so the world x is the
    // root's x plus 7.
    EXPECT_EQ((*frame)[12], s.w.world.actor(1).root_pose()[4] + 7);
    // hand_model leaves point 2 unwritten, and actor 0 has no hit model; both give an empty result
    // instead of a refusal.
    EXPECT_FALSE(gear.attach_point_matrix(1, 2));
    EXPECT_FALSE(gear.attach_point_matrix(0, 7));
    EXPECT_TRUE(gear.live_shells(1).empty());
    EXPECT_FALSE(static_cast<bool>(gear.backpacks));
    EXPECT_FALSE(static_cast<bool>(gear.projectiles));
}

}  // namespace character_combat_test
