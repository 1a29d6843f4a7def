/*
 * Checks how the throws, seen through their AreaWorld interface, keep per-actor flash timers and
 * read or mark actors for the area rules. Areas name actors by handle, 0x100000 plus the index,
 * while actor_entry and the configuration callbacks use the index itself. The first test follows
 * the timers from being set to being run down by a world step; the others cover what is read of an
 * actor, the errors for absent callbacks and the decay arithmetic.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "flash_timers.h"
#include "real_combat_level.h"

namespace throw_exposure_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::RealLevel;

TEST(ThrowExposure, TheFlashSetsTimersThatTheActorsFrameRunsDown) {
    RealLevel level;
    auto throws = level.make();
    AreaWorld& area = throws->area_world();
    // The return value is what was really stored, which can differ from the argument, as the
    // subnormal below shows.
    EXPECT_EQ(area.set_flash_exposure(0x100001, 2.0f), 2.0f);
    area.blind(0x100001, 1.5f);
    EXPECT_EQ(throws->actor_entry(1), (ActorFlashTimers{1.5f, 2.0f}));
    // An NPC's blindness is kept but not listed for the play session.
    EXPECT_TRUE(throws->take_frame().blindness.empty());
    EXPECT_EQ(area.set_flash_exposure(0x100000, -1.0f), -1.0f);
    // The smallest positive float is flushed to zero instead of being kept as a tiny exposure.
    const float subnormal = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(area.set_flash_exposure(0x100001, subnormal), 0.0f);
    EXPECT_EQ(error_of([&] {
                  area.blind(0x100001, std::numeric_limits<float>::quiet_NaN());
              }),
              "Area effect: nonfinite arithmetic");
    // The subnormal call left the exposure at 0; it is set again so that the world step has
    // something to run down.
    area.set_flash_exposure(0x100001, 2.0f);
    // A player's own (controlled) blindness is listed.
    level.w.world.actor(0).set_controlled(1);
    ASSERT_NE(level.w.world.actor(0).controller_view()[0], 0);
    area.blind(0x100000, 0.75f);
    EXPECT_EQ(throws->take_frame().blindness,
              (std::vector<std::pair<std::uint64_t, float>>{{0, 0.75f}}));

    // No call goes to the throws here: stepping the world alone has to advance the timers.
    level.step_world();
    EXPECT_LT(throws->actor_entry(1).blindness, 1.5f);
    EXPECT_LT(throws->actor_entry(1).exposure, 2.0f);
    EXPECT_EQ(throws->actor_entry(0).exposure, -1.0f);  // a negative exposure stays
}

TEST(ThrowExposure, WhatTheAreaRulesReadOfAnActor) {
    RealLevel level;
    level.adjust_config = [](CombatThrowConfig& c) {
        // The sum shows which number is passed: 41 for actor 1 means the index, not the handle
        // 0x100001.
        c.stealth_light = [](std::uint64_t a) { return static_cast<std::uint32_t>(40 + a); };
    };
    auto throws = level.make();
    AreaWorld& area = throws->area_world();
    SoloActorSimulation& npc = level.w.world.actor(1);
    // Only these three bytes are raised, so the view must show both health flags and bright_eyed
    // as 1 while invulnerable stays 0.
    npc.health().fire_immune = 1;
    npc.health().knocked_out = 1;
    npc.status_record().flash_byte = 1;
    const AreaActorView view = area.stealth_light(0x100001);
    EXPECT_EQ(view.position, (CombatPoint{3, 0, 0, 1}));
    EXPECT_EQ(view.health_flag_a, 1);
    EXPECT_EQ(view.health_flag_b, 1);
    EXPECT_EQ(view.invulnerable, 0);
    EXPECT_EQ(view.not_gasable, 0);  // no not-gasable callable: 0
    EXPECT_EQ(view.bright_eyed, 1);
    EXPECT_EQ(view.light_level, 41);
    EXPECT_EQ(view.root_matrix[3], (CombatPoint{3, 0, 0, 1}));
    // Entries 0 and 2 must repeat the view's player_view and controlled, so the two ways of
    // reading an actor cannot disagree.
    const AreaControlState control = area.control_state(0x100001);
    EXPECT_EQ(control[1], 1);
    EXPECT_EQ(control[0], view.player_view);
    EXPECT_EQ(control[2], view.controlled);

    EXPECT_EQ(npc.gassed(), 0);
    area.mark_gassed(0x100001);
    EXPECT_EQ(npc.gassed(), 1);
    // A clear level: no line of sight is blocked.
    EXPECT_FALSE(area.line_of_sight({0, 0, 1, 1}, {3, 0, 1, 1}));

    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        // The gas reads +346b even where it does not call it.
        {[&] { area.gas_node_position(0x100001, 14); },
         "Combat throws: the gas exposure 002596e0 reads +346b "
         "(CombatThrowConfig::not_gasable_346b)"},
        {[&] { area.mark_gassed(0x5000); },
         "Combat throws: object 20480 is not an actor of the world (its class is not hosted)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message);
}

// The reverse of the previous test's configuration: with the gas byte supplied and the stealth
// light absent, the node position is answered and the view fails. The byte is 1 here, and the
// position is still returned.
TEST(ThrowExposure, SlotThreeNeedsTheStealthLightAndSlotFiveTheGasByte) {
    RealLevel level;
    level.adjust_config = [](CombatThrowConfig& c) {
        c.not_gasable_346b = [](std::uint64_t) { return std::uint8_t{1}; };
    };
    auto throws = level.make();
    AreaWorld& area = throws->area_world();
    EXPECT_EQ(area.gas_node_position(0x100001, 14), (CombatPoint{14, 0, 0, 1}));
    EXPECT_EQ(error_of([&] { area.stealth_light(0x100001); }),
              "Combat throws: the stealth +44 (00133ab0, model light gather 00373320) the "
              "flash's blindness reads is not hosted");
}

// A positive timer is clamped at zero: 0.25 less a step of 0.5 gives 0, not -0.25. A negative
// exposure is not counted down at all, so -2 stays -2.
TEST(ThrowExposure, FlashTimerDecayStopsAtZero) {
    struct Case {
        float blindness, exposure, dt, blindness_after, exposure_after;
    };
    const Case cases[] = {
        {1.0f, 0.25f, 0.5f, 0.5f, 0.0f},
        {0.0f, -2.0f, 0.5f, 0.0f, -2.0f},
    };
    for (const Case& c : cases) {
        // The function changes its first two arguments in place, hence the copies of the constant
        // case.
        float blindness = c.blindness;
        float exposure = c.exposure;
        step_flash_timers(blindness, exposure, c.dt);
        EXPECT_EQ(blindness, c.blindness_after);
        EXPECT_EQ(exposure, c.exposure_after);
    }
}

}  // namespace throw_exposure_test
