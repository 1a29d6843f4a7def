// The scripts' atmosphere and spawns as the level set-up installs them on
// the script world: an atmosphere call starts the level's smoke field or
// weather record, which the world steps move on around the camera, and a
// spawned particle or light is scheduled at its object's position.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "actor_world.h"
#include "effect_fixtures.h"
#include "error_text.h"
#include "level_atmosphere.h"
#include "level_script_spawns.h"
#include "play_particle_state.h"
#include "population.h"
#include "simulation_script_world.h"
#include "solo_actor_simulation.h"
#include "world_message_queues.h"
#include "wxm_model.h"

namespace level_world_effects_test {
namespace {

using namespace tovik;
using namespace tovik::play;
using particle::QuadMatrix;
using test::error_of;
using Effect = MissionScriptWorld::AtmosphereEffect;

// Builds the one definition that serves as fog and as rain, so the tests tell the two effects
// apart by their table entry and not by their content.
particle::ParticleDefinition fog_definition() {
    namespace f = particle::par_field;
    particle::ParticleDefinition d;
    d.put<std::uint8_t>(f::kEmitterType, 1);
    d.put<std::int32_t>(f::kRepeatCount, 1);
    d.put<std::int32_t>(f::kCount, 11);
    d.put<float>(f::kType1Lifetime, 50.0f);
    d.put<std::uint32_t>(f::kType1Integer, 2);
    return d;
}

// Unturned axes in rows 0 to 2 and the position (1, 2, 3) in row 3; the weather camera takes row 3
// as its position and row 1 as its forward direction.
const QuadMatrix kCamera{particle::Quad{1, 0, 0, 0}, particle::Quad{0, 1, 0, 0},
                         particle::Quad{0, 0, 1, 0}, particle::Quad{1, 2, 3, 1}};

// A level with a player, the script world and a particle state whose
// effect table holds the fog (entry 21) and the rain (entry 23).
struct Level {
    // Members are initialised in declaration order, and later ones read earlier ones: player needs
    // actors, world needs actors, player and out, and particles takes the addresses of fog and
    // rain.
    ActorWorld actors{SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    std::ostringstream out;
    SimulationScriptWorld world{actors.actor(player), *actors.random_state(), out};
    particle::ParticleDefinition fog = fog_definition();
    particle::ParticleDefinition rain = fog_definition();
    PlayParticleState particles{{&fog, &rain}};
    Level() {
        // The first value is the definition's place in the list given to particles: 0 is the fog,
        // 1 the rain.
        particles.table[21] = {0, true};
        particles.table[23] = {1, true};
    }
};

// One level runs through every stage, so the step counts and flags checked late depend on the
// calls made before them.
TEST(LevelAtmosphere, TheScriptsAtmosphereStartsTheLevelsSmokeFieldWhichTheStepsMoveOn) {
    Level level;
    // The returned object keeps the handlers on the script world; destroying it takes them off
    // again, as the end of the test shows.
    std::unique_ptr<LevelAtmosphere> atmosphere =
        install_level_atmosphere(level.world, level.particles, true, level.out);
    EXPECT_TRUE(level.world.atmosphere_effect(Effect{21, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {}}));
    // rfind with position 0 can match only at the start, so this tests the line's beginning and
    // leaves the rest open.
    EXPECT_EQ(level.out.str().rfind("Smoke field (00232c00 -> 00235df0): type 21 (FogToronto3)", 0),
              0u)
        << level.out.str();
    // The installed handler took the call, so the script world did not fall back to recording it.
    EXPECT_FALSE(level.world.atmosphere_recorded);
    // Without a camera the field places nothing; with one, its puffs.
    step_level_smoke_field(*atmosphere, 0.1f);
    EXPECT_TRUE(level.particles.smoke->puffs.empty());
    // The camera is a callback asked during a step, so it can be supplied after the installation.
    atmosphere->camera = [] { return std::optional<QuadMatrix>(kCamera); };
    step_level_smoke_field(*atmosphere, 0.1f);
    const std::size_t puffs = level.particles.smoke->puffs.size();
    EXPECT_GT(puffs, 0u);
    // Each puff has one instance among the smoke nodes, so the two counts must agree.
    EXPECT_EQ(level.particles.smoke_nodes.instances.size(), puffs);
    EXPECT_EQ(atmosphere->smoke_steps, 2u);
    // A rain call ends the smoke field and starts the weather record, which
    // without weather volumes places nothing.
    EXPECT_TRUE(level.world.atmosphere_effect(
        Effect{23, 300, {0.0f, 25.0f, 45.0f, 1.0f}, {10.0f, 20.0f, 0.5f}}));
    EXPECT_FALSE(level.particles.smoke_active);
    EXPECT_TRUE(level.particles.weather_active);
    EXPECT_TRUE(level.particles.smoke_nodes.instances.empty());
    step_level_smoke_field(*atmosphere, 0.1f);
    step_level_weather_field(*atmosphere, 0.1f);
    // Still 2: the step without a camera was counted, but the one after the rain call was not,
    // since the smoke field had already ended.
    EXPECT_EQ(atmosphere->smoke_steps, 2u);
    EXPECT_EQ(atmosphere->weather_steps, 1u);
    EXPECT_TRUE(level.particles.weather->instances.empty());
    // The weather emitters follow the camera's record.
    EXPECT_EQ(atmosphere->weather_camera.position, kCamera[3]);
    EXPECT_EQ(atmosphere->weather_camera.forward, kCamera[1]);
    // Taken down, the script world records the atmosphere again.
    atmosphere.reset();
    // The call returns true with or without the handler, so the recorded flag is what tells the
    // two apart.
    EXPECT_TRUE(level.world.atmosphere_effect(Effect{21, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {}}));
    EXPECT_TRUE(level.world.atmosphere_recorded);
    EXPECT_FALSE(level.world.weather_handler);
}

// The smoke handler is installed either way; the false passed as the third argument leaves out
// only the weather handler, and a weather call then returns false and starts nothing.
TEST(LevelAtmosphere, WithoutTheEffectTableRainAndSnowAreNotServed) {
    Level level;
    const std::unique_ptr<LevelAtmosphere> atmosphere =
        install_level_atmosphere(level.world, level.particles, false, level.out);
    EXPECT_TRUE(level.world.atmosphere_handler);
    EXPECT_FALSE(level.world.weather_handler);
    EXPECT_FALSE(level.world.atmosphere_effect(
        Effect{22, 1200, {0.0f, 15.0f, 45.0f, 0.4f}, {10.0f, 20.0f, 0.5f}}));
    EXPECT_FALSE(level.particles.weather_active);
}

TEST(LevelAtmosphere, TheWeatherVolumesAreThePlayersBoxesInRegistryOrder) {
    HotboxRegistry boxes;
    Hotbox rain;
    rain.type = kWeatherVolumeType;
    rain.bounds_min = {-1, -2, -3};
    rain.bounds_max = {1, 2, 3};
    // A removed box keeps its place in the result with type -1, so a volume's index still matches
    // its box in the registry.
    Hotbox gone = rain;
    gone.removed = 1;
    boxes.boxes = {rain, gone};
    const std::vector<WeatherVolume> volumes = weather_volumes_of(boxes);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].type, kWeatherVolumeType);
    // The corners gain a fourth component of 1.
    EXPECT_EQ(volumes[0].min, (particle::Quad{-1, -2, -3, 1}));
    EXPECT_EQ(volumes[0].max, (particle::Quad{1, 2, 3, 1}));
    EXPECT_EQ(volumes[1].type, -1);
}

TEST(LevelAtmosphere, TheWeatherHostReleasesOnlyTheInstancesItHolds) {
    Level level;
    const particle::WeatherCamera camera;
    const WeatherFieldHost host =
        weather_field_host(level.particles, camera, [](std::uint64_t, const particle::Quad&) {
            return false;
        });
    // The handle is the key for the later calls on this instance and is valid until its release.
    const std::uint64_t handle = host.spawn_instance(1, kCamera);
    EXPECT_EQ(level.particles.weather_instances.instances.size(), 1u);
    host.release_instance(handle);
    EXPECT_TRUE(level.particles.weather_instances.instances.empty());
    EXPECT_EQ(level.particles.weather_instances.removed, 1u);
    // A released handle is no longer in the map, so a second release or a share change throws
    // instead of being ignored. The text is the one Microsoft's standard library gives for
    // std::map::at.
    EXPECT_EQ(error_of([&] { host.release_instance(handle); }), "invalid map<K, T> key");
    EXPECT_EQ(error_of([&] { host.set_instance_share(handle, 0.5f); }), "invalid map<K, T> key");
}

// A level of one placed object with a loaded model, one without, and the
// spawns over a particle world whose table holds effect 3.
struct SpawnLevel {
    Level level;
    test::EffectScene scene;
    EffectService service;
    WorldMessageQueues queues;
    Population population;
    std::map<std::uint32_t, WxmModel> models;
    // Declared last so that it is destroyed first, while the world, queues and models it was
    // installed over still exist.
    std::unique_ptr<LevelScriptSpawns> spawns;

    SpawnLevel() {
        PopulationObject crate;
        crate.kind = 5;
        crate.id = 0x00020001;
        crate.position = {10, 0, 0};
        // Model x turns to world y and model y to world -x, so the point (1, 0, 2) becomes (0, 1,
        // 2), and adding the position (10, 0, 0) gives (10, 1, 2).
        crate.basis = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn about z
        // The marker copies the crate's kind and basis but gets no entry in models, so it has no
        // box to take a centre from.
        PopulationObject marker = crate;
        marker.id = 0x00020002;
        marker.position = {0, 5, 0};
        population.objects = {crate, marker};
        WxmModel model;
        model.bounds_min = {0, 0, 0};
        // The centre is halfway between the bounds: (0 + 2) / 2 = 1, 0 and (0 + 4) / 2 = 2.
        model.bounds_max = {2, 0, 4};
        models.emplace(crate.id, model);
        // Effect 3 borrows the fog definition at index 0.
        level.particles.table[3] = {0, true};
        level.world.frame = 7;
        spawns = install_level_script_spawns({level.world, population, service, &level.particles,
                                              true, &scene.lights, queues, nullptr, &models,
                                              level.out});
    }
};

TEST(LevelScriptSpawns, ASpawnOnAnObjectTakesItsPlacedModelsCentre) {
    struct Case {
        const char* name;
        std::uint32_t object;
        std::string line;
    };
    const Case cases[] = {
        {"the model's centre (1, 0, 2) turned a quarter about z and placed", 0x00020001,
         "SpawnParticle (002307b0): effect 3 (BulFX_sparks.par) on 131073 at (10, 1, 2): 00232120 "
         "-> "},
        {"an object without a loaded model spawns at its placement", 0x00020002,
         "SpawnParticle (002307b0): effect 3 (BulFX_sparks.par) on 131074 at (0, 5, 0): 00232120 "
         "-> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh level for each case keeps the expected line at the front of the stream and the
        // note and request counts at 1.
        SpawnLevel s;
        EXPECT_TRUE(s.level.world.spawn_particle(c.object, 3));
        EXPECT_EQ(s.level.out.str().rfind(c.line, 0), 0u) << s.level.out.str();
        ASSERT_EQ(s.queues.particle_notes.size(), 1u);
        EXPECT_EQ(s.queues.particle_notes[0].object_id, c.object);
        EXPECT_EQ(s.spawns->counters.particle_requests, 1u);
    }
}

TEST(LevelScriptSpawns, ASpawnAtAPositionNeverSearchesAndAnUnknownObjectStops) {
    SpawnLevel s;
    // Object 5 is not in the population, yet this succeeds because the position comes with the
    // call. Object 9 below fails because its position would have to be looked up.
    EXPECT_TRUE(s.level.world.spawn_particle_at(5, {1, 2, 3, 1}, 3));
    EXPECT_TRUE(s.level.world.spawn_light_at(5, {4, 5, 6, 1}, 2.5f, 0.5f));
    EXPECT_TRUE(s.level.world.spawn_light(0x00020002, 3.0f, 1.0f));
    EXPECT_NE(s.level.out.str().find("SpawnLight (00230660): actor 5 at (4, 5, 6), outer 2.5"),
              std::string::npos)
        << s.level.out.str();
    EXPECT_NE(s.level.out.str().find("SpawnLight (00230660): object 131074 at (0, 5, 0), outer 3"),
              std::string::npos)
        << s.level.out.str();
    // One note from each light call, by position and by object; the particle spawn adds none here.
    EXPECT_EQ(s.queues.light_notes.size(), 2u);
    EXPECT_EQ(error_of([&] { s.level.world.spawn_particle(9, 3); }),
              "game::SpawnParticle (002307b0): virtual +e4 of object 9 (neither a population GOB "
              "nor an NIE) is not hosted");
    EXPECT_EQ(error_of([&] { s.level.world.spawn_light(9, 1.0f, 1.0f); }),
              "game::SpawnLight (00230660): virtual +e4 of object 9 (neither a population GOB nor "
              "an NIE) is not hosted");
    // Taken down, the script world refuses spawns again.
    s.spawns.reset();
    // The same call returned true above; without the handler it returns false and does not throw.
    EXPECT_FALSE(s.level.world.spawn_particle_at(5, {1, 2, 3, 1}, 3));
}

}  // namespace
}  // namespace level_world_effects_test
