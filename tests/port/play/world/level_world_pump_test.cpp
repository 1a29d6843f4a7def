#include "level_world_pump.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "actor_world.h"
#include "actor_world_blast_objects.h"
#include "col5_fixture.h"
#include "combat_world_fixture.h"
#include "elevator.h"
#include "error_text.h"
#include "generator_world.h"
#include "gui_game_canvas_fixture.h"
#include "host_object_blast.h"
#include "hotbox_registry.h"
#include "level_lights.h"
#include "light_table.h"
#include "level_mission_scripts.h"
#include "moving_scene_models.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "population_fixture.h"
#include "solo_actor_impl.h"
#include "solo_actor_simulation.h"
#include "sound_objects.h"

namespace level_world_pump_test {
namespace {

using namespace tovik::play;

constexpr std::uint32_t kPathed = 0x00020002u;  // the fixture's pathed object
constexpr std::uint32_t kLift = 0x00020003u;    // its lift record, no lift built
constexpr std::uint32_t kHum = 0x00080001u;     // its sound object

// A mission level of the fixture population whose path world holds its
// pathed object; the actors' pump records how often it delivered.
struct PumpLevel {
    tovik::Population population = tovik::test::rich_population();
    MissionScriptLevel level;
    std::ostringstream out;
    std::unique_ptr<LevelWorldPump> pump;
    int actor_deliveries = 0;
    tovik::ActorMessagePump actors;

    explicit PumpLevel(bool mission_host,
                       const std::function<void(tovik::Population&)>& change = {},
                       const std::function<void(MissionScriptLevel&)>& before_pump = {}) {
        level.population = &population;
        for (tovik::PopulationObject& object : population.objects) {
            if (object.kind != 2) continue;
            object.path_mode = 1;  // a path the path world runs, with no delay
            object.path_delay = 0;
        }
        if (change) change(population);
        for (const tovik::PopulationObject& object : population.objects) {
            if (object.kind == 2) level.paths.register_receiver(object);
        }
        level.generators = std::make_unique<tovik::GeneratorWorld>(population);
        if (before_pump) before_pump(level);
        pump = make_level_world_pump(level, nullptr, nullptr, out);
        pump->mission_host = mission_host;
        actors.next_sequence = [] { return std::optional<std::uint64_t>(); };
        actors.deliver_through = [this](std::uint64_t) { ++actor_deliveries; };
    }

    // One pump at `frame`: the world messages, then the world steps.
    void step(std::uint32_t frame, float frame_time) {
        pump->frame = frame;
        pump->frame_time = frame_time;
        route_level_world_messages(*pump, actors, nullptr);
        run_play_world_steps(level_world_step_hooks(*pump), pump->stepped, frame_time, frame, out);
    }
};

TEST(LevelWorldPump, ListsThePathedObjectsAndLiftsInPopulationOrder) {
    PumpLevel level(true);
    ASSERT_EQ(level.pump->stepped.size(), 2u);
    EXPECT_EQ(level.pump->stepped[0].kind, kSteppedPathedObject);
    EXPECT_EQ(level.pump->stepped[0].id, kPathed);
    EXPECT_EQ(level.pump->stepped[1].kind, kSteppedLift);
    EXPECT_EQ(level.pump->stepped[1].id, kLift);
    EXPECT_EQ(level.pump->pathed_ids, std::vector<std::uint32_t>{kPathed});
    // The router works on the level's own queues, lifts and generators.
    EXPECT_EQ(level.pump->router.queues, &level.pump->queues);
    EXPECT_EQ(level.pump->router.lifts, &level.level.lifts.world);
    EXPECT_EQ(level.pump->router.generators, level.level.generators.get());
    EXPECT_EQ(level.pump->router.scripts, nullptr);  // the level has no host
}

// A trigger posted to the pathed object reaches it through the router (no
// script takes it, so it resumes), and the world steps that follow log its
// path events; the lift record that has no lift is skipped without a line.
TEST(LevelWorldPump, ATriggerReachesThePathedObjectAndItsPathEventsAreLogged) {
    PumpLevel level(true);
    level.step(1, 1.0f / 60.0f);
    EXPECT_EQ(level.out.str(), "");
    level.level.paths.trigger(kPathed);
    level.step(2, 1.0f / 60.0f);
    const std::string restart =
        "GOBJTriggerEventMsg 0 -> pathed 131074 at frame 2: no script handler, 00219070 "
        "restarts the motion\n";
    EXPECT_EQ(level.out.str(), restart + "Pathed object 131074: moving (waypoint -1) at frame 2\n");
    for (std::uint32_t frame = 3; frame < 10; ++frame) level.step(frame, 1.0f);
    // 2.5 units a second over the 5.2 units to its last waypoint: there at
    // the second whole-second step, where it stops.
    const std::string text = level.out.str();
    // Each delivery of the path world has its line, the notices no script
    // took included.
    EXPECT_EQ(text, restart +
                        "Pathed object 131074: moving (waypoint -1) at frame 2\n"
                        "PathedNotice 1 (waypoint -1) -> 131074 at frame 3: no script handler "
                        "(00219070 -> 003cea10 -> 003caca0: empty +0x20 child list, dropped)\n"
                        "Pathed object 131074: waypoint (waypoint 1) at frame 4\n"
                        "Pathed object 131074: stopped (waypoint 1) at frame 4\n"
                        "PathedNotice 2 (waypoint 1) -> 131074 at frame 5: no script handler "
                        "(00219070 -> 003cea10 -> 003caca0: empty +0x20 child list, dropped)\n"
                        "PathedNotice 0 (waypoint 1) -> 131074 at frame 5: no script handler "
                        "(00219070 -> 003cea10 -> 003caca0: empty +0x20 child list, dropped)\n");
    EXPECT_EQ(text.find("Lift"), std::string::npos) << text;
    // Every pump delivered the actors' messages after the world's.
    EXPECT_EQ(level.actor_deliveries, 9);
    // The router's hold on the step's actor pump ends with the delivery.
    EXPECT_EQ(level.pump->router.actor_pump, nullptr);
}

// An environment switch's blend runs on by each frame's time and ends at
// its duration.
TEST(LevelWorldPump, TheLevelLightsBlendOnWithEachFrame) {
    PumpLevel level(true);
    tovik::LevelLights lights;
    lights.transition.blending = true;
    lights.transition.duration = 1.0f;
    level.pump->lights = &lights;
    level.step(1, 0.25f);
    EXPECT_EQ(lights.transition.t, 0.25f);
    EXPECT_TRUE(lights.transition.blending);
    for (std::uint32_t frame = 2; frame <= 4; ++frame) level.step(frame, 0.25f);
    EXPECT_EQ(lights.transition.t, 1.0f);
    EXPECT_FALSE(lights.transition.blending);
}

// Each step keeps the environment's fog as it blended to, for the frame's
// draw; a level without an environment keeps none and steps on.
TEST(LevelWorldPump, EachStepKeepsTheBlendedFogForTheDraw) {
    PumpLevel level(true);
    tovik::LevelLights lights;
    level.pump->lights = &lights;
    level.step(1, 0.25f);
    EXPECT_FALSE(lights.snapshot.taken);
    tovik::EnvRecord clear;
    clear.near_distance = 10.0f;
    clear.far_distance = 100.0f;
    clear.fog_end_value = 1.0f;
    tovik::EnvRecord misty = clear;
    misty.near_distance = 30.0f;
    misty.fog_colour = {0.5f, 0.25f, 0.0f};
    lights.environments = {clear, misty};
    tovik::select_environment(lights, 0);
    tovik::select_environment(lights, 1);
    level.step(2, 0.5f);
    ASSERT_TRUE(lights.snapshot.taken);
    EXPECT_EQ(lights.snapshot.near_distance, 20.0f);
    EXPECT_EQ(tovik::snapshot_near_distance(lights), 20.0f);
    EXPECT_EQ(tovik::environment_fog_colour(lights).words[0], 64);
    level.step(3, 0.5f);
    EXPECT_EQ(tovik::snapshot_near_distance(lights), 30.0f);
    EXPECT_EQ(tovik::environment_fog_colour(lights).words[0], 128);
    EXPECT_EQ(tovik::environment_fog_colour(lights).words[1], 64);
}

// Without a mission script host the trigger is still delivered (and its
// deliveries logged), but the pathed objects do not move and log no path
// events.
TEST(LevelWorldPump, WithoutAMissionHostThePathedObjectsStandStill) {
    PumpLevel level(false);
    level.level.paths.trigger(kPathed);
    for (std::uint32_t frame = 1; frame < 5; ++frame) level.step(frame, 1.0f);
    EXPECT_EQ(level.out.str(),
              "GOBJTriggerEventMsg 0 -> pathed 131074 at frame 1: no script handler, 00219070 "
              "restarts the motion\n"
              "PathedNotice 1 (waypoint -1) -> 131074 at frame 2: no script handler (00219070 -> "
              "003cea10 -> 003caca0: empty +0x20 child list, dropped)\n");
    EXPECT_FALSE(level.level.paths.receiver(kPathed).stopped());
}

// A pathed object the lift record links is a door extra of that lift: the
// end of its wait at the far end plays the door sound (nothing plays without
// a sound manager) before the delay end's own line.
TEST(LevelWorldPump, ADoorExtrasDelayEndLogsTheDoorSoundFirst) {
    PumpLevel level(true, [](tovik::Population& population) {
        for (tovik::PopulationObject& object : population.objects) {
            if (object.kind == 2) {
                object.path_points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
                object.path_rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
                object.path_speed = 1.0f;
                object.path_mode = 3;  // waits at its far end, then travels back
                object.path_delay = std::bit_cast<std::uint32_t>(0.5f);
            }
            if (object.kind == 3) object.references_a = {{2, 2}};  // the pathed object
        }
    });
    level.level.paths.trigger(kPathed);
    for (std::uint32_t frame = 1; frame < 8; ++frame) level.step(frame, 0.5f);
    // The notices' lines aside, the restart no script took plays the door
    // sound too, before its own line.
    std::istringstream lines(level.out.str());
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("PathedNotice ")) kept += line + "\n";
    }
    EXPECT_EQ(kept,
              "Pathed object 131074 (00219070): play 0020f990 +e4 'O_PASSENG_OPEN' (lift door "
              "extra) -> 004ffb50\n"
              "GOBJTriggerEventMsg 0 -> pathed 131074 at frame 1: no script handler, 00219070 "
              "restarts the motion\n"
              "Pathed object 131074: moving (waypoint -1) at frame 1\n"
              "Pathed object 131074: waypoint (waypoint 1) at frame 1\n"
              "Pathed object 131074: waypoint (waypoint 2) at frame 2\n"
              "Pathed object 131074 (00216cd8): play 0020f990 +e4 'O_PASSENG_OPEN' (lift door "
              "extra) -> 004ffb50\n"
              "Pathed object 131074: delay end (00216cd8) at frame 3\n"
              "Pathed object 131074: waypoint (waypoint 1) at frame 3\n"
              "Pathed object 131074: waypoint (waypoint 0) at frame 4\n"
              "Pathed object 131074: stopped (waypoint 0) at frame 4\n");
}


// The router's view of the session as the level set-up links it: the local
// player by its handle (handle 0 stays "no source"), the actors, and the
// blast objects only with the actors' key table.
TEST(LevelWorldPump, TheLinkedRouterKnowsTheLevelsPlayerActorsAndBlastObjects) {
    tovik::test::CombatActorsWorld actors{2};
    std::vector<float> health{50.0f};
    const auto blast = tovik::test::host_object_blast(actors.world, {{0xA0000003, 40}}, health);
    const std::vector<std::int32_t> ids{7, 8, 9};
    struct Case {
        const char* name;
        std::function<LevelRouterParts()> parts;
        std::uint64_t local_player;
        std::string error;
    };
    const Case cases[] = {
        {"a level without its actors keeps no player", [] { return LevelRouterParts{}; }, 0, ""},
        {"the player's handle, not its index",
         [&] {
             LevelRouterParts p;
             p.actors = &actors.world;
             p.player = 1;
             return p;
         },
         actors.world.actor(1).handle(), ""},
        {"a player outside the world",
         [&] {
             LevelRouterParts p;
             p.actors = &actors.world;
             p.player = 3;
             return p;
         },
         0, "World message routing: the local player 3 is not an actor of the level's world"},
        {"blast objects without the actors' keys",
         [&] {
             LevelRouterParts p;
             p.actors = &actors.world;
             p.blast_objects = blast.get();
             return p;
         },
         0, "World message routing: the combat session's actors need their key table"},
        {"blast objects with the actors' keys",
         [&] {
             LevelRouterParts p;
             p.actors = &actors.world;
             p.blast_objects = blast.get();
             p.actor_ids = &ids;
             return p;
         },
         actors.world.actor(0).handle(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpLevel level(false);
        const LevelRouterParts parts = c.parts();
        if (!c.error.empty()) {
            EXPECT_EQ(tovik::test::error_of([&] { link_level_world_router(*level.pump, parts); }),
                      c.error);
            continue;
        }
        link_level_world_router(*level.pump, parts);
        const WorldRouterContext& router = level.pump->router;
        EXPECT_EQ(router.local_player, c.local_player);
        EXPECT_EQ(level.pump->lift_effects.local_player, c.local_player);
        EXPECT_EQ(router.actors, parts.actors);
        EXPECT_EQ(router.blast_objects, parts.blast_objects);
        EXPECT_EQ(router.actor_keys, parts.actor_ids != nullptr ? &level.pump->actor_keys : nullptr);
        EXPECT_EQ(router.combat, nullptr) << "no combat session was given";
    }
}

// A lift with collision moves it with its pose: the router linked to the
// level's object geometry keeps the lifts' handles (not the pathed
// object's), and the lift effects' move places the geometry without the
// pose's fourth column; without the objects' geometry nothing is moved.
TEST(LevelWorldPump, ALiftsCollisionMovesWithItsPose) {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    const std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    const std::vector<std::uint8_t> col =
        tovik::test::write_col5(
            tovik::test::one_leaf_col5({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{1.0f, {0, 1, 2}}}))
            .bytes;
    const tovik::CollisionTransform at_rest{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::uint64_t lift_geometry = actors.collision_world().add_geometry(col, "lift.col", at_rest);
    const std::uint64_t pathed_geometry = actors.collision_world().add_geometry(col, "pathed.col", at_rest);
    const std::map<std::uint32_t, std::uint64_t> geometry{{kLift, lift_geometry}, {kPathed, pathed_geometry}};

    PumpLevel level(true);
    LevelRouterParts parts;
    parts.actors = &actors;
    parts.player = player;
    parts.object_geometry = &geometry;
    link_level_world_router(*level.pump, parts);
    EXPECT_EQ(level.pump->geometry, (std::map<std::uint32_t, std::uint64_t>{{kLift, lift_geometry}}));
    ASSERT_TRUE(level.pump->lift_effects.move_geometry);
    const tovik::PathMatrix pose{1, 0, 0, 7, 0, 1, 0, 7, 0, 0, 1, 7, 2, 3, 4, 9};
    level.pump->lift_effects.move_geometry(lift_geometry, pose);
    EXPECT_EQ(actors.collision_world().geometry(lift_geometry),
              (std::optional<tovik::CollisionTransform>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}}));
    EXPECT_EQ(actors.collision_world().geometry(pathed_geometry), std::optional<tovik::CollisionTransform>{at_rest});

    PumpLevel plain(true);
    LevelRouterParts without;
    without.actors = &actors;
    without.player = player;
    link_level_world_router(*plain.pump, without);
    EXPECT_TRUE(plain.pump->geometry.empty());
    EXPECT_FALSE(plain.pump->lift_effects.move_geometry);
}

// The fixture's pathed object at the origin with one leg two units along y,
// at a unit a second.
void two_point_path(tovik::Population& population) {
    for (tovik::PopulationObject& object : population.objects) {
        if (object.kind != 2) continue;
        object.position = {0, 0, 0};
        object.path_points = {{0, 0, 0}, {0, 2, 0}};
        object.path_rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
        object.path_speed = 1.0f;
    }
}

// None of `filled` is among the world step's empty hooks.
void expect_world_step_hooks(LevelWorldPump& pump, std::initializer_list<const char*> filled) {
    tovik::EmptyHostSlots empty;
    list_empty_world_step_hooks(level_world_step_hooks(pump), empty);
    for (const tovik::EmptyHostSlot& slot : empty)
        for (const char* name : filled) EXPECT_NE(slot.slot, name);
}

// A pathed object with collision moves it with every pose, and its stop
// line says where the collision now is; without the actors' collision the
// pump has no collision hooks to fill.
TEST(LevelWorldPump, APathedObjectsCollisionMovesWithItsPose) {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    const std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    const std::vector<std::uint8_t> col =
        tovik::test::write_col5(
            tovik::test::one_leaf_col5({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{1.0f, {0, 1, 2}}}))
            .bytes;
    const tovik::CollisionTransform at_rest{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::uint64_t pathed_geometry = actors.collision_world().add_geometry(col, "pathed.col", at_rest);
    const std::map<std::uint32_t, std::uint64_t> geometry{{kPathed, pathed_geometry}};

    PumpLevel level(true, two_point_path);
    LevelRouterParts parts;
    parts.actors = &actors;
    parts.player = player;
    parts.object_geometry = &geometry;
    link_level_world_router(*level.pump, parts);
    EXPECT_EQ(level.pump->pathed_geometry, geometry);
    expect_world_step_hooks(*level.pump, {"has_collision", "move_collision"});
    level.level.paths.trigger(kPathed);
    // Each pose on the way moves the collision to where the object is.
    std::uint32_t frame = 0;
    while (level.out.str().find("stopped") == std::string::npos && frame < 40) {
        level.step(++frame, 0.125f);
        const tovik::PathPoint at = level.level.paths.receiver(kPathed).position();
        EXPECT_EQ(actors.collision_world().geometry(pathed_geometry),
                  (std::optional<tovik::CollisionTransform>{
                      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1}}))
            << "frame " << frame;
    }
    EXPECT_GT(frame, 2u);  // it stopped on a later step than its first
    EXPECT_NE(level.out.str().find("Pathed object 131074: stopped (waypoint 1) at frame " +
                                   std::to_string(frame) + ", its COL now at (0, 2, 0)\n"),
              std::string::npos)
        << level.out.str();

    PumpLevel plain(true, two_point_path);
    LevelRouterParts without;
    without.actors = &actors;
    without.player = player;
    link_level_world_router(*plain.pump, without);
    const PlayWorldStepHooks hooks = level_world_step_hooks(*plain.pump);
    EXPECT_FALSE(hooks.has_collision);
    EXPECT_FALSE(hooks.move_collision);
    plain.level.paths.trigger(kPathed);
    plain.step(1, 3.0f);
    EXPECT_NE(plain.out.str().find("Pathed object 131074: stopped (waypoint 1) at frame 1\n"), std::string::npos)
        << plain.out.str();
}

// A pathed object's drawn model moves with every pose, as its collision
// does, and a lift's with its own pose; without the load's models the pump
// has no model hooks and a lift's pose finds no model to move.
TEST(LevelWorldPump, APathedObjectsAndALiftsDrawnModelsMoveWithTheirPoses) {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    const std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::WxmModel model;
    tovik::WxmVertex corner;
    corner.x = 1;
    model.vertices = {corner};
    MovingSceneModels models;
    models.add(kPathed, {0, 0, model});
    models.add(kLift, {1, 1, model});

    PumpLevel level(true, two_point_path);
    LevelRouterParts parts;
    parts.actors = &actors;
    parts.player = player;
    parts.moving_models = &models;
    link_level_world_router(*level.pump, parts);
    expect_world_step_hooks(*level.pump, {"has_render_model", "move_render_model"});
    level.level.paths.trigger(kPathed);
    std::uint32_t frame = 0;
    while (level.out.str().find("stopped") == std::string::npos && frame < 40) {
        level.step(++frame, 0.125f);
        const tovik::PathPoint at = level.level.paths.receiver(kPathed).position();
        ASSERT_NE(models.placement(kPathed), nullptr) << "frame " << frame;
        EXPECT_EQ(*models.placement(kPathed),
                  (ModelPlacement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1}))
            << "frame " << frame;
    }
    EXPECT_GT(frame, 2u);
    std::vector<SceneObjectRecord> records(2);
    tovik::Mesh mesh;
    mesh.vertices.resize(2);
    models.apply(records, mesh, nullptr);
    EXPECT_FLOAT_EQ(mesh.vertices[0].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].y, 2.0f);
    // The lift's pose moves its model without the pose's fourth column.
    ASSERT_TRUE(level.pump->lift_effects.move_scene_object);
    EXPECT_TRUE(level.pump->lift_effects.move_scene_object(
        kLift, tovik::PathMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}));
    EXPECT_FALSE(level.pump->lift_effects.move_scene_object(
        7, tovik::PathMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}));
    models.apply(records, mesh, nullptr);
    EXPECT_FLOAT_EQ(mesh.vertices[1].x, 3.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].z, 4.0f);

    PumpLevel plain(true, two_point_path);
    LevelRouterParts without;
    without.actors = &actors;
    without.player = player;
    link_level_world_router(*plain.pump, without);
    const PlayWorldStepHooks hooks = level_world_step_hooks(*plain.pump);
    EXPECT_FALSE(hooks.has_render_model);
    EXPECT_FALSE(hooks.move_render_model);
    EXPECT_FALSE(plain.pump->lift_effects.move_scene_object);
}

// A placed object's damage done in the level is routed by the level's pump,
// the sender named by the actor's object ID as the list stands at that
// pump; the records do not pile up in the blast objects.
TEST(LevelWorldPump, APlacedObjectsDamageIsRoutedWithTheSendersObjectId) {
    tovik::test::CombatActorsWorld actors{2};
    std::vector<float> health{50.0f};
    const auto blast = tovik::test::host_object_blast(actors.world, {{0xA0000003, 40}}, health);
    std::vector<std::int32_t> ids{7, 8, 9};
    PumpLevel level(false);
    LevelRouterParts parts;
    parts.actors = &actors.world;
    parts.blast_objects = blast.get();
    parts.actor_ids = &ids;
    link_level_world_router(*level.pump, parts);
    const std::uint64_t npc = actors.world.actor(1).handle();

    blast->host_object_damage(0xA0000003, npc, 1, 0, 20.0f, 0);
    level.step(3, 0.0f);
    ids[1] = 18;  // the list changed since the last pump
    blast->host_object_damage(0xA0000003, npc, 1, 0, 5.0f, 0);
    level.step(4, 0.0f);
    level.step(5, 0.0f);
    EXPECT_EQ(level.out.str(),
              "Object damage at frame 3: 40 type 0 amount 20 health 30\n"
              "DamageMsg 20 from 8 -> object 40 at frame 3: no script handler (003cea10 -> "
              "003caca0: empty +0x20 child list, dropped)\n"
              "Object damage at frame 4: 40 type 0 amount 5 health 25\n"
              "DamageMsg 5 from 18 -> object 40 at frame 4: no script handler (003cea10 -> "
              "003caca0: empty +0x20 child list, dropped)\n");
    EXPECT_TRUE(blast->take_host_damage().empty());
}

// The population's sound objects, with the starts of their sounds recorded
// by key.
struct RecordedSounds {
    std::vector<std::uint32_t> started;
    std::unique_ptr<tovik::SoundGOBJ> objects;

    explicit RecordedSounds(const tovik::Population& population) {
        tovik::SoundGOBJHost host;
        host.start = [this](const tovik::PopulationSoundObject& record, std::uint32_t) {
            started.push_back(record.id);
        };
        host.stop = [](const tovik::PopulationSoundObject&, std::uint32_t) {};
        host.stop_query = [] { return true; };
        host.script_binder = [](std::uint32_t, const std::string&) {};
        objects = std::make_unique<tovik::SoundGOBJ>(population.sound_objects, host);
    }
};

// A type-3 box's trigger of something no script NPC holds: the pathed
// object takes it through the path world and moves at the next pump; the
// sound object's waits in the router's queue and plays at the next pump;
// without the sound objects, or for any other target, the trigger is not
// taken and nothing is printed.
TEST(LevelWorldPump, ATypeThreeTriggerReachesThePathedObjectOrTheSoundObject) {
    struct Case {
        const char* name;
        std::uint32_t target;
        bool with_sounds;
        bool taken;
        std::string lines;
    };
    const Case cases[] = {
        {"the pathed object", kPathed, true, true,
         "Hotbox 65539 (00172598): GOBJTriggerEventMsg -> pathed object 131074 (queued)\n"
         "GOBJTriggerEventMsg 0 -> pathed 131074 at frame 2: no script handler, 00219070 "
         "restarts the motion\n"
         "Pathed object 131074: moving (waypoint -1) at frame 2\n"},
        {"the sound object", kHum, true, true,
         "Hotbox 65539 (00172598): GOBJTriggerEventMsg -> sound object 524289 (queued)\n"
         "GOBJTriggerEventMsg -> sound object 524289 hum at frame 2: 00212c80 trigger\n"},
        {"a sound object the level did not build", kHum, false, false, ""},
        {"the lift record, no pathed or sound object", kLift, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpLevel level(true);
        RecordedSounds sounds(level.population);
        if (c.with_sounds) level.pump->router.sound_objects = sounds.objects.get();
        const tovik::HotboxType3Trigger trigger{0, static_cast<std::int32_t>(c.target), 0, 0,
                                                0x00010003};
        EXPECT_EQ(route_level_type3_trigger(*level.pump, trigger), c.taken);
        level.step(2, 1.0f / 60.0f);
        EXPECT_EQ(level.out.str(), c.lines);
        EXPECT_EQ(sounds.started,
                  c.target == kHum && c.taken ? std::vector<std::uint32_t>{kHum}
                                              : std::vector<std::uint32_t>{});
    }
}

// A delay end's listed sound objects that the level built are queued for
// them and play at the next pump; one the sound objects do not know is
// passed over without a line, and without the sound objects none is queued.
TEST(LevelWorldPump, ADelayEndsSoundsPlayAtTheNextPump) {
    const std::map<std::uint32_t, std::vector<std::uint32_t>> listed{{kPathed, {0x00080077u, kHum}}};
    for (const bool with_sounds : {true, false}) {
        SCOPED_TRACE(with_sounds ? "with the sound objects" : "without them");
        PumpLevel level(true);
        RecordedSounds sounds(level.population);
        if (with_sounds) level.pump->router.sound_objects = sounds.objects.get();
        PlayWorldStepHooks hooks = level_world_step_hooks(*level.pump);
        EXPECT_EQ(hooks.sound_objects_enabled, with_sounds);
        hooks.delay_end_sounds = &listed;
        handle_play_path_event(hooks, {kPathed, "delay_end", -1}, 3, level.out);
        level.step(4, 1.0f / 60.0f);
        const std::string delay_end = "Pathed object 131074: delay end (00216cd8) at frame 3\n";
        EXPECT_EQ(level.out.str(), with_sounds
                                       ? "Pathed object 131074 (00216cd8): GOBJTriggerEventMsg -> "
                                         "sound object 524289 (queued)\n" +
                                             delay_end +
                                             "GOBJTriggerEventMsg -> sound object 524289 hum at "
                                             "frame 4: 00212c80 trigger\n"
                                       : delay_end);
        EXPECT_EQ(sounds.started,
                  with_sounds ? std::vector<std::uint32_t>{kHum} : std::vector<std::uint32_t>{});
    }
}

// A restarted pathed object or lift triggers the sound objects among its
// references (a lift's: the link keys its set-up kept) at the next pump; its
// other references must be objects of the level. Without the sound objects
// a sound reference is such an unknown record; a pathed object's reference
// that is no level key is refused when the pump is made.
TEST(LevelWorldPump, ARestartedObjectTriggersItsAttachedSoundObjects) {
    struct Case {
        const char* name;
        std::uint32_t object;
        std::vector<tovik::PopulationReference> references;
        bool with_sounds;
        std::string lines;
        std::string error;
    };
    const Case cases[] = {
        {"a pathed object's sound and lift references", kPathed, {{8, 1}, {2, 3}}, true,
         "Pathed object 131074 (00219070): GOBJTriggerEventMsg -> sound object 524289 "
         "(queued)\n"
         "GOBJTriggerEventMsg -> sound object 524289 hum at frame 2: 00212c80 trigger\n",
         ""},
        {"a lift's sound link key", kLift, {{300, 1}, {8, 1}}, true,
         "Pathed object 131075 (00219070): GOBJTriggerEventMsg -> sound object 524289 "
         "(queued)\n"
         "GOBJTriggerEventMsg -> sound object 524289 hum at frame 2: 00212c80 trigger\n",
         ""},
        {"no references", kPathed, {}, true, "", ""},
        {"a sound reference without the sound objects", kPathed, {{8, 1}}, false, "",
         "Pathed object 131074: 00219194 reads the class (+49) of reference 524289, which the "
         "port does not establish (a null or unhosted record)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpLevel level(
            true,
            [&c](tovik::Population& population) {
                for (tovik::PopulationObject& object : population.objects) {
                    if (object.id == c.object) object.references_a = c.references;
                }
            },
            [&c](MissionScriptLevel& scripts) {
                // The lift's set-up keeps the pairs that are level keys.
                if (c.object != kLift) return;
                for (const tovik::PopulationReference& link : c.references) {
                    if (const auto key = population_link_key(link))
                        scripts.lifts.link_keys[kLift].push_back(*key);
                }
            });
        RecordedSounds sounds(level.population);
        tovik::SoundGOBJ* linked = c.with_sounds ? sounds.objects.get() : nullptr;
        level.pump->router.sound_objects = linked;
        ASSERT_TRUE(level.pump->router.trigger_attached_sounds);
        if (!c.error.empty()) {
            EXPECT_EQ(tovik::test::error_of(
                          [&] { level.pump->router.trigger_attached_sounds(c.object, linked); }),
                      c.error);
            continue;
        }
        level.pump->router.trigger_attached_sounds(c.object, linked);
        level.step(2, 0.0f);
        EXPECT_EQ(level.out.str(), c.lines);
        EXPECT_EQ(sounds.started.size(), c.lines.empty() ? 0u : 1u);
    }
    EXPECT_EQ(tovik::test::error_of([] {
                  PumpLevel level(true, [](tovik::Population& population) {
                      for (tovik::PopulationObject& object : population.objects) {
                          if (object.id == kPathed) object.references_a = {{2, 0x10000}};
                      }
                  });
              }),
              "Pathed object 131074: a reference that is not a 0040c480 key");
}

// A hotbox link to a sound object the router knows joins its sound links
// and plays (EnableMsg) or stops (DisableMsg) at the next pump; without the
// sound objects, or for another target, the link is not taken. The hook is
// the scripts' until the pump goes.
TEST(LevelWorldPump, AHotboxLinkToASoundObjectReachesItAtTheNextPump) {
    struct Case {
        const char* name;
        std::uint32_t target;
        bool enable;
        bool with_sounds;
        bool taken;
        std::string lines;
    };
    const Case cases[] = {
        {"an EnableMsg", kHum, true, true, true,
         "EnableMsg -> sound object 524289 hum at frame 2: 00212c80 play\n"},
        {"a DisableMsg", kHum, false, true, true,
         "DisableMsg -> sound object 524289 hum at frame 2: 00212c80 stop\n"},
        {"no sound objects", kHum, true, false, false, ""},
        {"the pathed object", kPathed, true, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpLevel level(true);
        RecordedSounds sounds(level.population);
        if (c.with_sounds) level.pump->router.sound_objects = sounds.objects.get();
        ASSERT_TRUE(level.level.sound_object_link);
        EXPECT_EQ(level.level.sound_object_link(c.target, c.enable), c.taken);
        level.step(2, 0.0f);
        EXPECT_EQ(level.out.str(), c.lines);
        level.pump.reset();
        EXPECT_FALSE(level.level.sound_object_link);
    }
}

}  // namespace
}  // namespace level_world_pump_test

namespace level_world_pump_test {
namespace {

// A level whose lift record is a built lift of two floors a unit apart, and
// whose player's interaction triggers the pump answers.
struct InteractLevel {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    PumpLevel level{true,
                    [](tovik::Population& population) {
                        for (tovik::PopulationObject& object : population.objects) {
                            if (object.kind != 3) continue;
                            object.references_a.clear();
                            object.references_b.clear();
                            object.path_points = {{0, 0, 0}, {0, 0, 1}};
                            object.path_rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
                        }
                    },
                    [](MissionScriptLevel& mission) {
                        for (const tovik::PopulationObject& object : mission.population->objects) {
                            if (object.kind == 3)
                                mission.lifts.world.add(object.id, std::make_unique<tovik::ElevatorGOBJ>(object, 0));
                        }
                    }};

    InteractLevel() {
        LevelRouterParts parts;
        parts.actors = &actors;
        parts.player = player;
        link_level_world_router(*level.pump, parts);
        // Scripts that handle nothing: the lift queues are the mission host's.
        WorldScripts& scripts = level.pump->world_scripts;
        scripts.lift_notice = [](std::uint32_t, bool, std::int32_t, std::int32_t) { return false; };
        scripts.gobj_trigger_event = [](std::uint32_t, std::int32_t, std::optional<std::uint32_t>,
                                        std::uint32_t) { return false; };
        level.pump->router.scripts = &scripts;
        connect_level_interact_triggers(*level.pump, actors.actor(player), handle());
        actors.actor(player).set_log_sink(
            [this](std::string_view line) { actor_lines.emplace_back(line); });
    }
    std::uint64_t handle() { return actors.actor(player).handle(); }
    // What the player's actor said.
    std::vector<std::string> actor_lines;
    // The player takes a type-8 box's object trigger to `target` (the box's
    // parameter `floor`) and delivers it.
    void press(std::uint32_t target, std::int32_t floor = 1) {
        tovik::HotboxTrigger trigger;
        trigger.target = static_cast<std::int32_t>(target);
        trigger.message = 4;
        trigger.value = floor;
        trigger.box_id = 0x00020024;
        actors.actor(player).send_trigger(trigger);
        actors.snapshot_messages();
        actors.deliver_snapshots();
    }
};

// The player's interaction trigger in a level: one to the lift waits for the
// next pump, where the lift takes it as a call to the box's floor and sets
// off; one to a pathed object restarts it at once; anything else is no
// object the level answers for, and the actor drops it with one line.
TEST(LevelWorldPump, ThePlayersInteractionTriggerCallsTheLiftAtTheNextPump) {
    struct Case {
        const char* name;
        std::uint32_t target;
        std::string pressed;  // the lines of the trigger's delivery
        std::string pumped;   // and of the pump after it
        std::string error;
    };
    const std::string agent = "from agent 1048576";
    const Case cases[] = {
        {"the lift", kLift,
         "GOBJTriggerEventMsg 4 (+28 1) " + agent +
             " -> lift 131075: no script handler, 00214640 (port: the next pump)\n",
         "GOBJTriggerEventMsg 4 (+28 1) -> lift 131075 at frame 2: 00214640, state 1, floor 0 -> "
         "1\n",
         ""},
        {"the pathed object", kPathed,
         "GOBJTriggerEventMsg 4 (+28 1) " + agent +
             " -> pathed 131074: no script handler, 00219070 restarts the motion\n",
         "GOBJTriggerEventMsg 0 -> pathed 131074 at frame 2: no script handler, 00219070 "
         "restarts the motion\n"
         "Pathed object 131074: moving (waypoint -1) at frame 2\n",
         ""},
        {"the sound object, no interaction target", kHum, "", "",
         "Solo actor: trigger 4 to key 524289 has no native receiver (InteractGOBJ 00216580); "
         "dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InteractLevel level;
        ASSERT_EQ(level.handle(), 1048576u) << "the agent the lines name";
        if (!c.error.empty()) {
            EXPECT_EQ(tovik::test::error_of([&] { level.press(c.target); }), "");
            EXPECT_EQ(level.actor_lines, std::vector<std::string>{c.error});
            EXPECT_EQ(level.level.out.str(), "");
            continue;
        }
        level.press(c.target);
        EXPECT_EQ(level.level.out.str(), c.pressed);
        EXPECT_EQ(level.level.pump->queues.lift_triggers.size(), c.target == kLift ? 1u : 0u);
        level.level.step(2, 1.0f / 60.0f);
        const std::string text = level.level.out.str();
        EXPECT_EQ(text.substr(0, c.pressed.size() + c.pumped.size()), c.pressed + c.pumped);
        EXPECT_TRUE(level.level.pump->queues.lift_triggers.empty());
    }

    // The lift climbs toward floor 1 from the pump on.
    InteractLevel lifting;
    lifting.press(kLift);
    const tovik::ElevatorGOBJ& lift = *lifting.level.level.lifts.world.find_lift(kLift);
    EXPECT_EQ(lift.matrix()[14], 0.0f);
    for (std::uint32_t frame = 2; frame < 6; ++frame) lifting.level.step(frame, 0.1f);
    EXPECT_GT(lift.matrix()[14], 0.0f);
    EXPECT_LT(lift.matrix()[14], 1.0f);
}

// An object's notice to the player is an InteractGOBJ's compare-and-set,
// from the player's agent: 0xd releases the pair, 0xf lets the player
// leave it. Each notice also sends the object a trigger (3 or 2), which the
// pairing answers with nothing. A notice about any other object is no
// InteractGOBJ's and prints nothing of its own.
TEST(LevelWorldPump, AnObjectsNoticeToThePlayerIsItsInteractCompareAndSet) {
    constexpr std::uint32_t kInteract = 0x00020030u;
    struct Case {
        std::int32_t code;
        std::uint32_t object;
        std::string lines;
    };
    const Case cases[] = {
        {13, kInteract,
         "InteractGOBJ 131120 (00216580) CAS 0xd from agent 1048576 (pair 0/0)\n"
         "InteractGOBJ 131120 (00216580) trigger 3 from agent 1048576 (pair 0/0)\n"},
        {15, kInteract,
         "InteractGOBJ 131120 (00216580) CAS 0xf from agent 1048576 (pair 0/0)\n"
         "InteractGOBJ 131120 (00216580) trigger 2 from agent 1048576 (pair 0/0)\n"},
        {14, kPathed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        InteractLevel level;
        level.level.pump->interact.interact_gobj_node = [](std::uint32_t id) {
            return id == kInteract ? std::optional<tovik::MissionScriptHost::InteractNode>(
                                         tovik::MissionScriptHost::InteractNode{})
                                   : std::nullopt;
        };
        tovik::SoloActorSimulation::Impl::QueuedMessage notice;
        notice.kind = 8;
        notice.target = c.object;
        notice.code = static_cast<std::uint32_t>(c.code);
        level.actors.actor(level.player).impl().enqueue(std::move(notice));
        for (int pass = 0; pass < 2; ++pass) {  // the notice, then the trigger it sends
            level.actors.snapshot_messages();
            level.actors.deliver_snapshots();
        }
        EXPECT_EQ(level.level.out.str(), c.lines);
    }
}

// The interact triggers act on the level's actors: the player's press on an
// InteractGOBJ (trigger 7) pairs it at the object's working height, the
// trigger's value (8, which the player on the floor is not level with), and
// its answer (0x31) reaches the player's actor as an object action at the
// object's node, the node's last reference the pushed object; the pair's
// release (CAS 0xd from the other agent) reaches it as a cancel request.
// Before, the pairing ended the level: "InteractGOBJ pairing: the actors are
// not hosted".
TEST(LevelWorldPump, TheInteractTriggersActOnTheLevelsActors) {
    constexpr std::uint32_t kInteract = 0x00020049u;
    using Node = tovik::MissionScriptHost::InteractNode;
    InteractLevel level;
    level.level.pump->interact.interact_gobj_node = [](std::uint32_t id) {
        return id == kInteract
                   ? std::optional<Node>(Node{0x00060040u, {1.0f, 2.25f, 0.0f, 0.5f}, 77})
                   : std::nullopt;
    };
    tovik::SoloActorSimulation& player = level.actors.actor(level.player);
    tovik::HotboxTrigger trigger;
    trigger.target = static_cast<std::int32_t>(kInteract);
    trigger.message = 7;
    trigger.value = std::bit_cast<std::int32_t>(8.0f);
    trigger.box_id = 0x00020048;
    player.send_trigger(trigger);
    level.actors.snapshot_messages();
    level.actors.deliver_snapshots();
    EXPECT_EQ(level.level.out.str(),
              "InteractGOBJ 131145 (00216580) trigger 7 from agent 1048576: 0x31 to 1048576 (pair "
              "1048576/0)\n");
    const auto& queue = player.impl().message_queue;
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].kind, 7u);
    const tovik::SoloActorSimulation::ObjectAction& action = queue[0].object_action;
    EXPECT_EQ(action.action, 0x31u);
    EXPECT_EQ(action.object_key, kInteract);
    EXPECT_EQ(action.node_position, (std::array<float, 3>{1.0f, 2.25f, 0.0f}));
    EXPECT_EQ(action.node_yaw, 0.5f);
    EXPECT_EQ(action.has_node, 1);
    EXPECT_EQ(action.push_key, 77u);
    EXPECT_EQ(action.value, -1.0f);

    player.impl().message_queue.clear();
    handle_interact_cas(level.level.pump->interact, 0x02070001u, kInteract, 13);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].kind, 1u);
    EXPECT_EQ(queue[0].code, 40u);
    EXPECT_EQ(queue[0].byte_argument, 2);
    EXPECT_EQ(queue[0].word_argument, 1u);
}

// The actors by index: the height is the actor's position's; an index the
// world does not hold is refused by name.
TEST(LevelWorldPump, TheLevelsWorldActorsAnswerByActorIndex) {
    InteractLevel level;
    const WorldActors actors = level_world_actors(level.actors);
    EXPECT_EQ(actors.height(level.player), level.actors.actor(level.player).position()[2]);
    EXPECT_EQ(actors.count(), 1u);
    EXPECT_FALSE(actors.deleted(level.player));
    EXPECT_EQ(tovik::test::error_of([&] { actors.height(1); }),
              "Interact triggers: actor 1 is not an actor of the level's world");
    EXPECT_EQ(tovik::test::error_of([&] { actors.request_cancel(3, 2, 1); }),
              "Interact triggers: actor 3 is not an actor of the level's world");
}

// The pump takes its receivers off the player, which outlives it: a trigger
// after the pump is gone is dropped by name instead of reaching freed memory.
TEST(LevelWorldPump, ThePlayersInteractionReceiverGoesWithThePump) {
    InteractLevel level;
    level.level.pump.reset();
    EXPECT_EQ(tovik::test::error_of([&] { level.press(kLift); }), "");
    EXPECT_EQ(level.actor_lines,
              std::vector<std::string>{"Solo actor: trigger 4 to key 131075 has no native receiver "
                                       "(InteractGOBJ 00216580); dropped"});
    // An object's notice reaches no receiver; only the trigger it sends is dropped.
    tovik::SoloActorSimulation::Impl::QueuedMessage notice;
    notice.kind = 8;
    notice.target = kPathed;
    notice.code = 13;
    level.actors.actor(level.player).impl().enqueue(std::move(notice));
    level.actors.snapshot_messages();
    level.actors.deliver_snapshots();
    level.actors.snapshot_messages();
    EXPECT_EQ(tovik::test::error_of([&] { level.actors.deliver_snapshots(); }), "");
    EXPECT_EQ(level.actor_lines.back(),
              "Solo actor: trigger 3 to key 131074 has no native receiver (InteractGOBJ 00216580); "
              "dropped");
}

// The interaction level with the in-level GUI's generated in-game screen;
// its scripts take no menu choice but note whom each one names.
struct FloorChooserPump : tovik::test::GameCanvasTest {
    static constexpr std::uint32_t kPlayerObject = 0x00070001u;
    InteractLevel level;
    std::vector<std::uint32_t> senders;

    void connect(bool with_chooser, bool gui_overlay) {
        open_game_gui(tovik::test::game_gui_file(with_chooser));
        host.strings["ElevChooseFloor"] = "Pick a floor";
        level.level.pump->world_scripts.menu_choice = [this](std::uint32_t, std::int32_t,
                                                             std::uint32_t who) {
            senders.push_back(who);
            return false;
        };
        connect_level_floor_chooser(*level.level.pump, runtime, gui_overlay, kPlayerObject);
    }
    std::string take_out() {
        std::string text = level.level.out.str();
        level.level.out.str("");
        return text;
    }
};

// A box whose call names no floor makes the lift ask for its floor chooser:
// the in-level GUI's chooser shows the lift's floors and Cancel, the
// player's pick comes back as a menu choice naming the player's object,
// which the lift posts as the player's call to that floor, and the
// chooser's close tells it -255.
TEST_F(FloorChooserPump, ALiftAsksTheGuiChooserAndGoesToThePickedFloor) {
    connect(true, true);
    EXPECT_TRUE(level.level.pump->router.has_overlay);
    level.press(kLift, -1);
    level.level.step(2, 1.0f / 60.0f);
    EXPECT_EQ(take_out(),
              "GOBJTriggerEventMsg 4 (+28 4294967295) from agent 1048576 -> lift 131075: no "
              "script handler, 00214640 (port: the next pump)\n"
              "GOBJTriggerEventMsg 4 (+28 4294967295) -> lift 131075 at frame 2: 00214640, "
              "state 0, floor 0 -> 0\n"
              "Lift 131075: floor chooser 00214bd0 at frame 2 (row 0, shown 1): Floor 1 | "
              "Floor 2 | Cancel\n");
    EXPECT_TRUE(runtime.chooser_shown());
    EXPECT_EQ(runtime.chooser_title->text, "Pick a floor");
    EXPECT_EQ(runtime.chooser_receiver, static_cast<std::int32_t>(kLift));
    EXPECT_EQ(runtime.focused(), runtime.chooser_list);

    pad(tovik::gui::kPadDown);
    pad(tovik::gui::kPadCross);
    EXPECT_FALSE(runtime.chooser_shown());
    EXPECT_EQ(
        level.level.pump->queues.menu_choices,
        (std::vector<LiftMenuChoice>{{kLift, kPlayerObject, 1}, {kLift, kPlayerObject, -255}}));
    level.level.step(3, 1.0f / 60.0f);
    EXPECT_EQ(take_out(),
              "MSGGAME_MENU_CHOICE 1 -> lift 131075 at frame 3 (00214aa0)\n"
              "Lift 131075: 00214aa0 posts GOBJTriggerEventMsg 1 (floor 1) at frame 3\n"
              "MSGGAME_MENU_CHOICE -255 -> lift 131075 at frame 3 (00214aa0)\n");
    EXPECT_EQ(senders, (std::vector<std::uint32_t>{kPlayerObject, kPlayerObject}));
    EXPECT_EQ(level.level.pump->queues.lift_triggers,
              (std::vector<LiftTrigger>{{kLift, 1, 1, 0, level.handle(), 0}}));
    level.level.step(4, 1.0f / 60.0f);
    EXPECT_EQ(take_out().rfind("GOBJTriggerEventMsg 1 (+28 1) -> lift 131075 at frame 4: 00214640, "
                               "state 1, floor 0 -> 1\n",
                               0),
              0u);
    const tovik::ElevatorGOBJ& lift = *level.level.level.lifts.world.find_lift(kLift);
    for (std::uint32_t frame = 5; frame < 40; ++frame) level.level.step(frame, 0.1f);
    EXPECT_EQ(lift.matrix()[14], 1.0f) << "at the picked floor";
}

// Without the overlay's switch or the in-level GUI's "choosemenu" the lift's
// ask stops the level by name, as a title the strings lack stops it with the
// chooser's own error; the chooser's answers still have their hook.
struct ChooserRefusal {
    bool with_chooser;
    bool gui_overlay;
    bool title;
    const char* error;
};

struct FloorChooserRefusal : FloorChooserPump, ::testing::WithParamInterface<ChooserRefusal> {};

TEST_P(FloorChooserRefusal, TheAskStopsTheLevel) {
    const ChooserRefusal& c = GetParam();
    connect(c.with_chooser, c.gui_overlay);
    if (!c.title) host.strings.erase("ElevChooseFloor");
    EXPECT_TRUE(runtime.chooser_answer_hook);
    level.press(kLift, -1);
    EXPECT_EQ(tovik::test::error_of([&] { level.level.step(2, 1.0f / 60.0f); }), c.error);
    EXPECT_FALSE(runtime.chooser_shown());
}

constexpr const char* kNeedsTheOverlay =
    "Lift 131075: the floor chooser 00214bd0 (HUD +6a4 \"choosemenu\") needs --gui-overlay with "
    "the HUD";
INSTANTIATE_TEST_SUITE_P(
    LevelWorldPump, FloorChooserRefusal,
    ::testing::Values(
        ChooserRefusal{false, true, true, kNeedsTheOverlay},
        ChooserRefusal{true, false, true, kNeedsTheOverlay},
        ChooserRefusal{
            true, true, false,
            "gui runtime: unhosted the chooser title's NULL string (0045bf28) (0041beb0)"}));

TEST(LevelWorldPump, TheEventObjectsRecordsReachTheirHostsAndAreNotKept) {
    PumpLevel level(true);
    tovik::Population events;
    events.nis_list.names = {"SIREN"};
    events.nis_list.first_word = 1;
    tovik::PopulationEventObject siren = tovik::test::ni_object(0x10001, 0, {1, 2, 3});
    siren.events = {{1, {0.1f, 2.9f, 4.0f, 5.0f, 6.0f}}, {2, {0.2f, 0.0f, 3.0f}}};
    events.event_objects = {siren};
    int blasts = 0;
    int sounds = 0;
    tovik::NiEventWorldHost host;
    host.blast = [&](const tovik::NiBlastRecord&) { ++blasts; };
    host.sound_manager = [&](const tovik::NiSoundRecord&) { ++sounds; };
    tovik::NiEventWorld world(events, host);
    world.play(0x10001);
    tovik::test::ni_deliver(world);
    const std::function<void(const tovik::NiBlastRecord&)> blast = [](const tovik::NiBlastRecord&) {};
    level.pump->ni_world = &world;
    level.pump->ni_blast = &blast;
    level.step(1, 1.0f);
    EXPECT_EQ(blasts, 1);
    EXPECT_EQ(sounds, 1);
    // Once the step has run, the records are gone: a long level does not
    // pile up every blast and sound its event objects ever made.
    EXPECT_TRUE(world.take_blasts().empty());
    EXPECT_TRUE(world.take_sounds().empty());
}

}  // namespace
}  // namespace level_world_pump_test
