#include "solo_npc_actor_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "actor_animation_receivers.h"
#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_thinker.h"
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

TEST(SoloNpcActorHost, SlotsWithoutAnActorRecordNameWhatIsMissing) {
    SoloNpcActorHost host;
    auto actor = lone_actor();
    SoloActorSimulation& a = *actor;
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const std::string tail = ", which the actor simulation does not offer yet";
    const Case cases[] = {
        {[&] { host.stealth_word(a); },
         "NPC AI actor host: stealth_word needs the stealth state "
         "(SoloActorSimulation::stealth_state)"},
        {[&] { host.held_weapon_class(a); },
         "NPC AI actor host: held_weapon_class needs the status record's held-weapon class and "
         "holding bytes (SoloActorSimulation::status_record)"},
        {[&] { host.navigation_bytes(a); },
         "NPC AI actor host: navigation_bytes needs the navigation state "
         "(SoloActorSimulation::navigation_state)"},
        {[&] { host.landing_allowed(a); },
         "NPC AI actor host: landing_allowed needs the physical state's landing-allowed byte "
         "(SoloActorSimulation::physical_state)"},
        {[&] { host.supported(a); },
         "NPC AI actor host: supported needs the physical state's support byte "
         "(SoloActorSimulation::physical_state)"},
        {[&] { host.speed_factor(a); },
         "NPC AI actor host: speed_factor needs the physical state's speed factor "
         "(SoloActorSimulation::physical_state)"},
        {[&] { host.clear_motion(a); },
         "NPC AI actor host: clear_motion needs the motion clearing "
         "(SoloActorSimulation::clear_motion)"},
        {[&] { host.run_landing(a); },
         "NPC AI actor host: run_landing needs the landing 001a0b30 "
         "(SoloActorSimulation::run_landing)"},
        {[&] { host.or_request_bits(a, 2); },
         "NPC AI actor host: or_request_bits needs the request word "
         "(SoloActorSimulation::or_request_bits)"},
        {[&] { host.run_dead_landing(a); },
         "NPC AI actor host: run_dead_landing needs the dead landing 0019e670 "
         "(SoloActorSimulation::run_dead_landing)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message + tail);
}

struct Level {
    SoloNpcActorHost actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = two_nodes();
    std::uint64_t rng = 5;
    NpcAiController npc{system, nodes, 0, 3, rng};
    Level() { system.actors = &actors; }
};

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

TEST(SoloNpcActorHost, ActivationStopsAtTheFirstReadTheActorCannotAnswer) {
    Level level;
    auto actor = lone_actor();
    EXPECT_EQ(error_of([&] { level.npc.activated(*actor); }),
              "NPC AI actor host: held_weapon_class needs the status record's held-weapon class "
              "and holding bytes (SoloActorSimulation::status_record), which the actor simulation "
              "does not offer yet");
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
    EXPECT_EQ(error_of([&] { actor->activate(true); }),
              "NPC AI actor host: held_weapon_class needs the status record's held-weapon class "
              "and holding bytes (SoloActorSimulation::status_record), which the actor simulation "
              "does not offer yet");
    EXPECT_EQ(level.npc.actor, actor.get());
}

}  // namespace
}  // namespace solo_npc_actor_host_test
