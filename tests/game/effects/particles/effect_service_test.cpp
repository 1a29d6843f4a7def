/*
 * Drives the effect service through its slots, groups and clocks, and through the spawn functions
 * built on them. A spawn opens a group and schedules components into shared slots with a start and
 * a stop time. advance moves the group clocks, starts and steps what is due and destroys what has
 * ended, while collect_draws gathers the batches. Lights and particles come from a pool and a
 * world that the caller passes in, and a light returns to its pool when its component ends. The
 * last tests cover the effect table, the wound ids and the axis helpers.
 */
#include "effect_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_fixtures.h"
#include "error_text.h"
#include "particle_fixtures.h"

namespace effect_service_test {

using namespace tovik;
using namespace tovik::particle;
using tovik::test::EffectScene;
using tovik::test::error_of;
using tovik::test::placed_at;

// A component that logs what the service asks of it.
struct Probe : EffectComponent {
    // Not owned. The destructor writes to it as well, so the vector has to outlive a service that
    // still holds a probe.
    std::vector<std::string>* log;
    bool finish_on_advance = false;
    explicit Probe(std::vector<std::string>* into) : log(into) {}
    ~Probe() override { log->push_back("destroyed"); }
    void start() override { log->push_back("start"); }
    void stop() override { log->push_back("stop"); }
    void advance(float seconds) override {
        log->push_back("advance " + std::to_string(seconds));
        // Setting the base class's flag during a step is how a component reports that it has ended
        // by itself.
        if (finish_on_advance) finished = true;
    }
    void collect_draws(std::int32_t pass, std::vector<EffectDraw>& out) override {
        log->push_back("draw " + std::to_string(pass));
        // One blank batch per call lets a test count the components asked by the size of the
        // output.
        out.emplace_back();
    }
};

TEST(EffectService, SlotsStartAdvanceAndStopOnTheGroupsClock) {
    std::vector<std::string> log;  // outlives the service's probes
    EffectService service;
    EffectGroup& group = service.open_group(EffectGroupKind::kParticle);
    EXPECT_EQ(group.id, 1u);
    // A stop time of 0 sets no end, so this component keeps running for the whole test. schedule
    // answers with the slot index.
    EXPECT_EQ(service.schedule(group, std::make_unique<Probe>(&log), 0.0f, 0.0f), 0u);
    // Due at 0.25 and over at 0.5, both on the group's clock.
    EXPECT_EQ(service.schedule(group, std::make_unique<Probe>(&log), 0.25f, 0.5f), 1u);
    EXPECT_EQ(service.active, 2u);

    // Delay 0 starts and advances in the same step; the late one is asked
    // for draws before it starts.
    service.advance(0.125f);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "advance 0.125000"}));
    std::vector<EffectDraw> draws;
    service.collect_draws(2, draws);
    EXPECT_EQ(draws.size(), 2u);
    // The draw calls were logged too and would spoil the next comparison.
    log.clear();
    service.advance(0.125f);
    EXPECT_EQ(log, (std::vector<std::string>{"advance 0.125000", "start", "advance 0.125000"}));
    log.clear();
    // The clock reaches 0.5. A component at its stop time still gets this last step and is
    // destroyed after it, and its slot number leaves the group's list.
    service.advance(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"advance 0.250000", "advance 0.250000", "destroyed"}));
    EXPECT_EQ(service.active, 1u);
    EXPECT_EQ(group.slots, (std::vector<std::uint64_t>{0}));

    // A slot freed early is the next one taken, in a later group.
    EffectGroup& later = service.open_group(EffectGroupKind::kMuzzle);
    EXPECT_EQ(later.id, 2u);
    auto finishing = std::make_unique<Probe>(&log);
    finishing->finish_on_advance = true;
    EXPECT_EQ(service.schedule(later, std::move(finishing), 0.0f, 0.0f), 1u);
    // Each group has its own clock: this one starts at 0 although the first has already run for
    // 0.5 seconds, so delays count from the opening of the group.
    EXPECT_EQ(later.clock, 0.0f);
    log.clear();
    service.advance(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"advance 0.500000", "start", "advance 0.500000",
                                             "destroyed"}));
    // The later group lost its last component in this advance and was removed within the same
    // call.
    ASSERT_EQ(service.groups.size(), 1u);
    EXPECT_EQ(service.groups.front().id, 1u);
    // The service ends components by destroying them, never through stop.
    EXPECT_EQ(std::find(log.begin(), log.end(), "stop"), log.end());
}

TEST(EffectService, AFullSlotTableDropsAndCounts) {
    EffectScene scene;
    EffectService service;
    const QuadMatrix at = placed_at(1, 2, 3);
    // Each call takes one group and one slot, so the loop fills the table exactly.
    for (std::size_t i = 0; i < kEffectSlots; ++i)
        ASSERT_TRUE(spawn_effect(service, &scene.world, 0, at));
    EXPECT_EQ(service.active, 384u);
    // The answer is still true with the table full: the component is dropped and counted, and its
    // group stays open without a slot, hence 385 groups for 384 components.
    EXPECT_TRUE(spawn_effect(service, &scene.world, 0, at));
    EXPECT_EQ(service.dropped, 1u);
    EXPECT_EQ(service.active, 384u);
    EXPECT_EQ(service.groups.size(), 385u);
    // The empty group goes at the next advance; particle components end
    // with their instances.
    service.advance(0.016f);
    EXPECT_EQ(service.groups.size(), 384u);
    std::vector<EffectDraw> draws;
    service.collect_draws(2, draws);
    EXPECT_EQ(draws.size(), 384u);
    EXPECT_EQ(draws[0].matrix, at);
    // The step limit keeps the test from hanging if an instance fails to end.
    for (int i = 0; i < 1000 && service.active != 0; ++i) service.advance(0.1f);
    EXPECT_EQ(service.active, 0u);
    EXPECT_TRUE(service.groups.empty());
}

TEST(EffectService, SpawnsRefuseWhatIsNotHosted) {
    EffectService service;
    LevelLights lights;
    const QuadMatrix at = placed_at(0, 0, 0);
    // Effect -1 means that there is nothing to spawn. This is settled before the world is needed,
    // so the null world raises no error here.
    EXPECT_FALSE(spawn_effect(service, nullptr, -1, at));
    EXPECT_EQ(error_of([&] { spawn_effect(service, nullptr, 0, at); }),
              "Effect service: the particle system (003a2dd0) is not hosted");
    EXPECT_EQ(error_of([&] { spawn_point_light(service, nullptr, at, 1.0f, 1.0f); }),
              "Effect service: the light manager 00535d20 (00373e70) is not hosted");
    EXPECT_EQ(error_of([&] {
                  // The request asks for no light, so the missing particle world is what stops it.
                  spawn_muzzle_effect(service, nullptr, &lights, {false, at, 4});
              }),
              "Effect service: the particle system (003a2dd0) is not hosted");
    EXPECT_EQ(service.active, 0u);
    // Four calls, four groups: a group is opened before its request is refused or raises an error,
    // and it remains, empty, until an advance clears it.
    EXPECT_EQ(service.groups.size(), 4u);
}

TEST(EffectService, ALightIsLitThenGivenBackAtItsStopTime) {
    LevelLights lights = tovik::test::free_point_pool(2);
    EffectService service;
    // An id other than kFreeLightId marks a record as taken, so the search goes on to index 1.
    lights.point_pool[0].id = 99;
    const QuadMatrix at = placed_at(4, 5, 6);
    const PointLightResult light = spawn_point_light(service, &lights, at, 7.5f, 0.5f);
    ASSERT_TRUE(light.acquired);
    EXPECT_EQ(light.index, 1u);
    // A reference into the pool, which holds because the pool is not resized afterwards.
    const LevelLight& record = lights.point_pool[1];
    EXPECT_EQ(record.id, 2u);
    EXPECT_EQ(record.class_code, kPointLightClass);
    EXPECT_EQ(record.type, 4);
    EXPECT_EQ(record.flags, 3);
    EXPECT_EQ(record.range, 7.5f);
    EXPECT_EQ(record.attenuation_start, 0.0f);
    EXPECT_EQ(record.position, (std::array<float, 4>{4, 5, 6, 1}));
    EXPECT_EQ(record.inverse_intensity, 1.0f / 3.0f);
    // Acquiring fills in the record but leaves it dark; the component's start, in the next
    // advance, enables it.
    EXPECT_EQ(record.enabled, 0);

    service.advance(0.25f);
    EXPECT_EQ(record.enabled, 1);
    EXPECT_TRUE(lights.lights_changed);
    // Cleared so that the release has to set it again.
    lights.lights_changed = false;
    // The pool is full now: no light, no error.
    EXPECT_FALSE(spawn_point_light(service, &lights, at, 1.0f, 0.0f).acquired);
    // The clock is at 0.5, the stop time. The record gets the free id and the released class code,
    // and the lights are flagged as changed once more. The group left empty by the failed spawn
    // goes in the same step.
    service.advance(0.25f);
    EXPECT_EQ(record.id, kFreeLightId);
    EXPECT_EQ(record.enabled, 0);
    EXPECT_EQ(record.class_code, kReleasedLightClass);
    EXPECT_TRUE(lights.lights_changed);
    EXPECT_TRUE(service.groups.empty());

    // Components check their index against the pool.
    LightEffectComponent outside(&lights, 2);
    // Index 2 is one past the end of a pool of two. start and stop each make this check for
    // themselves.
    EXPECT_EQ(error_of([&] { outside.start(); }), "Effect service: light outside the point pool");
    EXPECT_EQ(error_of([&] { outside.stop(); }), "Effect service: light outside the point pool");
}

TEST(EffectService, MuzzleLightComesBeforeItsParticle) {
    EffectScene scene;
    EffectService service;
    // The fields are the wish for a light, the placement and the effect. In a muzzle request
    // effect 0 means no particle, although the world has an effect 0 and spawn_effect accepts it.
    MuzzleEffectRequest request{true, placed_at(1, 1, 1), 0};
    MuzzleEffectResult result = spawn_muzzle_effect(service, &scene.world, &scene.lights, request);
    EXPECT_EQ(result.light, 0u);
    EXPECT_FALSE(result.particle);
    EXPECT_EQ(service.active, 1u);
    const LevelLight& record = scene.lights.point_pool[0];
    EXPECT_EQ(record.colour, (std::array<float, 4>{1.0f, 1.0f, 0.7f, 0.0f}));
    EXPECT_EQ(record.range, 10.0f);

    scene.effect.put<std::int32_t>(par_field::kRepeatCount, 1);
    ParticleDefinition second = tovik::test::short_effect_definition();
    // The scene's world has a single definition, so effect 1 needs a world with two.
    ParticleWorld world({&scene.effect, &second});
    request.effect = 1;
    result = spawn_muzzle_effect(service, &world, &scene.lights, request);
    // The first light is still held, so this one gets the next record.
    EXPECT_EQ(result.light, 1u);
    EXPECT_TRUE(result.particle);
    const EffectGroup& group = service.groups.back();
    EXPECT_EQ(group.kind, EffectGroupKind::kMuzzle);
    // The dynamic casts below give null for another type, so they confirm that the light sits in
    // the first slot and the particle in the second.
    ASSERT_EQ(group.slots.size(), 2u);
    EXPECT_NE(dynamic_cast<LightEffectComponent*>(service.slots[group.slots[0]].component.get()),
              nullptr);
    EXPECT_NE(dynamic_cast<ParticleEffectComponent*>(service.slots[group.slots[1]].component.get()),
              nullptr);
    // The light's 0.1 seconds run out; the particle goes on.
    service.advance(0.1f);
    // Both muzzle lights end here, the first call's too, because neither group had been advanced
    // before.
    EXPECT_EQ(service.active, 1u);
}

// A flash that lives three logic frames: it draws one batch while it lives.
struct Flash : EffectComponent {
    // Counts steps, not seconds: the third advance brings it to 0 and sets finished.
    int left = 3;
    void start() override {}
    void stop() override {}
    void advance(float) override {
        if (--left <= 0) finished = true;
    }
    void collect_draws(std::int32_t, std::vector<EffectDraw>& out) override { out.emplace_back(); }
};

// A loaded program steps several logic frames between two drawn frames: a
// three-frame muzzle flash (its light's tenth of a second, a particle that
// lives three frames) born after one drawn frame is still there for the
// next, and goes on once that frame drew it. A level that is never drawn,
// or whose frames stop coming for longer than the hold, runs its effects on
// the clock alone.
TEST(EffectService, AFlashBornBetweenTwoDrawnFramesIsDrawnInTheSecond) {
    struct Case {
        const char* name;
        bool drawn_before;  // a frame was drawn before the shot
        int steps;          // logic frames of 0.04 s before the next drawn frame
        bool seen;          // the flash is in that frame
    };
    // The light's stop time is 0.1 s, so after three steps, at 0.12 s, light and flash would both
    // be over by the clock. Six steps, 0.24 s, are still within the hold; ten, 0.4 s, are past it.
    // One step, 0.04 s, needs no hold at all.
    const Case cases[] = {
        {"one logic frame a drawn frame", true, 1, true},
        {"three logic frames a drawn frame", true, 3, true},
        {"six logic frames a drawn frame", true, 6, true},
        {"no drawn frame for longer than the hold", true, 10, false},
        {"a level that is not drawn", false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectScene scene;
        EffectService service;
        std::vector<EffectDraw> draws;
        // Called for its effect on the service, which learns from it that a frame is being drawn.
        // No group exists yet, so no batch comes back.
        if (c.drawn_before) service.collect_draws(2, draws);
        const MuzzleEffectResult muzzle =
            spawn_muzzle_effect(service, &scene.world, &scene.lights, {true, placed_at(1, 1, 1), 0});
        // Tests that a light was given, not its index, since index 0 is valid.
        ASSERT_TRUE(muzzle.light);
        EffectGroup& group = service.groups.back();
        // Placed in the muzzle's own group, the flash shares the light's clock.
        ASSERT_TRUE(service.schedule(group, std::make_unique<Flash>(), 0.0f, 0.0f));
        for (int step = 0; step < c.steps; ++step) service.advance(0.04f);
        const LevelLight& light = scene.lights.point_pool[*muzzle.light];
        EXPECT_EQ(light.enabled != 0, c.seen);
        // collect_draws appends, so the vector is emptied to make the count that of this frame
        // alone.
        draws.clear();
        service.collect_draws(2, draws);
        // The one batch is the flash's; the light component adds none.
        EXPECT_EQ(draws.size(), c.seen ? 1u : 0u);
        // Drawn once, it ends on its own clock: both are gone three frames on.
        for (int step = 0; step < 3; ++step) service.advance(0.04f);
        EXPECT_EQ(light.enabled, 0);
        EXPECT_EQ(service.active, 0u);
        EXPECT_TRUE(service.groups.empty());
    }
}

TEST(EffectTable, LoadsNamesAndAnswersLoadedEntries) {
    std::vector<std::string> pars, textures;
    const EffectTable table = load_effect_table(
        [&](const std::string& name) {
            // The name is stored before the handle is made, so the handles run 1, 2, 3 and so on,
            // except for the one name that fails.
            pars.push_back(name);
            return name == "RainTokyo" ? -1 : static_cast<std::int32_t>(pars.size());
        },
        [&](const std::string& name) {
            textures.push_back(name);
            return static_cast<std::int32_t>(100 + textures.size());
        });
    ASSERT_EQ(pars.size(), 26u);
    EXPECT_EQ(pars[3], "BulFX_sparks.par");
    EXPECT_EQ(pars[25], "BulFX_knifwound");
    EXPECT_EQ(textures.front(), "tracer01.tdx");
    EXPECT_EQ(textures.back(), "froth_01.tdx");
    EXPECT_TRUE(table[23].loaded);
    // A PAR that fails to load still counts as loaded and keeps its handle of -1; spawning it
    // later yields no component.
    EXPECT_EQ(table[23].handle, -1);
    // The 26 PARs fill entries 0 to 25 and the textures follow, so entry 40 is the fifteenth
    // texture: 100 + 15 = 115.
    EXPECT_EQ(table[40].handle, 115);

    struct Case {
        std::int32_t index;
        const EffectTableEntry* entry;
    };
    // The index wraps at 256, so 259 finds entry 3. An entry that is not loaded answers null; 41
    // is the first one after the textures.
    const Case cases[] = {{3, &table[3]}, {40, &table[40]},     {41, nullptr},
                          {-1, nullptr},  {256 + 3, &table[3]}, {0x80, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(effect_table_entry(table, c.index), c.entry) << c.index;

    EXPECT_EQ(error_of([&] {
                  // Here a -1 for a texture ends the load with an error, whereas the -1 of a PAR
                  // is kept in the table.
                  load_effect_table(
                      [](const std::string&) { return 0; },
                      [](const std::string& name) { return name == "flare2.tdx" ? -1 : 1; });
              }),
              "Effect service: the default texture 00381000 for flare2.tdx is not hosted");
}

TEST(EffectTable, TableSpawnsAndWoundIds) {
    EffectScene scene;
    EffectService service;
    // Value-initialised, so entries that are not set below count as not loaded.
    EffectTable table{};
    table[3] = {0, true};
    table[23] = {-1, true};
    for (std::int32_t index : {41, -1}) {
        EXPECT_EQ(error_of([&] { spawn_table_effect_at(service, &scene.world, table, index, {}); }),
                  "Effect service: 00232120(" + std::to_string(index) +
                      "): the effect table entry is not loaded (read at address 0)");
    }
    // Entry 23 is loaded but has handle -1: the answer is false without an error, unlike that for
    // an entry which is not loaded.
    EXPECT_FALSE(spawn_table_effect_at(service, &scene.world, table, 23, {1, 2, 3, 1}));
    EXPECT_EQ(service.active, 0u);
    EXPECT_TRUE(spawn_table_effect_at(service, &scene.world, table, 3, {1, 2, 3, 1}));
    EXPECT_EQ(service.active, 1u);

    WoundEffectIds ids{-1, -1, 5, -1, 0};
    // Turns each -1 into 0 and leaves other values, here the 5, alone.
    EXPECT_EQ(fill_wound_effect_defaults(ids), 0);
    EXPECT_EQ(ids, (WoundEffectIds{0, 0, 5, 0, 0}));
    EXPECT_EQ(error_of([&] { load_wound_effect_ids(ids, table); }),
              "Effect service: 001368d0: effect table entry 0 is not loaded (read at address 0)");
    table[0] = {10, true};
    table[1] = {11, true};
    table[2] = {12, true};
    load_wound_effect_ids(ids, table);
    // The first two ids are taken crosswise, the first from entry 1 and the second from entry 0.
    // The third becomes entry 2's handle, and the last two stay as they were.
    EXPECT_EQ(ids, (WoundEffectIds{11, 10, 12, 0, 0}));
    // There are five ids, so 4 is the last valid index.
    EXPECT_EQ(wound_effect_id(ids, 4), 0);
    EXPECT_EQ(error_of([&] { wound_effect_id(ids, 5); }),
              "Effect service: 00188760(5): past the wound ids 004933d0");
}

TEST(EffectSpawns, OrientedEffectsAndAxisNormalisation) {
    EffectScene scene;
    EffectService service;
    ASSERT_TRUE(spawn_oriented_effect(service, &scene.world, 0, 1, 2, 3, 0, 0, 5));
    ASSERT_TRUE(spawn_oriented_effect(service, &scene.world, 0, 1, 2, 3, 1, 0, 0));
    auto matrix_of = [&](std::size_t slot) {
        // The cast is unchecked, so the slot must hold a particle component. The matrix is
        // returned as a copy.
        return static_cast<ParticleEffectComponent&>(*service.slots[slot].component).matrix;
    };
    // An axis along z gives the plain placement, and its length of 5 leaves no trace in the rows.
    EXPECT_EQ(matrix_of(0), placed_at(1, 2, 3));
    const QuadMatrix along_x = matrix_of(1);
    // Row 2 is the axis and row 3 the position. Rows 0 and 1 complete a right-handed frame: the
    // cross product of row 0 and row 1 is row 2.
    EXPECT_EQ(along_x[0], (Quad{0, -1, 0, 0}));
    EXPECT_EQ(along_x[1], (Quad{0, 0, -1, 0}));
    EXPECT_EQ(along_x[2], (Quad{1, 0, 0, 0}));
    EXPECT_EQ(along_x[3], (Quad{1, 2, 3, 1}));

    // A zero axis is left as it is instead of being divided by its length of 0. The fourth
    // component is kept here and in the next case.
    Quad zero{0, 0, 0, 7};
    normalize_axis(zero);
    EXPECT_EQ(zero, (Quad{0, 0, 0, 7}));
    Quad v{3, 0, 4, 9};
    normalize_axis(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    EXPECT_EQ(v[3], 9.0f);
    // 3e19 fits in a float, but its square, 9e38, is above the largest one, about 3.4e38.
    Quad huge{3e19f, 0, 0, 0};
    EXPECT_EQ(error_of([&] { normalize_axis(huge); }),
              "Effect service: 00232180: a squared length past the float range (the WX's clamp "
              "is not reproduced)");
}

}  // namespace effect_service_test
