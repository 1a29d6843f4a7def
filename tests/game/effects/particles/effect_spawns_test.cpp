/*
 * Tests the layer that turns spawn requests from scripts and LAN records into effects and reports
 * on each of them. Particle requests go through the effect table to the service, and light
 * requests take a record from the light pool. The counters keep requests apart from those that
 * took effect, and each outcome is written as a line to the given stream. find_spawn_owner is
 * tested apart from these: it resolves a reference to an actor or object into an owner, using host
 * callbacks and an object registry.
 */
#include "effect_spawns.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "effect_fixtures.h"
#include "error_text.h"

namespace effect_spawns_test {

using namespace tovik;
using tovik::test::EffectScene;
using tovik::test::error_of;

EffectTable table_with(std::initializer_list<std::pair<std::size_t, std::int32_t>> entries) {
    EffectTable table{};
    // Marks the entry as loaded. Entries that are not named stay unloaded, and spawning from one
    // raises an error.
    for (const auto& [index, handle] : entries) table[index] = {handle, true};
    return table;
}

TEST(ScriptSpawns, ParticleLinesNameTheEntryAndTheOutcome) {
    EffectScene scene;
    EffectService service;
    // Handle 0 is the effect in the scene's world; entry 23 is loaded but has no effect behind it.
    const EffectTable table = table_with({{3, 0}, {23, -1}});
    SpawnCounters counters;
    std::ostringstream log;
    spawn_script_particle_effect(service, &scene.world, table, 17, 3, {1, 2, 3, 1}, counters, log);
    // The owner id is above 2^31, which shows that it is kept and printed as unsigned. The w of
    // the position is not printed.
    spawn_script_particle_effect(service, &scene.world, table, 4000000000u, 23, {0.5f, -2, 0, 1},
                                 counters, log);
    EXPECT_EQ(log.str(),
              "SpawnParticle (002307b0): effect 3 (BulFX_sparks.par) on 17 at (1, 2, 3): 00232120 "
              "-> particle component scheduled\n"
              "SpawnParticle (002307b0): effect 23 (RainTokyo) on 4000000000 at (0.5, -2, 0): "
              "00232120 -> no component\n");
    EXPECT_EQ(counters.particle_requests, 2u);
    // A request is counted even if it schedules nothing.
    EXPECT_EQ(counters.particles_scheduled, 1u);
    EXPECT_EQ(service.active, 1u);

    // A bad index raises before anything is counted or written.
    EXPECT_EQ(error_of([&] {
                  spawn_script_particle_effect(service, &scene.world, table, 1, -5, {}, counters,
                                               log);
              }),
              "Effect service: 00232120(-5): the effect table entry is not loaded (read at "
              "address 0)");
    EXPECT_EQ(counters.particle_requests, 2u);
}

TEST(ScriptSpawns, LightLinesShowAFullPool) {
    // The lights outlive the service whose components give them back.
    LevelLights lights = tovik::test::free_point_pool(1);
    EffectService service;
    SpawnCounters counters;
    std::ostringstream log;
    // The flag true names the owner an actor in the line, false an object.
    spawn_script_light_effect(service, &lights, 9, true, {1, 2, 3, 1}, 4.5f, 0.25f, counters, log);
    // The service has not been advanced, so the first light still holds the single record of the
    // pool.
    spawn_script_light_effect(service, &lights, 10, false, {1, 2, 3, 1}, 4.5f, 0.25f, counters,
                              log);
    EXPECT_EQ(log.str(),
              "SpawnLight (00230660): actor 9 at (1, 2, 3), outer 4.5, over [0, 0.25]: 00231f00 -> "
              "point light 0 scheduled\n"
              "SpawnLight (00230660): object 10 at (1, 2, 3), outer 4.5, over [0, 0.25]: 00231f00 "
              "-> no free point light (empty effect)\n");
    EXPECT_EQ(counters.light_requests, 2u);
    EXPECT_EQ(counters.lights_acquired, 1u);
}

TEST(LanSpawns, RecordsApplyInOrderAndCountWhatTookEffect) {
    EffectScene scene;
    EffectService service;
    const EffectTable table = table_with({{3, 0}, {23, -1}});
    SpawnCounters counters;
    std::ostringstream log;
    // The fields are the light flag, object id, table index, range, seconds, generation and
    // position. The particle records leave range and seconds at 0, the light record its index.
    const std::vector<LanSpawnRecord> records = {
        {false, 0x1A2B, 3, 0, 0, 7, {1, 2, 3, 1}},
        {false, 0x10, 23, 0, 0, 8, {1, 2, 3, 1}},
        {true, 0xFFFFFFFF, 0, 6.0f, 0.5f, 9, {4, 5, 6, 1}},
    };
    // The second record yields no component; it is logged as applied 0 and does not keep the third
    // from being applied.
    apply_lan_spawns(records, service, &scene.world, table, &scene.lights, counters, log, 42);
    EXPECT_EQ(log.str(),
              "LAN: cNetSpawnParticleMsg object 0x1a2b generation 7 applied 1 at frame 42\n"
              "LAN: cNetSpawnParticleMsg object 0x10 generation 8 applied 0 at frame 42\n"
              "LAN: cNetSpawnLightMsg object 0xffffffff generation 9 applied 1 at frame 42\n");
    EXPECT_EQ(counters.particle_requests, 2u);
    EXPECT_EQ(counters.particles_scheduled, 1u);
    EXPECT_EQ(counters.light_requests, 1u);
    EXPECT_EQ(counters.lights_acquired, 1u);
    EXPECT_EQ(scene.lights.point_pool[0].range, 6.0f);
    EXPECT_EQ(scene.lights.point_pool[0].position, (std::array<float, 4>{4, 5, 6, 1}));
}

}  // namespace effect_spawns_test

namespace effect_spawns_test {

TEST(SpawnOwners, ActorsAndObjectsAnswerOnlyWhenLive) {
    SpawnOwnerHooks hooks;
    const SpawnObjectRef actor5{5, true};
    // With the flag true, an actor reference needs the host's actor count, and the missing
    // callback is an error. With it false, the answer is no owner before a callback is needed.
    // Both checks have to come while the hooks are still empty.
    EXPECT_EQ(error_of([&] { find_spawn_owner(0, actor5, true, nullptr, hooks); }),
              "SpawnOwnerHooks: the host has no actor_count service (the actor world is not "
              "built).");
    EXPECT_FALSE(find_spawn_owner(0, actor5, false, nullptr, hooks));
    hooks.actor_count = [] { return std::uint64_t{5}; };
    hooks.live_actor = [](std::uint64_t index) -> std::optional<SpawnOwner> {
        if (index == 2) return std::nullopt;  // deleted
        return SpawnOwner{100 + index, {}, {1, 2, 3, 1}};
    };
    // A count of 5 makes 4 the last index. live_actor would answer for 5, so it is the count that
    // refuses it.
    EXPECT_FALSE(find_spawn_owner(0, actor5, true, nullptr, hooks));
    // Index 2 is within the count, but its actor is gone, so the callback's empty answer is passed
    // on.
    EXPECT_FALSE(find_spawn_owner(0, {2, true}, true, nullptr, hooks));
    const auto actor = find_spawn_owner(0, {4, true}, true, nullptr, hooks);
    ASSERT_TRUE(actor);
    EXPECT_EQ(actor->key, 104u);

    RuntimeObjectRegistry registry;
    registry.add_scope(1, std::nullopt);
    registry.set_current_scope(1);
    const RuntimeObjectHandle crate = registry.register_object_id(17, 1);
    // Objects are found by the id in the first argument. Unlike the missing actor count, a missing
    // position callback gives no owner instead of an error.
    EXPECT_FALSE(find_spawn_owner(17, {0, false}, true, &registry, hooks));  // no position hook
    hooks.object_position = [](std::uint32_t id) -> std::optional<particle::Quad> {
        if (id == 17) return particle::Quad{7, 8, 9, 1};
        return std::nullopt;
    };
    const auto object = find_spawn_owner(17, {0, false}, true, &registry, hooks);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->handle, crate);
    EXPECT_EQ(object->position, (particle::Quad{7, 8, 9, 1}));
    // Id 18 is neither registered nor given a position.
    EXPECT_FALSE(find_spawn_owner(18, {0, false}, true, &registry, hooks));
    // Without a registry there is no owner, although the position callback would answer for 17.
    EXPECT_FALSE(find_spawn_owner(17, {0, false}, true, nullptr, hooks));
}

}  // namespace effect_spawns_test
