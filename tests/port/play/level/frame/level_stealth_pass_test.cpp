#include "level_stealth_pass.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "error_text.h"
#include "level_frame_loop.h"
#include "level_lights.h"
#include "level_object_hooks.h"
#include "light_table.h"
#include "mission_script_host.h"
#include "player_camera_step.h"
#include "simulation_script_world.h"
#include "solo_actor_simulation.h"

namespace level_stealth_pass_test {
namespace {

using tovik::test::error_of;

// A player in a level without lights, the mission scripts' host over it.
struct Dark {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::Population population;
    std::ostringstream out;
    std::unique_ptr<tovik::play::SimulationScriptWorld> script_world;
    std::unique_ptr<tovik::MissionScriptHost> host;
    tovik::LevelLights lights;
    tovik::LightTable table = tovik::build_full_light_table(lights);
    tovik::play::StealthPassWorld world;

    Dark() {
        tovik::PopulationNpc record;
        record.id = 0x00030000;
        population.npcs = {record};
        script_world = std::make_unique<tovik::play::SimulationScriptWorld>(
            actors.actor(player), *actors.random_state(), out);
        host = std::make_unique<tovik::MissionScriptHost>(std::map<std::string, tovik::Script>{},
                                                          population, *script_world,
                                                          tovik::MissionObjectiveInputs{});
        world.scripts = host.get();
        world.actors = &actors;
        world.lights = &lights;
        world.table = &table;
    }
};

// In the dark the player's level rises from the stealth host's 0 at the
// first pass, which says so once; a pass that changes nothing says nothing.
// The host keeps the scripts' decreasers, the player's first.
TEST(StealthPass, ThePlayersLevelIsReportedWhenItChanges) {
    Dark level;
    tovik::play::run_stealth_pass(level.world, 3, level.out);
    ASSERT_TRUE(level.world.host.has_value());
    const std::uint32_t lit = tovik::actor_light_level(*level.world.host, 0);
    EXPECT_GT(lit, 0u);
    EXPECT_EQ(level.out.str(),
              "Stealth +44 of the player at frame 3: " + std::to_string(lit) + "\n");
    EXPECT_EQ(level.world.host->lit_threshold, 65u);
    EXPECT_EQ(level.world.host->dark_threshold, 90u);
    EXPECT_EQ(level.world.host->levels.size(), level.actors.size());

    level.out.str("");
    tovik::play::run_stealth_pass(level.world, 4, level.out);
    EXPECT_EQ(level.out.str(), "");
}

// An NPC in the traversal takes part; one that is disabled keeps its level
// (0 from the start) and gets no new one from the gather.
TEST(StealthPass, ADisabledActorGetsNoNewLevel) {
    Dark level;
    tovik::test::RecordingAnimation animation;
    tovik::test::RecordingController controller;
    const std::uint64_t awake = level.actors.add_ai_actor(tovik::test::npc_config(), &animation, {},
                                                          {&controller}, true, {});
    const std::uint64_t asleep = level.actors.add_ai_actor(tovik::test::npc_config(), &animation,
                                                           {}, {&controller}, true, {});
    level.actors.actor(asleep).set_enabled(0);
    ASSERT_TRUE(level.actors.traversable(asleep));
    tovik::play::run_stealth_pass(level.world, 1, level.out);
    EXPECT_GT(tovik::actor_light_level(*level.world.host, awake), 0u);
    EXPECT_EQ(tovik::actor_light_level(*level.world.host, asleep), 0u);
}

TEST(StealthPass, ItNeedsTheMissionScriptsAndTheLightTable) {
    struct Case {
        const char* name;
        bool scripts;
        bool table;
        bool loadout;
        std::string error;
    };
    const Case cases[] = {
        {"no mission scripts", false, true, false,
         "Stealth pass: game::DarknessDecreaser needs the mission scripts"},
        {"no light table", true, false, false, "Stealth pass: no light table"},
        {"the loadout screen's first frame", true, false, true,
         "Stealth pass: the light table of the loadout screen's first frame (002c0380 before any "
         "figure draw 002bfa90: record +0x100 not modelled)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dark level;
        if (!c.scripts) level.world.scripts = nullptr;
        if (!c.table) level.world.table = nullptr;
        level.world.loadout_first_frame = c.loadout;
        EXPECT_EQ(error_of([&] { tovik::play::run_stealth_pass(level.world, 0, level.out); }),
                  c.error);
        EXPECT_EQ(level.out.str(), "");
    }
}

// What the combat session's stealth callback reads: 0 for every actor until
// the first pass made the host, then the pass's level; an actor past the
// host's slots is refused by the light gather.
TEST(StealthPass, TheLevelOfAnActorIsThePassesOnceItRan) {
    Dark level;
    EXPECT_EQ(tovik::play::stealth_level(level.world, 0), 0u);
    EXPECT_EQ(tovik::play::stealth_level(level.world, 5), 0u);
    tovik::play::run_stealth_pass(level.world, 0, level.out);
    EXPECT_GT(tovik::play::stealth_level(level.world, 0), 0u);
    EXPECT_EQ(tovik::play::stealth_level(level.world, 0),
              tovik::actor_light_level(*level.world.host, 0));
    EXPECT_EQ(error_of([&] { tovik::play::stealth_level(level.world, 1); }),
              "model light gather: actor outside the stealth host");
}

// An NPC the world gains after the first pass (a generator's spawn) joins
// the host with a level of its own instead of stopping the gather on the
// count of its slots; asked about before the next pass (in the frame that
// spawned it) it reads unlit instead of stopping the frame.
TEST(StealthPass, AnActorThatJoinsLaterGetsItsOwnLevel) {
    Dark level;
    tovik::play::run_stealth_pass(level.world, 0, level.out);
    ASSERT_EQ(level.world.host->levels.size(), 1u);
    tovik::test::RecordingAnimation animation;
    tovik::test::RecordingController controller;
    const std::uint64_t spawned = level.actors.add_ai_actor(tovik::test::npc_config(), &animation,
                                                            {}, {&controller}, true, {});
    EXPECT_EQ(tovik::play::stealth_level(level.world, spawned), 0u);
    EXPECT_EQ(error_of([&] { tovik::play::stealth_level(level.world, spawned + 1); }),
              "model light gather: actor outside the stealth host");
    tovik::play::run_stealth_pass(level.world, 1, level.out);
    EXPECT_EQ(level.world.host->levels.size(), level.actors.size());
    EXPECT_GT(tovik::play::stealth_level(level.world, spawned), 0u);
}

// The level's own table for a camera takes the place of a missing one: the
// pass that stopped without a table reads the rebuilt one.
TEST(StealthPass, TheCamerasLightTableIsTheOneThePassReads) {
    Dark level;
    level.world.table = nullptr;
    EXPECT_EQ(error_of([&] { tovik::play::run_stealth_pass(level.world, 0, level.out); }),
              "Stealth pass: no light table");
    tovik::play::CameraFrame camera;
    camera.view = tovik::ZhMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    camera.fov = 1.0f;
    tovik::play::rebuild_stealth_light_table(level.world, camera, 4.0f / 3.0f);
    EXPECT_EQ(level.world.table, &level.world.camera_table);
    tovik::play::run_stealth_pass(level.world, 1, level.out);
    EXPECT_GT(tovik::play::stealth_level(level.world, 0), 0u);

    tovik::play::StealthPassWorld unlit;
    EXPECT_EQ(error_of([&] { tovik::play::rebuild_stealth_light_table(unlit, camera, 1.0f); }),
              "Stealth pass: the light table needs the level lights");
}

// Attached in a level with a current environment before the player camera's
// first step (which gives the camera its field of view), the first pass
// reads an empty table instead of the level stopping on the camera's zero
// angle; from the camera's first step on the table holds the lights in its
// view (here a directional light, which every view sees).
TEST(StealthPass, AttachedBeforeTheCamerasFirstStepTheFirstPassSeesNoLight) {
    Dark level;
    tovik::EnvRecord environment;
    environment.near_distance = 1.0f;
    environment.far_distance = 200.0f;
    level.lights.environments = {environment};
    level.lights.current_environment = 0;
    tovik::LevelLight sun;
    sun.class_code = tovik::kDirectionalLightClass;
    sun.type = tovik::kDirectionalLightType;
    sun.enabled = 1;
    sun.id = 1;
    sun.colour = {1.0f, 1.0f, 1.0f, 0.0f};
    sun.direction = {0.0f, 0.0f, -1.0f, 0.0f};
    tovik::light_pool(level.lights, tovik::kDirectionalPool).push_back(sun);
    level.world.table = nullptr;

    tovik::play::FrameLoop loop{level.actors, level.player, level.out};
    tovik::play::PlayerCameraStep camera(level.actors, level.player, level.out);
    ASSERT_EQ(camera.camera_frame().fov, 0.0f);
    EXPECT_EQ(error_of([&] { tovik::play::attach_stealth_pass(loop, level.world, camera, {}); }), "");
    ASSERT_EQ(level.world.table, &level.world.camera_table);
    EXPECT_TRUE(level.world.camera_table.rows.empty());
    tovik::play::run_stealth_pass(level.world, 0, level.out);
    const std::uint32_t unlit = tovik::play::stealth_level(level.world, 0);

    camera.step(tovik::SoloActorFrame{}, 1.0f / 60.0f, 0);
    ASSERT_GT(camera.camera_frame().fov, 0.0f);
    loop.gameplay_frames = 1;
    tovik::play::FrameStageCall call{loop};
    call.last_step = true;
    loop.stages.run("stealth_light", call);
    EXPECT_EQ(level.world.camera_table.rows.size(), 1u);
    // The player stands where it stood, yet the sun now lights it.
    tovik::play::run_stealth_pass(level.world, 1, level.out);
    EXPECT_NE(tovik::play::stealth_level(level.world, 0), unlit);
}

}  // namespace
}  // namespace level_stealth_pass_test
