#include "solo_npc_actor_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "actor_animation_receivers.h"
#include "actor_fixtures.h"
#include "actor_world.h"
#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_locomotion.h"
#include "npc_thinker.h"
#include "physical_state.h"
#include "solo_actor_simulation.h"
#include "solo_collision_world.h"

namespace solo_npc_actor_host_test {
namespace {

using namespace tovik;
using test::error_of;

std::unique_ptr<SoloActorSimulation> lone_actor(std::array<float, 4> at = {0, 0, 0, 1}) {
    SoloActorConfig config;
    config.position = at;
    SoloActorWorldLink link;
    link.collision_world = std::make_shared<SoloCollisionWorld>();
    auto actor = SoloActorSimulation::make_alone(link, config, nullptr, std::nullopt, {}, {}, true);
    actor->health() = make_actor_health(100, 0);
    return actor;
}

// Node 1 is where a stuck NPC is put back.
NpcNodeGraph two_nodes() {
    NpcNodeGraph graph;
    graph.nodes.resize(2);
    graph.nodes[1].position = {12.0f, 4.0f, 0.0f};
    return graph;
}

TEST(SoloNpcActorHost, ReadsTheActorsOwnRecords) {
    SoloNpcActorHost host;
    auto actor = lone_actor({3.0f, -2.0f, 1.5f, 1.0f});
    EXPECT_TRUE(host.enabled(*actor));
    EXPECT_EQ(host.life_state(*actor), 0);
    EXPECT_EQ(host.handle(*actor), actor->handle());
    EXPECT_EQ(host.state_serial(*actor), actor->state_serial());
    EXPECT_EQ(host.center_position(*actor), actor->center_position());
    EXPECT_EQ(host.roots_unbound(*actor), actor->roots_unbound());

    const NpcMatrix m = host.root_matrix(*actor);
    const RootTransform root = actor->root_matrix();
    EXPECT_EQ(m[12], root.position[0]);
    EXPECT_EQ(m[13], root.position[1]);
    EXPECT_EQ(m[14], root.position[2]);
    EXPECT_EQ(m[15], 1.0f);

    // The action mask is the status record's word 1, the top action its word 5.
    const std::uint32_t idle = actor->status_record().action_mask;
    EXPECT_EQ(host.status_word(*actor), idle);
    actor->status_record().set_action_priority(10, true);
    actor->status_record().set_action_priority(22, true);
    EXPECT_EQ(host.status_word(*actor), idle | 0x400400u);
    actor->status_record().top_action = 26;
    EXPECT_EQ(host.status_mode_word(*actor), 26u);
    actor->status_record().top_action = -1;
    EXPECT_EQ(host.status_mode_word(*actor), 0xFFFFFFFFu);

    EXPECT_EQ(host.health_byte_17(*actor), 0);
    actor->health().knocked_out = 1;
    EXPECT_EQ(host.health_byte_17(*actor), 1);
    EXPECT_EQ(host.life_state(*actor), 3);  // knocked out reads as dead

    actor->held_item()[1] = 0x02;
    EXPECT_EQ(host.held_item_word(*actor), 0x02u);
    actor->physical_state().mode = 7;
    EXPECT_EQ(host.movement_mode(*actor), 7);
    actor->set_controlled(1);
    EXPECT_EQ(host.controlled(*actor), 1);
}

struct Level {
    SoloNpcActorHost actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = two_nodes();
    std::uint64_t rng = 5;
    NpcAiController npc{system, nodes, 0, 3, rng};
    Level() { system.actors = &actors; }
};

// The held-weapon class is the selected slot only while the inventory view
// is held; without it, or with nothing selected, the NPC is unarmed (6).
TEST(SoloNpcActorHost, HeldWeaponClassIsTheSelectionWhileTheInventoryIsHeld) {
    SoloNpcActorHost host;
    auto actor = lone_actor();
    struct Case {
        std::uint8_t inventory_view;
        std::uint8_t selection;
        std::uint8_t expected;
    };
    const Case cases[] = {{0, 6, 6}, {0, 2, 6}, {1, 2, 2}, {1, 0, 0}, {1, 5, 5}, {1, 6, 6}};
    for (const Case& c : cases) {
        actor->status_record().inventory_view = c.inventory_view;
        actor->status_record().selection = c.selection;
        EXPECT_EQ(host.held_weapon_class(*actor), c.expected)
            << int(c.inventory_view) << " " << int(c.selection);
    }
}

// The path signal bytes follow the actor's placement: a delivered move sets
// byte 0, the pad's control clears it, and the arrival byte stays the
// navigation's own.
TEST(SoloNpcActorHost, PathSignalFollowsTheActorsPlacement) {
    Level level;
    auto actor = lone_actor({1.0f, 1.0f, 0.0f, 1.0f});
    NpcAiHost h = level.npc.host(*actor);
    EXPECT_EQ(level.actors.navigation_bytes(*actor), (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_FALSE(h.path_signal_ready());

    NpcAiSend move;
    move.kind = 1;
    move.point = {5.0f, 1.0f, 0.0f, 1.0f};
    move.heading = 0.5f;
    move.speed = 0.75f;
    h.deliver_now(move);
    EXPECT_EQ(level.actors.navigation_bytes(*actor), (std::array<std::uint8_t, 2>{1, 0}));
    EXPECT_TRUE(h.path_signal_ready());
    EXPECT_EQ(h.path_signal(), 0);
    EXPECT_EQ(actor->navigation_state().speed, 0.75f);

    actor->set_control({0.0f, 1.0f, 0.0f, 0.0f}, 0.5f, 0.0f, 0);
    EXPECT_FALSE(h.path_signal_ready());
    EXPECT_EQ(actor->navigation_state().ready, 0);
}

// Support is the physical response's standing byte; clearing the motion
// zeroes only the velocity.
TEST(SoloNpcActorHost, SupportAndMotionClearingUseThePhysicalState) {
    Level level;
    auto actor = lone_actor();
    NpcAiHost h = level.npc.host(*actor);
    ActorPhysicalFrameState& physical = actor->physical_state();
    physical.response.standing = 0;
    EXPECT_FALSE(h.supported());
    physical.response.standing = 1;
    EXPECT_TRUE(h.supported());

    physical.prediction.velocity = {1.5f, -2.0f, 3.0f, 0.0f};
    physical.prediction.acceleration = {0.0f, 0.0f, -9.0f, 0.0f};
    const Float4 position = physical.prediction.position;
    h.clear_motion();
    EXPECT_EQ(physical.prediction.velocity, (Float4{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(physical.prediction.acceleration, (Float4{0.0f, 0.0f, -9.0f, 0.0f}));
    EXPECT_EQ(physical.prediction.position, position);
}

std::unique_ptr<SoloActorSimulation> modelled_actor(test::RecordingAnimation& model) {
    auto actor = test::lone_actor(&model);
    actor->health() = make_actor_health(100, 0);
    return actor;
}

// Both landings play motions, so an actor without a model refuses them
// before anything changes.
TEST(SoloNpcActorHost, LandingsNeedTheActorsModel) {
    Level level;
    auto actor = lone_actor();
    NpcAiHost h = level.npc.host(*actor);
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {h.landing, "Solo actor: hanging motions need an animation model"},
        {h.dead_landing, "Solo actor: the death action needs an animation model"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message);
}

// The landing is the actor's own: it needs the model's default duration,
// plays the retained motion and asks the physical state to restart; a dead
// actor does not land.
TEST(SoloNpcActorHost, LandingRunsTheActorsOwnLanding) {
    Level level;
    test::RecordingAnimation model;
    model.retained.has_node = 1;
    auto actor = modelled_actor(model);
    EXPECT_EQ(error_of([&] { level.npc.host(*actor).landing(); }),
              "Actor landing 001a0b30(actor, 0) needs the model's default duration (0018a410)");

    model.duration = 0.4f;
    model.calls.clear();
    actor->physical_state().reset_requested = 0;
    level.npc.host(*actor).landing();
    EXPECT_EQ(model.calls, std::vector<std::string>{"play"});
    EXPECT_EQ(actor->physical_state().reset_requested, 1);

    test::RecordingAnimation dead_model;
    dead_model.retained.has_node = 1;
    dead_model.duration = 0.4f;
    auto dead = modelled_actor(dead_model);
    dead->health().hit_points = 0.0f;
    dead->status_record().set_action_priority(29, true);
    ASSERT_EQ(level.actors.life_state(*dead), 3);
    dead_model.calls.clear();
    level.npc.host(*dead).landing();
    EXPECT_TRUE(dead_model.calls.empty());
}

// The dead landing is the actor's own too: with neither dead-landing action
// (29, 30) running it does nothing; a falling body lands.
TEST(SoloNpcActorHost, DeadLandingRunsTheActorsOwnDeadLanding) {
    Level level;
    test::RecordingAnimation model;
    auto actor = modelled_actor(model);
    NpcAiHost h = level.npc.host(*actor);
    EXPECT_FALSE(h.dead_landing_wanted());
    model.calls.clear();
    h.dead_landing();
    EXPECT_TRUE(model.calls.empty());

    // A falling body (action 29) lands: both dead-landing actions end.
    actor->status_record().set_action_priority(29, true);
    actor->status_record().set_action_priority(30, true);
    EXPECT_TRUE(h.dead_landing_wanted());
    h.dead_landing();
    EXPECT_EQ(actor->status_record().action_mask & 0x60000000u, 0u);
    EXPECT_FALSE(h.dead_landing_wanted());
}

// The landing step on a real actor without support: its motion is cleared,
// its pending landing (0x400) runs and request bit 1 is set.
TEST(SoloNpcActorHost, LandingStepRunsOnTheActorThroughItsRequestWord) {
    Level level;
    test::RecordingAnimation model;
    model.retained.has_node = 1;
    model.duration = 0.4f;
    auto actor = modelled_actor(model);
    actor->physical_state().response.standing = 0;
    actor->physical_state().prediction.velocity = {0.0f, 0.0f, -4.0f, 0.0f};
    actor->status_record().set_action_priority(10, true);
    model.calls.clear();
    NpcAiHost h = level.npc.host(*actor);
    host_landing(h, 0, 1, 0.0f);
    EXPECT_EQ(actor->request_word(), 1u);
    EXPECT_EQ(actor->physical_state().prediction.velocity, (Float4{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(model.calls, std::vector<std::string>{"play"});
}

// The stealth word is the movement flags word, the landing byte the physical
// response's, the speed factor the control record's speed and the request
// word gathers bits; the navigation speed is the delivered move's.
TEST(SoloNpcActorHost, StealthLandingSpeedAndRequestSlotsReadTheActor) {
    Level level;
    auto actor = lone_actor();
    NpcAiHost h = level.npc.host(*actor);
    EXPECT_EQ(h.posture_flags(), 1u);  // a new actor's movement flags
    EXPECT_EQ(actor->stealth_state().movement_flags, 1u);

    actor->physical_state().response.landing = 0;
    EXPECT_FALSE(h.landing_ready());
    actor->physical_state().response.landing = 1;
    EXPECT_TRUE(h.landing_ready());

    actor->control_fields().speed = 0.25f;
    EXPECT_EQ(h.speed_scale(), 0.25f);

    EXPECT_EQ(actor->request_word(), 0u);
    h.request_bits(1);
    h.request_bits(2);
    h.request_bits(2);
    EXPECT_EQ(actor->request_word(), 3u);

    NpcAiSend move;
    move.kind = 1;
    move.speed = 0.5f;
    h.deliver_now(move);
    EXPECT_EQ(level.actors.navigation_speed(*actor), 0.5f);
}

TEST(SoloNpcActorHost, TheControllersImmediateSendsMoveTheRealActor) {
    Level level;
    auto actor = lone_actor({1.0f, 1.0f, 0.0f, 1.0f});
    NpcAiHost h = level.npc.host(*actor);
    EXPECT_TRUE(h.eligible());
    EXPECT_EQ(h.life_state(), 0);
    EXPECT_EQ(h.status_word(), actor->status_record().action_mask);

    // A stuck NPC is put back on its next node through the actor's teleport.
    level.npc.component.path.next_node = 1;
    level.npc.component.path.direction = {1.0f, 0.0f, 0.0f, 0.0f};
    relocate_stuck_npc(level.npc.component, h);
    EXPECT_EQ(actor->current_position()[0], 12.0f);
    EXPECT_EQ(actor->current_position()[1], 4.0f);
    EXPECT_EQ(h.world_matrix()[12], 12.0f);
    EXPECT_EQ(h.world_matrix()[13], 4.0f);

    // An action that is not immediate waits in the actor's queue.
    const std::size_t queued = actor->queued_messages();
    NpcAiSend action;
    action.kind = 2;
    action.action = 12;
    level.actors.apply_ai_action(*actor, action.action, false);
    EXPECT_EQ(actor->queued_messages(), queued + 1);

    // A teleport of a mode the AI never sends is refused before the actor.
    NpcAiSend bad;
    bad.kind = 4;
    bad.teleport_mode = 1;
    EXPECT_EQ(error_of([&] { h.deliver_now(bad); }),
              "NPC AI: a Teleport Message mode other than 0 / 2 from the AI");
}

// Activation reads the actor's held-weapon class: an unarmed NPC activates
// with no burst, an armed one needs the inventory its combat link gives.
TEST(SoloNpcActorHost, ActivationReadsTheActorsHeldWeaponClass) {
    {
        Level level;
        auto actor = lone_actor();
        level.npc.component.burst_count = 3;
        EXPECT_EQ(error_of([&] { level.npc.activated(*actor); }), "");
        EXPECT_EQ(level.npc.component.inactive, 0);
        EXPECT_EQ(level.npc.component.burst_count, 0);
    }
    Level level;
    auto actor = lone_actor();
    actor->status_record().inventory_view = 1;
    actor->status_record().selection = 2;
    EXPECT_EQ(error_of([&] { level.npc.activated(*actor); }),
              "NPC AI: Activate of an armed NPC needs its inventory and the game RNG");
    EXPECT_EQ(level.npc.component.inactive, 1);
}

TEST(SoloNpcActorHost, TheActorsOwnActivationReachesItsController) {
    Level level;
    SoloActorConfig config;
    SoloActorWorldLink link;
    link.collision_world = std::make_shared<SoloCollisionWorld>();
    SoloActorController controller;
    controller.ai = &level.npc;
    auto actor =
        SoloActorSimulation::make_alone(link, config, nullptr, std::nullopt, {}, controller, true);
    actor->health() = make_actor_health(100, 0);
    actor->set_activation_hook([] { return std::uint8_t{0}; });
    EXPECT_EQ(actor->ai_controller(), &level.npc);
    actor->activate(true);
    EXPECT_EQ(level.npc.actor, actor.get());
    EXPECT_EQ(level.npc.component.inactive, 0);
}

// An NPC among the actors of a world: every staged step runs its controller's
// pre-step and think from the actor's frame, and each think ends in a walking
// move that the actor's navigation takes up.
TEST(SoloNpcActorHost, AnNpcInAWorldOfActorsThinksAndMovesEachFrame) {
    ActorWorld world = test::empty_world();
    SoloNpcActorHost actors;
    NpcAiSystem system;
    system.actors = &actors;
    NpcNodeGraph nodes = two_nodes();
    NpcAiController npc{system, nodes, -1, 3, *world.random_state()};
    test::RecordingAnimation model;
    world.add_player(test::npc_config(), nullptr, std::nullopt, {}, false);
    SoloActorController controller;
    controller.ai = &npc;
    ActorAnimationTuning tuning;
    tuning.duration = 2.0f;
    const std::uint64_t index =
        world.add_ai_actor(test::npc_config(), &model, tuning, controller, true, {});
    SoloActorSimulation& body = world.actor(index);
    body.set_activation_hook([] { return std::uint8_t{0}; });
    body.activate(true);
    ASSERT_EQ(npc.component.inactive, 0);
    // Walking toward (12, 4).
    npc.component.move_state = 1;
    npc.component.travel_speed = 0.9f;
    npc.component.path.target = {12.0f, 4.0f, 0.0f, 1.0f};
    npc.component.path.direction = {0.948f, 0.316f, 0.0f, 0.0f};

    std::vector<SoloActorFrameInput> inputs(world.size());
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        npc.stepped = 0;
        npc.component.think_time = 0.0f;
        world.step_staged(inputs,
                          [](ActorMessagePump& pump, const std::function<void()>& advance) {
                              pump.deliver_through(UINT64_MAX);
                              advance();
                          },
                          {});
        EXPECT_EQ(npc.stepped, 1) << frame;
        EXPECT_EQ(npc.actor, &body);
        EXPECT_GT(npc.component.think_time, 0.0f) << frame;
        std::size_t moves = 0;
        for (const NpcAiSend& s : npc.frame_record.sends) moves += s.kind == 1 ? 1 : 0;
        EXPECT_EQ(moves, 1u) << frame;
        EXPECT_EQ(body.navigation_state().ready, 1) << frame;
        // The walking move's speed; from the second frame on the actor's
        // navigation has taken the move up into its control speed.
        EXPECT_EQ(body.navigation_state().speed, 0.9f) << frame;
        if (frame > 0) {
            EXPECT_GT(body.control_fields().speed, 0.0f) << frame;
        }
    }
}

}  // namespace
}  // namespace solo_npc_actor_host_test
