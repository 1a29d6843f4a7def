/*
 * Checks what a single actor looks like right after it is built, and which incomplete inputs are
 * refused. The build helper hands a link, a config and the optional model, tuning and controller
 * to SoloActorSimulation::make_alone, and the tests then read the result through impl(). A refusal
 * is compared by its message, where an empty string means that nothing was raised. An actor built
 * without a controller is treated as the player, one with a controller as an NPC.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"
#include "solo_collision_world.h"

namespace solo_actor_construction_test {

using tovik::SoloActorConfig;
using tovik::SoloActorSimulation;
using tovik::SoloActorWorldLink;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// Makes a new collision world on each call, so actors built with the default link share nothing.
SoloActorWorldLink lone_link() {
    SoloActorWorldLink link;
    link.collision_world = std::make_shared<tovik::SoloCollisionWorld>();
    return link;
}

// The link is taken by value: a caller can move it in, or pass a copy and go on using its own, as
// the water test does.
std::unique_ptr<SoloActorSimulation> build(const SoloActorConfig& config,
                                           RecordingAnimation* animation,
                                           std::optional<tovik::ActorAnimationTuning> tuning,
                                           SoloActorWorldLink link = lone_link(),
                                           tovik::SoloActorController controller = {}) {
    return SoloActorSimulation::make_alone(std::move(link), config, animation, std::move(tuning),
                                           {}, controller, true);
}

TEST(SoloActorConstruction, ChecksComeInTheirOrder) {
    RecordingAnimation animation;
    SoloActorConfig bad_step = npc_config();
    bad_step.step = 0.0f;
    SoloActorConfig negative = npc_config();
    negative.step = -0.25f;
    SoloActorConfig nan_step = npc_config();
    // NaN fails every comparison, so a check written as "step <= 0" would let it through; the
    // constructor has to demand that the step is greater than 0.
    nan_step.step = std::numeric_limits<float>::quiet_NaN();
    const SoloActorConfig plain = npc_config();

    struct Case {
        const char* name;
        const SoloActorConfig* config;
        bool model;
        bool tuning;
        bool collision;
        std::string error;
    };
    // Several rows break more than one rule, and the message shows which check comes first. Row
    // one has tuning without a model, step 0 and no collision world, and the pairing error wins.
    // Row three pairs them correctly and the step error wins over the missing world.
    const Case cases[] = {
        {"tuning without a model", &bad_step, false, true, false,
         "Animation model and tuning go together"},
        {"model without tuning", &bad_step, true, false, false,
         "Animation model and tuning go together"},
        {"step 0", &bad_step, true, true, false, "Simulation step must be positive"},
        {"negative step", &negative, false, false, true, "Simulation step must be positive"},
        {"NaN step", &nan_step, false, false, true, "Simulation step must be positive"},
        {"no collision world", &plain, false, false, false,
         "Solo actor: no collision world"},
        {"a lone body", &plain, false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default link has no collision world. It is made anew for each row because the build
        // below moves it away.
        SoloActorWorldLink link = c.collision ? lone_link() : SoloActorWorldLink{};
        std::optional<tovik::ActorAnimationTuning> tuning;
        if (c.tuning) tuning.emplace();
        EXPECT_EQ(error_of([&] {
                      build(*c.config, c.model ? &animation : nullptr, tuning, std::move(link));
                  }),
                  c.error);
    }
}

TEST(SoloActorConstruction, WaterServicesOfTheWorldOrItsOwn) {
    std::uint64_t random = 0;
    tovik::WaterEffectSet world_water(&random);
    tovik::SoloWaterSink sink;
    tovik::Float4 somewhere{};
    tovik::SoloWaterActors actors(&somewhere);

    // Manager and actor view are given but no sink. A partial set is refused; the world's water
    // services come together or not at all.
    SoloActorWorldLink without_sink = lone_link();
    without_sink.water_effects = &world_water;
    without_sink.water_actors = &actors;
    EXPECT_EQ(error_of([&] { build(SoloActorConfig{}, nullptr, {}, without_sink); }),
              "Solo actor: the world's water manager without its actor view and sink");

    SoloActorWorldLink complete = without_sink;
    complete.water_sink = &sink;
    auto shared = build(SoloActorConfig{}, nullptr, {}, complete);
    EXPECT_EQ(shared->impl().water_effects, &world_water);
    // With the world's manager in use the actor must not also make one of its own.
    EXPECT_FALSE(shared->impl().own_water_effects);

    auto alone = build(SoloActorConfig{}, nullptr, {});
    const auto& s = alone->impl();
    ASSERT_TRUE(s.own_water_effects);
    // Without world services the pointers lead to objects that the actor itself holds, including
    // the random state, so they are valid only as long as that Impl stays in place.
    EXPECT_EQ(s.water_effects, s.own_water_effects.get());
    EXPECT_EQ(s.water_actors, &s.water_actors_view);
    EXPECT_EQ(s.water_sink, &s.water_sink_view);
    EXPECT_EQ(s.random_state, &s.own_random_state);
}

TEST(SoloActorConstruction, SpawnTransformOverridesPositionAndYaw) {
    SoloActorConfig config;
    // This position and the 45 degrees are decoys: neither may show up in the result once a spawn
    // transform is present.
    config.position = {9.0f, 9.0f, 9.0f, 1.0f};
    config.yaw_degrees = 45.0f;
    // A quarter turn about z, standing at (1, 2, 3).
    config.spawn_transform.rows = {0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f,
                                   0.0f, 0.0f, 1.0f, 0.0f, 1.0f,  2.0f, 3.0f, 1.0f};
    config.spawn_transform.present = 1;
    auto actor = build(config, nullptr, {});
    const auto& s = actor->impl();
    EXPECT_EQ(s.start_position, (tovik::Float4{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(actor->position(), s.start_position);
    // The first row, (0, 1), points along +y, which is 90 degrees. The heading history keeps the
    // same angle in radians, 1.5707964.
    EXPECT_NEAR(s.start_yaw_degrees, 90.0f, 1e-4f);
    ASSERT_EQ(s.heading.headings.size(), 1u);
    EXPECT_NEAR(s.heading.headings[0], 1.5707964f, 1e-6f);
    const auto floor = actor->root_pose();
    // A turn of 90 degrees about z gives the quaternion sin 45 for z and cos 45 for w, both the
    // square root of 0.5. The position follows from index 4, starting with x = 1.
    EXPECT_NEAR(floor[2], std::sqrt(0.5f), 1e-6f);  // the rotation's z
    EXPECT_NEAR(floor[3], std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(floor[4], 1.0f);
    EXPECT_EQ(s.checkpoint.value_c, 100);
    // The translation sits in the last row, elements 12 to 14, so index 13 is y = 2.
    EXPECT_EQ(s.checkpoint.transform[13], 2.0f);

    SoloActorConfig turned;
    turned.yaw_degrees = 90.0f;
    auto plain = build(turned, nullptr, {});
    // With no spawn transform the yaw from the config decides, converted from degrees to radians.
    EXPECT_NEAR(plain->impl().heading.headings[0], 1.5707964f, 1e-6f);
    EXPECT_EQ(plain->impl().heading.live, std::vector<std::uint8_t>{1});
}

TEST(SoloActorConstruction, HealthFromThePopulationRecord) {
    RecordingAnimation animation;
    RecordingController controller;
    // The health words are required only together with a model; the bare body below is built
    // without them and starts with 0 hit points.
    EXPECT_EQ(error_of([&] { build(SoloActorConfig{}, &animation, tovik::ActorAnimationTuning{}); }),
              "Solo actor: the population record's health/armor words "
              "(SoloActorConfig::population_parameters) are required with an animation model");

    auto bare = build(SoloActorConfig{}, nullptr, {});
    EXPECT_EQ(bare->impl().health.hit_points, 0.0f);
    EXPECT_EQ(bare->impl().health.armour, 0);

    SoloActorConfig voiced = npc_config(30);
    voiced.health_flag = 1;
    auto player = build(voiced, &animation, tovik::ActorAnimationTuning{});
    EXPECT_EQ(player->impl().health.hit_points, 100.0f);
    EXPECT_EQ(player->impl().health.armour, 250);
    EXPECT_EQ(player->impl().health.max_armour, 250);
    EXPECT_EQ(player->impl().health.female_voice, 1);
    // The refused build above used the same model, so a list of exactly one call also shows that
    // it recorded nothing there.
    EXPECT_EQ(animation.calls, std::vector<std::string>{"set_anchor_pose flor"});
    EXPECT_TRUE(animation.sink_installed);
    EXPECT_EQ(player->impl().node_weights.size(), 21u);

    // The same 30 gives an NPC 30 armour, while the player above got 250 from it: the controller
    // decides whether the record's value counts.
    auto npc = build(npc_config(30), &animation, tovik::ActorAnimationTuning{}, lone_link(),
                     {&controller});
    EXPECT_EQ(npc->impl().health.armour, 30);
    EXPECT_EQ(npc->impl().health.max_hit_points, 100);
}

TEST(SoloActorConstruction, MotionEffectsReachOnlyALiveActor) {
    RecordingAnimation animation;
    auto actor = build(npc_config(), &animation, tovik::ActorAnimationTuning{});
    ASSERT_TRUE(animation.sink);
    const tovik::MotionEffect effect{};
    const tovik::MotionDeliveryView view{};
    EXPECT_EQ(error_of([&] { animation.sink(effect, view); }),
              "Solo actor: animation effect for an unhosted receiver");
    // The model outlives the actor and still holds the callback. The first call raised, so it
    // reached the actor; now it has to do nothing instead of using a destroyed one.
    actor.reset();
    EXPECT_EQ(error_of([&] { animation.sink(effect, view); }), "");
}

TEST(SoloActorConstruction, DefaultsOfAFreshActor) {
    auto actor = build(SoloActorConfig{}, nullptr, {});
    const auto& s = actor->impl();
    EXPECT_EQ(actor->root(), (std::array<std::uint8_t, 3>{1, 1, 0}));
    EXPECT_EQ(s.roots.size(), 3u);
    // The key lookup and root_indexes must name the same root, as code may reach it either way.
    EXPECT_EQ(s.roots.keys.at(tovik::kActorRootKeys[2]), s.root_indexes[2]);
    EXPECT_EQ(s.movement_flags, 1u);
    EXPECT_EQ(s.pad_flag_word, 1u);
    EXPECT_EQ(s.receiver_state.controlled, 1);
    EXPECT_EQ(s.receiver_state.action_mask & 1u, 1u);
    // A known 0, not an empty optional: the flag has a value from the start.
    EXPECT_EQ(s.receiver_pad_flag, std::optional<std::uint8_t>(0));
    EXPECT_EQ(s.movement_host_flag, 1);
    EXPECT_EQ(s.movement_state.body_radius, 1.74f);
    EXPECT_EQ(s.movement_state.response.response_level, 3);
    EXPECT_EQ(s.heading.curve.damping, 15.0f);
    EXPECT_EQ(actor->controller_view(), (tovik::ActorAiController::ControllerView{1, 0, 0}));
    EXPECT_EQ(actor->step(), 1.0f / 60.0f);
}

}  // namespace solo_actor_construction_test
