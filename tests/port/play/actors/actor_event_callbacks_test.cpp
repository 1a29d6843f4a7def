/*
 * Checks that the callbacks made from an ActorEventServices look its pointers up when they are
 * called, not when they are made. The first two tests therefore make the callbacks from an empty
 * struct and fill it in step by step between calls. A missing sound manager is passed over in
 * silence, while a missing effect service or particle system raises an error, whose text error_of
 * returns. The last test hands the services to an actor as a shared pointer and follows who keeps
 * them alive.
 */
#include "actor_event_callbacks.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat_world_fixture.h"
#include "effect_fixtures.h"
#include "error_text.h"
#include "game_sound_fake_host.h"

namespace actor_event_callbacks_test {

using tovik::GameSoundMessage;
using tovik::Matrix16;
using tovik::gsm_test::LoadedLevel;
using tovik::test::error_of;
namespace play = tovik::play;

// No rotation, and the position 4, 5, 6 in the last four elements; the effect test finds those
// four again as row 3 of the draw's matrix.
const Matrix16 kAt{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};

TEST(ActorEventCallbacks, FootfallSoundsArePostedWhereTheyHappenOnceTheManagerExists) {
    play::ActorEventServices services;
    const play::ActorEventCallbacks callbacks = play::actor_event_callbacks(services);
    callbacks.post_sound_at(0, "F_STEP", {1, 2, 3, 1});  // no manager yet: nothing

    LoadedLevel level;
    services.manager = &level.manager;
    callbacks.post_sound_at(0, "F_STEP", {1, 2, 3, 1});
    // A size of 1 also shows that the call made without a manager was dropped, not kept until one
    // appeared.
    ASSERT_EQ(level.manager.queue().size(), 1u);
    const GameSoundMessage& posted = level.manager.queue()[0];
    EXPECT_EQ(posted.kind, GameSoundMessage::kPlay);
    EXPECT_EQ(tovik::game_sound_name(posted.request.name), "F_STEP");
    EXPECT_EQ(posted.request.kind, 0);
    EXPECT_EQ(posted.request.owner, 0u);
    EXPECT_EQ(posted.request.position, (std::array<float, 4>{1, 2, 3, 1}));
}

TEST(ActorEventCallbacks, SurfaceEffectsSpawnAndAreCounted) {
    play::ActorEventServices services;
    const play::ActorEventCallbacks callbacks = play::actor_event_callbacks(services);
    EXPECT_EQ(error_of([&] { callbacks.spawn_actor_effect(0, kAt); }),
              "00232460: the effect service is not hosted");

    tovik::test::EffectScene scene;
    tovik::EffectService effects;
    const tovik::EffectTable table{};
    services.effects = &effects;
    services.effect_table = &table;
    // Service and table are set by now but particles is still null, so the error comes from the
    // next check along.
    EXPECT_EQ(error_of([&] { callbacks.spawn_actor_effect(0, kAt); }),
              "Effect service: the particle system (003a2dd0) is not hosted");
    services.particles = &scene.world;
    EXPECT_EQ(callbacks.spawn_actor_effect(0, kAt), 1);
    EXPECT_EQ(callbacks.spawn_actor_effect(-1, kAt), 0) << "no effect for the surface";
    EXPECT_EQ(callbacks.spawn_actor_effect(0, kAt), 1);
    // Only the two calls that returned 1 count; surface -1 and the two calls that raised errors
    // add nothing.
    EXPECT_EQ(services.spawned_components, 2u);
    EXPECT_EQ(effects.active, 2u);

    // The effect stands where the actor's matrix puts it.
    std::vector<tovik::particle::EffectDraw> draws;
    effects.advance(0.0f);
    effects.collect_draws(2, draws);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].matrix[3], (tovik::particle::Quad{4, 5, 6, 1}));
}

TEST(ActorEventCallbacks, AnActorHoldsTheServicesWhileItHasTheCallbacks) {
    tovik::test::CombatActorsWorld actors{0};
    auto services = std::make_shared<play::ActorEventServices>();
    const std::weak_ptr<play::ActorEventServices> watch = services;
    play::install_actor_event_callbacks(actors.world.actor(0), services);
    // With the test's own pointer gone, the weak one expires unless the actor's callbacks share
    // ownership.
    services.reset();
    EXPECT_FALSE(watch.expired()) << "the actor's callbacks keep the session's services";
    actors.world.actor(0).set_surface_services({});
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(error_of([&] { play::install_actor_event_callbacks(actors.world.actor(0), nullptr); }),
              "Actor event callbacks: no services to install");
}

}  // namespace actor_event_callbacks_test
