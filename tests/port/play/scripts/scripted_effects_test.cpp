/*
 * Checks the script natives that spawn particles and lights, set off blasts and break windows, by
 * comparing trace text, queued notes, LAN sends and error messages. EffectsLevel wires a
 * ScriptedEffectsWorld to its services and to lambdas that record what they are given, and
 * ShatterLevel adds the population objects and services that shattering needs. A test builds a
 * fresh level, calls a native on the level's world and then reads the recorders. Once the LAN core
 * is joined, sends wait in a list until flush() runs them. Both levels hand out pointers to their
 * own members, so neither may be copied or moved after construction.
 */
#include "scripted_effects.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "effect_fixtures.h"
#include "error_text.h"
#include "game_sound_fake_host.h"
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
    // Hits are dropped, because the blast test reads the number of damage events from the trace
    // and not from hit points.
    void apply_hit(const tovik::BlastHit&) override {}
    tovik::BlastSource lookup_object(std::uint64_t handle) override {
        // Every handle resolves to a source at the origin, so a target's x is also its distance
        // from the blast.
        return {{handle, 5}, true, {0, 0, 0, 1}};
    }
    void add(std::uint64_t handle, float x) {
        tovik::BlastObject o;
        // The second part of the identity is the low 16 bits of the handle: 0x100001 gives 1 and
        // 0x100002 gives 2, so the two targets stay distinct.
        o.who = {handle, static_cast<std::int32_t>(handle & 0xffff)};
        o.is_actor = true;
        // With all the flags set alike, distance is the only thing that can decide whether one
        // target is hit and another is not.
        o.enabled = o.present = o.controlled = o.player_known = true;
        o.hit_points = 100.0f;
        o.stored_position = {x, 0, 0, 1};
        entries.push_back(o);
    }
};

struct EffectsLevel {
    tovik::test::EffectScene scene;
    tovik::EffectService service;
    // Value-initialised, so an entry counts as not loaded until a constructor fills it in. The
    // failure test puts entry 9 back into this state by assigning {}.
    tovik::EffectTable table{};
    tovik::SpawnCounters counters;
    WorldMessageQueues queues;
    BlastTargets targets;
    tovik::ScriptScheduler scheduler{tovik::ScriptScheduler::kPendingLimit,
                                     tovik::ScriptScheduler::kCallbackBudget};
    // Holds on to targets and scheduler, so both have to be declared above it; members are
    // constructed in declaration order. Targets added later are still seen by the next blast.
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
        // Entry 3 is loaded with definition id 0. It is the index the spawn tests use, while 41
        // lies outside the table.
        table[3] = {0, true};
        world.effects = &service;
        world.particles = &scene.world;
        world.effect_table = &table;
        world.lights = &scene.lights;
        world.counters = &counters;
        world.queues = &queues;
        world.explosions = &explosions;
        // Keeps only the low byte of the id, so 0x00020001 becomes handle 0xb0000001. The blast
        // test sets this function to null to provoke the error for an unnamed source.
        world.script_object = [](std::uint32_t id) { return std::uint64_t{0xb0000000} + (id & 0xff); };
        world.add_tremor = [this](const tovik::BlastVector& at, float a, float b, float inner,
                                  float outer) {
            std::ostringstream line;
            // Only the x of the position is written, followed by the four numbers. A blast from
            // the origin with tremor radii 10 and 40 reads "0 1 1 10 40".
            line << at[0] << " " << a << " " << b << " " << inner << " " << outer;
            tremors.push_back(line.str());
        };
        world.frame = &frame;
        world.trace = &trace;
        // Actor 7 is the one actor with a network key, 0x02000001, which the sends print as
        // 33554433. Any other actor gets 0, which the deferred send reports as a missing key.
        world.actor_key = [](std::uint32_t actor) { return actor == 7 ? 0x02000001u : 0u; };
        // Indexing the map creates a zero for an address that was not set, so both LAN flags read
        // as off until a test writes them.
        lan.byte = [this](std::uint32_t address) { return bytes[address]; };
        lan.send_spawn_particle = [this](std::uint32_t key, std::int8_t effect) {
            // std::to_string promotes the 8-bit effect to int, so effect 3 is written as the digit
            // 3 and not as a control character.
            sends.push_back("particle " + std::to_string(key) + " " + std::to_string(effect));
        };
        lan.send_spawn_light = [this](std::uint32_t key, float outer, float duration) {
            std::ostringstream line;
            line << "light " << key << " " << outer << " " << duration;
            sends.push_back(line.str());
        };
    }

    void join_lan() {
        world.lan = &lan;
        // Steps are stored and not run, which lets a test look at the state between the native's
        // return and the queue's flush.
        world.run_or_defer = [this](std::function<void()> step) { deferred.push_back(step); };
    }
    void flush() {
        std::vector<std::function<void()>> steps;
        // The list is emptied before the steps run. A step that defers another one cannot disturb
        // the loop, and when a step throws, the steps after it are dropped with the local vector.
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
    // The count is 1 after two particle calls, so the refused index 41 left neither a request nor
    // a note behind.
    EXPECT_EQ(level.counters.particle_requests, 1u);
    EXPECT_EQ(level.queues.particle_notes, (std::vector<ParticleSpawnNote>{{0x00020001, 3}}));
    // The note holds the duration 0.5 before the outer radius 2.5, the reverse of the order in
    // which the native takes them.
    EXPECT_EQ(level.queues.light_notes, (std::vector<LightSpawnNote>{{1, 0.5f, 2.5f, 7}}));
}

TEST(ScriptedEffects, LanSendsAreDeferredAndKeyedByTheOwner) {
    struct Case {
        const char* name;
        // Values for the two LAN memory bytes. The rows show that both must be set for anything to
        // be sent.
        std::uint8_t network, relay;
        std::uint32_t id;
        bool on_actor;
        std::vector<std::string> sends;
        std::string error;
    };
    // An actor is sent under its key from actor_key, an object under its own id: 0x00020001 is
    // 131073. A row with an error expects no sends, since the particle step throws first and the
    // light step then never runs.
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
        // Both steps are queued even in the rows whose flags are off, so the flags do not stop the
        // deferral itself. The assertion ends the test here, because a flush of the wrong steps
        // would only give misleading failures.
        ASSERT_EQ(level.deferred.size(), 2u);
        EXPECT_EQ(error_of([&] { level.flush(); }), c.error);
        EXPECT_EQ(level.sends, c.sends);
    }
    // In the table the particle's error hides the light's. This level spawns just the light for
    // actor 8, so its own message can be seen.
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
    // With no targets registered the blast still succeeds, traces 0 damage events and adds its
    // tremor.
    EXPECT_TRUE(create_script_blast(level.world, 0x00020001, 500, 1.0f, 10.0f, 20.0f));
    level.targets.add(0x100001, 5.0f);
    level.targets.add(0x100002, 50.0f);
    // The target at x = 5 lies inside the radius of 20 and the one at x = 50 outside it, which
    // gives the single damage event. The trace is not cleared in between, so the expected text
    // holds both calls. The tremor's outer 40 is twice the 20 passed in.
    EXPECT_TRUE(create_script_blast(level.world, 0x00020001, 500, 1.0f, 10.0f, 20.0f));
    EXPECT_EQ(level.trace.str(),
              "CreateBlast(131073, 500, 1, 10, 20): 0 damage events; tremor at frame 12 (0021a35c "
              "-> 002727b0): inner 10, outer 40\n"
              "CreateBlast(131073, 500, 1, 10, 20): 1 damage events; tremor at frame 12 (0021a35c "
              "-> 002727b0): inner 10, outer 40\n");
    EXPECT_EQ(level.tremors, (std::vector<std::string>{"0 1 1 10 40", "0 1 1 10 40"}));

    // Without the blast-object world the source cannot be named.
    level.world.script_object = nullptr;
    EXPECT_NE(error_of([&] { create_script_blast(level.world, 1, 1, 1, 1, 1); })
                  .find("script_object"),
              std::string::npos);
}

// A level with three population objects for game::Shatter: a window, a
// model-less marker and a pathed panel.
struct ShatterLevel {
    // Declared first because the constructor sets the shatter services inside this level's world.
    EffectsLevel effects;
    std::vector<tovik::PopulationObject> records;
    // Keyed by the index in records, not by object id. Index 1, the marker, has no entry and so
    // gets a default ShatterModelEntry.
    std::map<std::size_t, ShatterModelEntry> models;
    std::map<std::size_t, tovik::WxmBounds> bounds;
    tovik::DynamicIdCounters ids{};
    std::set<std::uint32_t> used;
    std::list<tovik::ParticleObject> instances;
    std::uint64_t counter = 0;
    std::vector<std::string> calls;

    ShatterLevel() {
        tovik::PopulationObject window;
        window.kind = 5;
        window.id = 0x00030007;
        window.model = "window.wxm";
        window.label = "OfficeWindow";
        // A quarter turn about z, chosen so that the basis can be told from identity: element
        // [0][1] is 1 here and 0 in the pose that moved_pose returns.
        window.basis = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        window.position = {10, 20, 30};
        tovik::PopulationObject marker = window;
        marker.id = 0x00030008;
        marker.model = "no_wxm";
        tovik::PopulationObject panel = window;
        // Kind 2 is what sets the panel apart from the window for the pose: its placement comes
        // from moved_pose and not from the record's own position.
        panel.kind = 2;
        panel.id = 0x00020009;
        panel.label = "SlidingPanel";
        records = {window, marker, panel};
        tovik::particle::ShatterQuad quad;
        quad.slot = 4;
        // The window has a quad and texture 3; the panel below has neither, so it is placed by its
        // bounds and its texture is given as -1.
        models[0] = {true, quad, 3};
        models[2] = {true, std::nullopt, std::nullopt};
        bounds[0] = {{-1, -2, -3, 1}, {1, 2, 3, 1}, true};
        bounds[2] = {{0, 0, 0, 1}, {2, 2, 2, 1}, true};
        effects.table[9] = {0, true};

        ShatterServices& s = effects.world.shatter;
        s.population = &records;
        s.model_entry = [this](std::size_t i) { return models.count(i) ? models[i] : ShatterModelEntry{}; };
        s.object_centre = [this](std::size_t i) {
            const auto& p = records.at(i).position;
            // One unit above the object's position, so that a centre of (10, 21, 30) cannot be
            // mistaken for the stored position (10, 20, 30).
            return tovik::particle::Quad{p.x, p.y + 1.0f, p.z, 1.0f};
        };
        s.wxm_bounds = [this](std::size_t i) -> std::optional<tovik::WxmBounds> {
            if (!bounds.count(i)) return std::nullopt;
            return bounds[i];
        };
        s.moved_pose = [](std::size_t) {
            tovik::particle::QuadMatrix m{};
            m[0] = {1, 0, 0, 0};
            m[1] = {0, 1, 0, 0};
            m[2] = {0, 0, 1, 0};
            m[3] = {50, 60, 70, 1};  // where the path has moved it
            return m;
        };
        s.dynamic_ids = &ids;
        s.id_in_use = [this](std::uint32_t id) { return used.count(id) != 0; };
        s.register_placement = [this](std::uint32_t asset, const tovik::particle::QuadMatrix& m) {
            std::ostringstream line;
            // Prints the diagonal of the matrix. The expected "axes 111" shows that the
            // registration uses unrotated axes, as the window's own basis would print 001.
            line << "register 0x" << std::hex << asset << std::dec << " at " << m[3][0] << " "
                 << m[3][1] << " " << m[3][2] << " axes " << m[0][0] << m[1][1] << m[2][2];
            calls.push_back(line.str());
        };
        s.instances = &instances;
        s.instance_counter = &counter;
        s.instance_finished = [this](std::uint32_t asset, bool on) {
            calls.push_back("finished " + std::to_string(asset) + " " + std::to_string(on));
        };
        s.place_shatter_window = [this](tovik::ParticleObject& instance,
                                        const ShatterWindowRequest& r) {
            std::ostringstream line;
            line << "place asset " << instance.object_id << " centre " << r.centre[1] << " point "
                 << r.point[0] << " pose " << r.placement[0][1] << "," << r.placement[3][0] << " "
                 << (r.quad ? "quad slot " + std::to_string(r.quad->slot) : "bounds") << " max "
                 << r.bounds.max[0] << " texture " << r.texture << " los "
                 << (r.line_of_sight ? "set" : "none");
            calls.push_back(line.str());
            // The point's height of 0.5 differs from the centre's 21, so the trace shows that the
            // returned placement is reported and not the request.
            return ShatterWindowPlacement{{r.centre[0], 0.5f, r.centre[2], 1}, 0.5f, 2};
        };
        s.line_of_sight = [](const tovik::particle::ShatterLos&) {
            return std::optional<tovik::particle::ShatterLosHit>{};
        };
        // Adding 100 makes the remap visible: texture 3 arrives as 103. A missing texture stays
        // -1, where a remapped one would have been 99.
        s.remap_texture = [](std::int32_t t) { return t + 100; };
    }
    std::string trace() {
        std::string text = effects.trace.str();
        // Clears the stream after reading, so each call returns just the lines added since the
        // last one.
        effects.trace.str("");
        return text;
    }
};

TEST(ScriptedEffects, ShatterPlacesTheShatterWindowEffectAtTheObject) {
    ShatterLevel level;
    tovik::gsm_test::LoadedLevel sound;
    level.effects.world.shatter.sounds = &sound.manager;
    // Works out the id the level should assign by asking a fresh set of counters for the first id
    // of 231 with nothing in use. This matches only while the level's own counters are untouched.
    const std::uint32_t asset = tovik::allocate_dynamic_object_id(
        *std::make_unique<tovik::DynamicIdCounters>(), 231, [](std::uint32_t) { return false; });

    EXPECT_TRUE(shatter_population_gob(level.effects.world, 0x00030007, {9, 8, 7, 1}));
    std::ostringstream asset_hex;
    asset_hex << std::hex << asset;
    EXPECT_EQ(level.trace(), "game::Shatter(196615 OfficeWindow) at frame 12: asset 0x" +
                                 asset_hex.str() +
                                 " (ShatterWindow id 0) at (10, 21, 30), quad placement point "
                                 "(10, 0.5, 30) floor 0.5, 2 LOS requests, texture 103\n");
    EXPECT_EQ(level.calls,
              (std::vector<std::string>{
                  "register 0x" + asset_hex.str() + " at 10 21 30 axes 111",
                  "place asset " + std::to_string(asset) +
                      " centre 21 point 9 pose 1,10 quad slot 4 max 1 texture 103 los set"}));
    ASSERT_EQ(level.instances.size(), 1u);
    EXPECT_EQ(level.instances.front().object_id, asset);
    EXPECT_TRUE(level.instances.front().instance != nullptr);
    EXPECT_TRUE(level.instances.front().on_change);
    EXPECT_EQ(level.counter, 1u);
    ASSERT_EQ(sound.manager.queue().size(), 1u);
    EXPECT_EQ(tovik::game_sound_name(sound.manager.queue()[0].request.name), "O_GLASS_BREAK_L");
    EXPECT_EQ(sound.manager.queue()[0].request.position, (std::array<float, 4>{10, 21, 30, 1}));

    // A pathed panel breaks where its path has moved it, placed by its bounds.
    level.calls.clear();
    EXPECT_TRUE(shatter_population_gob(level.effects.world, 0x00020009, {0, 0, 0, 1}));
    ASSERT_EQ(level.calls.size(), 2u);
    EXPECT_NE(level.calls[1].find("pose 0,50 bounds max 2 texture -1"), std::string::npos)
        << level.calls[1];
    EXPECT_NE(level.trace().find(", bounds placement point"), std::string::npos);
    EXPECT_EQ(level.instances.size(), 2u);
    // The ids differ although id_in_use reports both as free, so it is the counters that move on
    // after each allocation.
    EXPECT_NE(level.instances.front().object_id, level.instances.back().object_id);
}

TEST(ScriptedEffects, ShatterWithoutAModelOrAnInstance) {
    // A model-less object counts and traces but creates nothing and plays nothing.
    ShatterLevel level;
    tovik::gsm_test::LoadedLevel sound;
    level.effects.world.shatter.sounds = &sound.manager;
    EXPECT_TRUE(shatter_population_gob(level.effects.world, 0x00030008, {0, 0, 0, 1}));
    EXPECT_EQ(level.trace(),
              "game::Shatter(196616) at frame 12: no model (no_wxm), nothing (00230e30 -> 00231d70)\n");
    EXPECT_EQ(level.counter, 1u);
    EXPECT_TRUE(level.instances.empty());
    EXPECT_TRUE(sound.manager.queue().empty());

    // An entry 9 that loaded without a definition gives an instance with no component.
    level.effects.table[9] = {-1, true};
    EXPECT_TRUE(shatter_population_gob(level.effects.world, 0x00030007, {0, 0, 0, 1}));
    const std::string line = level.trace();
    EXPECT_NE(line.find("(ShatterWindow id -1) at (10, 21, 30), no instance (00231018 -> 00231d70)\n"),
              std::string::npos)
        << line;
    EXPECT_EQ(level.instances.size(), 1u);
    // The count rises for the marker as well as for the window, so it is 2 while just one object
    // was added.
    EXPECT_EQ(level.counter, 2u);
    EXPECT_TRUE(sound.manager.queue().empty());
}

TEST(ScriptedEffects, ShatterFailures) {
    struct Case {
        const char* name;
        // A plain function pointer, so the setup lambdas cannot capture and must make their
        // changes through the level they are given.
        void (*setup)(ShatterLevel&);
        std::uint32_t id;
        std::string error;
        // Shows how far the call got. The checks on the object, its model and the effect table
        // fail before an object is added, while the bounds, placement and registration failures
        // come after it and leave it in the list.
        std::size_t instances_left;
    };
    const Case cases[] = {
        {"not a population object", [](ShatterLevel&) {}, 0x00099999,
         "game::Shatter (00230de0): object 629145 is not a population GOB (its +49 / +64 are not "
         "hosted)",
         0},
        {"the model entries are not built", [](ShatterLevel& l) { l.effects.world.shatter.model_entry = nullptr; },
         0x00030007,
         "game::Shatter (00230e38): the model of GOB 196615 is not loaded (needs the population "
         "objects)",
         0},
        {"no effect table", [](ShatterLevel& l) { l.effects.world.effect_table = nullptr; }, 0x00030007,
         "game::Shatter (00230f70): the effect table 004f7a50 is not hosted (needs --weapon-models)",
         0},
        {"entry 9 not loaded", [](ShatterLevel& l) { l.effects.table[9] = {}; }, 0x00030007,
         "game::Shatter (00230fcc): the effect table entry 9 (ShatterWindow.par) is not loaded", 0},
        {"no WXM bounds: the instance stays", [](ShatterLevel& l) { l.bounds.clear(); }, 0x00030007,
         "game::Shatter: GOB 196615 without its WXM bounds (vt+88 00213ac0)", 1},
        {"no ShatterWindow placement",
         [](ShatterLevel& l) { l.effects.world.shatter.place_shatter_window = nullptr; }, 0x00030007,
         "ShatterServices: the host has no place_shatter_window service (the particle world's "
         "ShatterWindow placement).",
         1},
        {"no dynamic object registry",
         [](ShatterLevel& l) { l.effects.world.shatter.register_placement = nullptr; }, 0x00030007,
         "ShatterServices: the host has no register_placement service.", 1},
    };
    for (const Case& c : cases) {
        // Built anew for each row, as a setup removes services or entries that the next row needs.
        ShatterLevel level;
        c.setup(level);
        EXPECT_EQ(error_of([&] { shatter_population_gob(level.effects.world, c.id, {0, 0, 0, 1}); }),
                  c.error)
            << c.name;
        EXPECT_EQ(level.instances.size(), c.instances_left) << c.name;
    }
}

}  // namespace scripted_effects_test
