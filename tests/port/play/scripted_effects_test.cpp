/*
 * Runs the script natives for particles, lights and blasts against a small level built from
 * fixtures, and compares what they leave behind: trace text, notes, counters, tremors and LAN
 * sends. A test builds an EffectsLevel, calls a native on its world, then reads the recorders that
 * the world's pointers and callbacks lead to. For LAN play, join_lan must come before the spawn
 * and flush after it, because sends wait in a queue between the two. BlastTargets supplies the
 * objects around a blast whose source stands at the origin.
 */
#include "scripted_effects.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "effect_fixtures.h"
#include "error_text.h"
#include "script_scheduler.h"
#include "world_message_routing.h"

namespace scripted_effects_test {

using namespace tovik::play;
using tovik::test::error_of;

// Objects on the x axis that a blast may reach.
struct BlastTargets final : tovik::BlastObjects {
    std::vector<tovik::BlastObject> entries;
    std::vector<tovik::BlastObject> registry() override { return entries; }
    bool is_live(const tovik::ObjectWeakHandle&) override { return true; }
    // Hits are dropped, so the blast test counts damage events from the trace and not from lost
    // hit points.
    void apply_hit(const tovik::BlastHit&) override {}
    // Any handle resolves to a source at the origin, so a target's x is also its distance from the
    // blast.
    tovik::BlastSource lookup_object(std::uint64_t handle) override {
        return {{handle, 5}, true, {0, 0, 0, 1}};
    }
    void add(std::uint64_t handle, float x) {
        tovik::BlastObject o;
        // The second number is the low 16 bits of the handle: 0x100002 gives 2, so the two targets
        // of the blast test stay distinct.
        o.who = {handle, static_cast<std::int32_t>(handle & 0xffff)};
        o.is_actor = true;
        o.enabled = o.present = o.controlled = o.player_known = true;
        o.hit_points = 100.0f;
        o.stored_position = {x, 0, 0, 1};
        entries.push_back(o);
    }
};

// One level with its services and recorders. The world points at sibling members and the callbacks
// capture this, so a level must stay where it was built; a copy's world would still write into the
// first one.
struct EffectsLevel {
    tovik::test::EffectScene scene;
    tovik::EffectService service;
    tovik::EffectTable table{};
    tovik::SpawnCounters counters;
    WorldMessageQueues queues;
    BlastTargets targets;
    tovik::ScriptScheduler scheduler{tovik::ScriptScheduler::kPendingLimit,
                                     tovik::ScriptScheduler::kCallbackBudget};
    // Built from targets and scheduler, which must stay declared above it: members are initialised
    // in declaration order.
    tovik::ExplosionWorld explosions{targets, scheduler};
    std::uint32_t frame = 12;
    std::ostringstream trace;
    std::vector<std::string> tremors;
    // The LAN core: its memory bytes, its sends, and the deferred steps.
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::vector<std::string> sends;
    std::vector<std::function<void()>> deferred;
    WorldLanCore lan;
    ScriptedEffectsWorld world;

    EffectsLevel() {
        table[3] = {0, true};
        world.effects = &service;
        world.particles = &scene.world;
        world.effect_table = &table;
        world.lights = &scene.lights;
        world.counters = &counters;
        world.queues = &queues;
        world.explosions = &explosions;
        // Only the low byte of the id survives: 0x00020001 becomes 0xb0000001, and ids with the
        // same low byte share a handle.
        world.script_object = [](std::uint32_t id) { return std::uint64_t{0xb0000000} + (id & 0xff); };
        world.add_tremor = [this](const tovik::BlastVector& at, float a, float b, float inner,
                                  float outer) {
            std::ostringstream line;
            line << at[0] << " " << a << " " << b << " " << inner << " " << outer;
            tremors.push_back(line.str());
        };
        world.frame = &frame;
        world.trace = &trace;
        // Actor 7 has the key 33554433 in decimal, as the expected sends print it. Other actors
        // get 0, which the LAN step reports as a missing key.
        world.actor_key = [](std::uint32_t actor) { return actor == 7 ? 0x02000001u : 0u; };
        // Reading an address that was never set inserts 0, so a test sets just the bytes it wants
        // on.
        lan.byte = [this](std::uint32_t address) { return bytes[address]; };
        lan.send_spawn_particle = [this](std::uint32_t key, std::int8_t effect) {
            sends.push_back("particle " + std::to_string(key) + " " + std::to_string(effect));
        };
        lan.send_spawn_light = [this](std::uint32_t key, float outer, float duration) {
            // A stream prints 2.5 as "2.5", where std::to_string would give "2.500000".
            std::ostringstream line;
            line << "light " << key << " " << outer << " " << duration;
            sends.push_back(line.str());
        };
    }

    void join_lan() {
        world.lan = &lan;
        world.run_or_defer = [this](std::function<void()> step) { deferred.push_back(step); };
    }
    // The list is swapped out first, so a step that defers another cannot disturb the loop; the
    // new one waits for the next flush. If a step throws, the steps after it are lost with the
    // local list.
    void flush() {
        std::vector<std::function<void()>> steps;
        steps.swap(deferred);
        for (const auto& step : steps) step();
    }
};

TEST(ScriptedEffects, SoloSpawnsScheduleNoteAndSendNothing) {
    EffectsLevel level;
    // No LAN core: an empty run-or-defer queue is never asked.
    EXPECT_TRUE(spawn_script_particle(level.world, 0x00020001, {1, 2, 3, 1}, 3, false));
    // The effect table holds entries 0 to 40 only: another index is refused
    // by the effect service before anything is noted.
    EXPECT_EQ(error_of([&] {
                  spawn_script_particle(level.world, 0x00020001, {1, 2, 3, 1}, 41, false);
              }),
              "Effect service: 00232120(41): the effect table entry is not loaded (read at "
              "address 0)");
    EXPECT_TRUE(spawn_script_light(level.world, 7, {4, 5, 6, 1}, 2.5f, 0.5f, true));
    EXPECT_EQ(level.trace.str(),
              "SpawnParticle (002307b0): effect 3 (BulFX_sparks.par) on 131073 at (1, 2, 3): "
              "00232120 -> particle component scheduled\n"
              "SpawnLight (00230660): actor 7 at (4, 5, 6), outer 2.5, over [0, 0.5]: 00231f00 -> "
              "point light 0 scheduled\n");
    // Still 1 after two particle calls: the refused index 41 was neither counted nor noted.
    EXPECT_EQ(level.counters.particle_requests, 1u);
    EXPECT_EQ(level.queues.particle_notes, (std::vector<ParticleSpawnNote>{{0x00020001, 3}}));
    // The note holds the duration 0.5 before the outer radius 2.5, the reverse of the call's
    // order.
    EXPECT_EQ(level.queues.light_notes, (std::vector<LightSpawnNote>{{1, 0.5f, 2.5f, 7}}));
}

TEST(ScriptedEffects, LanSendsAreDeferredAndKeyedByTheOwner) {
    struct Case {
        const char* name;
        std::uint8_t network, relay;
        std::uint32_t id;
        bool on_actor;
        std::vector<std::string> sends;
        // Empty when the flush is expected to throw nothing.
        std::string error;
    };
    const Case cases[] = {
        {"not a network game", 0, 1, 7, true, {}, ""},
        {"not relayed", 1, 0, 7, true, {}, ""},
        {"actor", 1, 1, 7, true, {"particle 33554433 3", "light 33554433 2.5 0.5"}, ""},
        {"object", 1, 1, 0x00020001, false, {"particle 131073 3", "light 131073 2.5 0.5"}, ""},
        {"actor without a key", 1, 1, 8, true, {},
         "002307b0: actor particle has no live raw +c NetMap key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectsLevel level;
        level.join_lan();
        level.bytes[WorldLanCore::kNetworkGameByte] = c.network;
        level.bytes[WorldLanCore::kRelayByte] = c.relay;
        spawn_script_particle(level.world, c.id, {0, 0, 0, 1}, 3, c.on_actor);
        spawn_script_light(level.world, c.id, {0, 0, 0, 1}, 2.5f, 0.5f, c.on_actor);
        // Nothing is sent when the native runs, only when the queue is flushed.
        EXPECT_TRUE(level.sends.empty());
        // Both steps are queued even when the network or relay byte is 0; such a step then sends
        // nothing when it runs.
        ASSERT_EQ(level.deferred.size(), 2u);
        EXPECT_EQ(error_of([&] { level.flush(); }), c.error);
        EXPECT_EQ(level.sends, c.sends);
    }
    // In the keyless case above the particle step throws first and the light step never runs, so
    // the light's own error needs a level with a light alone.
    EffectsLevel level;
    level.join_lan();
    level.bytes[WorldLanCore::kNetworkGameByte] = 1;
    level.bytes[WorldLanCore::kRelayByte] = 1;
    spawn_script_light(level.world, 8, {0, 0, 0, 1}, 2.5f, 0.5f, true);
    EXPECT_EQ(error_of([&] { level.flush(); }),
              "00230660: actor light has no live raw +c NetMap key");
}

TEST(ScriptedEffects, CreateBlastTracesItsDamageEventsAndAlwaysAddsTheTremor) {
    EffectsLevel level;
    // The registry is still empty here, which gives the line with 0 damage events and a tremor all
    // the same.
    EXPECT_TRUE(create_script_blast(level.world, 0x00020001, 500, 1.0f, 10.0f, 20.0f));
    level.targets.add(0x100001, 5.0f);
    level.targets.add(0x100002, 50.0f);
    EXPECT_TRUE(create_script_blast(level.world, 0x00020001, 500, 1.0f, 10.0f, 20.0f));
    // The passed 20 is reported as outer 40. The target at x 5 lies within that and the one at x
    // 50 beyond it, which fits the count of 1.
    EXPECT_EQ(level.trace.str(),
              "CreateBlast(131073, 500, 1, 10, 20): 0 damage events; tremor at frame 12 (0021a35c "
              "-> 002727b0): inner 10, outer 40\n"
              "CreateBlast(131073, 500, 1, 10, 20): 1 damage events; tremor at frame 12 (0021a35c "
              "-> 002727b0): inner 10, outer 40\n");
    EXPECT_EQ(level.tremors, (std::vector<std::string>{"0 1 1 10 40", "0 1 1 10 40"}));

    // Without the blast-object world the source cannot be named.
    level.world.script_object = nullptr;
    // Only the mention of script_object is checked, not the full wording. If nothing were thrown
    // the text would be empty, find would return npos and the check would fail.
    EXPECT_NE(error_of([&] { create_script_blast(level.world, 1, 1, 1, 1, 1); })
                  .find("script_object"),
              std::string::npos);
}

}  // namespace scripted_effects_test
