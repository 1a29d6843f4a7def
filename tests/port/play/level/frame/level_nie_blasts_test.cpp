#include "level_nie_blasts.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "combat_world_fixture.h"
#include "error_text.h"
#include "level_combat.h"
#include "level_mission_effects.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"

namespace level_nie_blasts_test {
namespace {

using tovik::test::error_of;

float nie_vitality(tovik::ActorWorld& world, std::uint64_t index) {
    const auto& health = world.actor(index).health();
    return health.hit_points + static_cast<float>(health.armour);
}

// The player at the origin, an NPC at x = 12, and the NI event object
// 0x10001 at x = 10, second in the table, whose one event is a blast:
// damage 50, strength 1, inner 3, outer 5.
struct NieBlastLevel {
    tovik::test::CombatActorsWorld actors{0};
    tovik::Population population;
    std::map<std::uint32_t, float> hit_points;
    tovik::ScriptScheduler scheduler{tovik::ScriptScheduler::kPendingLimit,
                                     tovik::ScriptScheduler::kCallbackBudget};
    NieBlastLevel(float damage = 50.0f) {
        actors.add_npc({12, 0, 0, 1});
        tovik::PopulationEventObject first = tovik::test::ni_object(0x10001, 0, {10, 0, 0});
        first.events = {{1, {0.1f, damage, 1.0f, 3.0f, 5.0f}}};
        population.event_objects = {tovik::test::ni_object(0x20002, 0, {0, 30, 0}), first};
    }
    std::unique_ptr<tovik::play::LevelBlasts> blasts() {
        return std::make_unique<tovik::play::LevelBlasts>(tovik::play::LevelBlastInputs{
            actors.world, {100, 101}, population, hit_points, [](std::uint32_t) { return true; },
            scheduler});
    }
};

// An NI event object's blast event in a --combat level: the object is the
// source, at its place and by its table index; the explosion hurts the NPC in
// its radius and not the player, its tremor joins the camera's, and both
// lines name the routines. A blast of no damage still shakes the camera.
TEST(LevelNieBlasts, TheEventsBlastExplodesAtItsObjectWithItsTremor) {
    struct Case {
        float damage;
        std::size_t events;  // damage events of the blast
    };
    for (const Case& c : {Case{50.0f, 1}, Case{0.0f, 1}}) {
        SCOPED_TRACE(c.damage);
        NieBlastLevel level(c.damage);
        tovik::play::LevelMissionEffects effects;
        std::ostringstream out;
        std::vector<tovik::Tremor> tremors;
        std::uint32_t frame = 12;
        tovik::play::LevelCombat combat;
        combat.blasts = level.blasts();
        effects.host.blast = [&effects](const tovik::NiBlastRecord& record) { effects.combat_blast(record); };
        effects.ni_world = std::make_unique<tovik::NiEventWorld>(level.population, effects.host);
        tovik::play::link_nie_blasts(effects, combat, tremors, frame, out);
        ASSERT_TRUE(effects.combat_blast);

        const float player_before = nie_vitality(level.actors.world, 0);
        const float npc_before = nie_vitality(level.actors.world, 1);
        tovik::NiEventWorld& world = *effects.ni_world;
        world.play(0x10001);
        tovik::test::ni_deliver(world);
        world.step(1.0f);
        level.scheduler.advance(1000);
        if (c.damage > 0) {
            EXPECT_LT(nie_vitality(level.actors.world, 1), npc_before);
        } else {
            EXPECT_EQ(nie_vitality(level.actors.world, 1), npc_before);
        }
        EXPECT_EQ(nie_vitality(level.actors.world, 0), player_before);
        ASSERT_EQ(tremors.size(), 1u);
        EXPECT_EQ(tremors[0].position, (std::array<float, 4>{10, 0, 0, 1}));
        std::ostringstream radii;
        radii << "inner " << tremors[0].inner << ", outer " << tremors[0].outer << "\n";
        EXPECT_EQ(out.str(), "NIE blast 65537 (00239960 -> 0021a200): damage " +
                                 std::to_string(int(c.damage)) +
                                 ", strength 1, inner 3, outer 5 at (10, 0, 0)\n"
                                 "NIE blast 65537: " + std::to_string(c.events) +
                                 " damage events; tremor at frame 12 (0021a35c -> 002727b0): " +
                                 radii.str());
        // The source stands among the blast objects at table index 1.
        EXPECT_EQ(combat.blasts->objects.lookup_object(0xa0000001).position,
                  (tovik::BlastVector{10, 0, 0, 1}));
    }
}

TEST(LevelNieBlasts, ABlastWithoutItsObjectOrAfterTheCombatIsRefused) {
    NieBlastLevel level;
    tovik::play::LevelMissionEffects effects;
    std::ostringstream out;
    std::vector<tovik::Tremor> tremors;
    std::uint32_t frame = 3;
    effects.ni_world = std::make_unique<tovik::NiEventWorld>(level.population, effects.host);
    {
        tovik::play::LevelCombat combat;
        // Without blast objects the slot stays empty.
        tovik::play::link_nie_blasts(effects, combat, tremors, frame, out);
        EXPECT_FALSE(effects.combat_blast);
        combat.blasts = level.blasts();
        tovik::play::link_nie_blasts(effects, combat, tremors, frame, out);
        ASSERT_TRUE(effects.combat_blast);
        tovik::NiBlastRecord stranger;
        stranger.id = 0x30003;
        EXPECT_EQ(error_of([&] { effects.combat_blast(stranger); }),
                  "00239960: the blast source is not an NIE: record");
        EXPECT_TRUE(tremors.empty());
        EXPECT_EQ(out.str(), "");
    }
    // The combat took its blasts with it, and the slot with them.
    EXPECT_FALSE(effects.combat_blast);
}

}  // namespace
}  // namespace level_nie_blasts_test
