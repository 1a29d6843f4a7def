// Received cNetNPCMsgs messages applied to an NPC figure's real AI
// controller on a session host and a joiner, through the core's receiver.

#include "received_npc_messages.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "actor_world_script_npcs.h"
#include "error_text.h"
#include "hotbox_registry.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_binding_fixture.h"
#include "npc_message_senders_fixture.h"
#include "npc_test_actors.h"
#include "peer_message_rejected.h"
#include "play_lan_fixture.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

namespace received_npc_messages_test {

using tovik::lan::LanNetCore;
using tovik::play::netbind::NpcFigure;
using tovik::play_lan_test::NpcSenderConsole;
using tovik::test::error_of;

constexpr std::uint32_t kNpc = NpcSenderConsole::kNpc;

// The sender console's NPC 0x01000007 (actor 3) with a figure whose AI
// controller runs here; NPC 0x01000008 (actor 4) has a figure without one.
struct Npcs {
    NpcSenderConsole console;
    tovik::test::RecordingActors actors;
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes;
    std::uint64_t rng = 3;
    tovik::play::ReceivedNpcMessages messages;

    Npcs() {
        system.actors = &actors;
        nodes.nodes.emplace_back();
        NpcFigure npc;
        npc.key = kNpc;
        npc.actor = 3;
        npc.controller = std::make_unique<tovik::NpcAiController>(system, nodes, -1, 0, rng);
        console.rosters.add_figure(std::move(npc));
        NpcFigure bare;
        bare.key = kNpc + 1;
        bare.actor = 4;
        console.rosters.add_figure(std::move(bare));
        messages.core = console.core.get();
        messages.rosters = &console.rosters;
        messages.keys = console.keys.get();
        messages.frame_count = [] { return 12u; };
        messages.out = &console.out;
    }
    tovik::NpcAiController& controller() { return *console.rosters.figure(0).controller; }
    static tovik::lan::RemoteNpcMessage message(std::uint32_t key, std::uint8_t type, std::uint32_t a,
                                                std::uint32_t b = 0) {
        return {key, type, a, b, 0, 0};
    }
};

TEST(ReceivedNpcMessages, TheOwnersSwitchAppliesTheSkillAndTheHostSendsItOnOnce) {
    Npcs n;
    const std::uint32_t half = std::bit_cast<std::uint32_t>(0.5f);
    receive_remote_npc_message(n.messages, Npcs::message(kNpc, 55, half), 9);
    EXPECT_EQ(n.controller().component.skill, 0.5f);
    ASSERT_EQ(n.console.clones().size(), 1u) << "the session host sends it on";
    EXPECT_EQ(n.console.fields(0), (tovik::play_lan_test::NpcMessageFields{55, 4, half, 0, 0}));
    EXPECT_EQ(n.console.out.str(), "LAN (134lt6): cNetNPCMsgs type 0x37 for +c 0x1000007 (a 0x3f000000, b 0x0): "
                                   "skill 0.5 at frame 9\n");
    // A joiner applies it and sends nothing.
    n.console.clear();
    n.console.core->memory.write(0x005721C0, 1, 0);
    receive_remote_npc_message(n.messages, Npcs::message(kNpc, 55, std::bit_cast<std::uint32_t>(0.25f)), 10);
    EXPECT_EQ(n.controller().component.skill, 0.25f);
    EXPECT_TRUE(n.console.clones().empty());
}

TEST(ReceivedNpcMessages, MessagesThatChangeNothingStillPrintTheirLines) {
    Npcs n;
    struct Case {
        tovik::lan::RemoteNpcMessage message;
        std::string line;
    };
    const Case cases[] = {
        {Npcs::message(kNpc + 1, 55, 0),
         "LAN (134lt6): cNetNPCMsgs type 0x37 for +c 0x1000008 (a 0x0, b 0x0): no controller here (002d63e0 does "
         "nothing) at frame 4\n"},
        {Npcs::message(0x01000099, 7, 0),
         "LAN (134lt6): cNetNPCMsgs type 0x7 for +c 0x1000099 (a 0x0, b 0x0): no controller here (002d63e0 does "
         "nothing) at frame 4\n"},
        {Npcs::message(kNpc, 50, 0),
         "LAN (134lt6): cNetNPCMsgs type 0x32 for +c 0x1000007 (a 0x0, b 0x0): original controller switch does "
         "nothing at frame 4\n"},
        {Npcs::message(kNpc, 0, 0),
         "LAN (134lt6): cNetNPCMsgs type 0x0 for +c 0x1000007 (a 0x0, b 0x0): original controller switch does "
         "nothing at frame 4\n"},
        {Npcs::message(kNpc, 59, 3, 0xFFFFFFFFu),
         "LAN (134lt6): cNetNPCMsgs type 0x3b for +c 0x1000007 (a 0x3, b 0xffffffff): b -1, nothing at frame 4\n"},
    };
    for (const Case& c : cases) {
        n.console.clear();
        receive_remote_npc_message(n.messages, c.message, 4);
        EXPECT_EQ(n.console.out.str(), c.line);
    }
    EXPECT_TRUE(n.console.clones().empty());
}

TEST(ReceivedNpcMessages, TheCoresReceiverTakesOnlyAnNpcWithAController) {
    Npcs n;
    tovik::play::bind_received_npc_messages(*n.console.core, n.messages);
    ASSERT_TRUE(n.console.core->session().npc_receiver);
    EXPECT_FALSE(n.console.core->session().npc_receiver(Npcs::message(kNpc + 1, 55, 0)));
    EXPECT_EQ(n.console.out.str(), "") << "answered false, nothing printed";
    EXPECT_TRUE(n.console.core->session().npc_receiver(Npcs::message(kNpc, 59, 0, 0xFFFFFFFFu)));
    EXPECT_NE(n.console.out.str().find("at frame 12\n"), std::string::npos);
}

TEST(ReceivedNpcMessages, AScriptMethodWithoutTheScriptNpcsRaises) {
    Npcs n;
    EXPECT_EQ(error_of([&] { receive_remote_npc_message(n.messages, Npcs::message(kNpc, 7, 0), 1); }),
              "002d63e0: NPC method target missing from the script actor host");
    EXPECT_EQ(error_of([&] { receive_remote_npc_message(n.messages, Npcs::message(kNpc, 25, 1), 1); }),
              "002d63e0: active Kill/weapon/SetTeam/SetHitPoints target has no script actor host");
}

// The messages the guard's own controller and actor serve: the owner's aim
// and fire state while this console runs the guard, the state effects on
// either switch, and the node the owner's guard reached while this console
// steers it.
struct Guard {
    tovik::play_lan_test::NpcBindingConsole console;
    tovik::play::ReceivedNpcMessages messages;
    explicit Guard(bool host) : console(host) {
        messages.core = &console.core();
        messages.rosters = &console.rosters;
        messages.keys = console.keys.get();
        messages.world = &console.world;
        messages.out = &console.out;
        console.nodes.nodes.resize(3);
    }
    std::string receive(std::uint8_t type, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
        console.take_out();
        receive_remote_npc_message(messages, {tovik::play_lan_test::kGuardKey, type, a, b, c, 0}, 7);
        return console.take_out();
    }
    tovik::SoloActorSimulation& actor() { return console.world.actor(console.guard); }
};

TEST(ReceivedNpcMessages, TheGuardsControllerAndActorTakeTheirStateMessages) {
    Guard host(true);
    tovik::NpcAiController& controller = host.console.controller();
    EXPECT_EQ(host.receive(8, std::bit_cast<std::uint32_t>(0.625f)),
              "LAN (134lt6): cNetNPCMsgs type 0x8 for +c 0x10007 (a 0x3f200000, b 0x0): active aim/fire "
              "state applied without echo at frame 7\n");
    EXPECT_EQ(controller.component.aggressiveness, 0.625f);
    EXPECT_EQ(controller.aggressiveness_copy, 0.625f);

    const struct {
        std::uint8_t type;
        std::uint32_t a;
        const char* effect;
        std::function<bool(Guard&)> applied;
    } effects[] = {
        {46, 1, "pickupable 0, disguise 0, invulnerable 1",
         [](Guard& g) { return g.actor().health().invulnerable == 1; }},
        {46, 0, "pickupable 0, disguise 0, invulnerable 0",
         [](Guard& g) { return g.actor().health().invulnerable == 0; }},
        {33, 1, "pickupable 1, disguise 0, invulnerable 0", [](Guard& g) { return g.actor().pickupable() == 1; }},
        {57, 1, "pickupable 1, disguise 1, invulnerable 0", [](Guard& g) { return g.actor().has_disguise() == 1; }},
    };
    for (const auto& e : effects) {
        char head[128];
        std::snprintf(head, sizeof head, "LAN (134lt6): cNetNPCMsgs type 0x%x for +c 0x10007 (a 0x%x, b 0x0): ",
                      e.type, e.a);
        const std::string line = host.receive(e.type, e.a);
        EXPECT_EQ(line.rfind(std::string(head) + "quiet state effect; " + e.effect + ", flags141 0x", 0), 0u)
            << line;
        EXPECT_TRUE(e.applied(host)) << line;
    }
    // The owner's switch leaves the node to the AI that runs here.
    EXPECT_NE(host.receive(45, 1).find("original controller switch does nothing"), std::string::npos);

    // The joiner steers the guard after the host's record.
    Guard joiner(false);
    joiner.console.core().npc_transfer().swap_npc_controller({tovik::play_lan_test::kGuardKey, 2, 0});
    EXPECT_EQ(joiner.receive(45, 2),
              "LAN (134lt6): cNetNPCMsgs type 0x2d for +c 0x10007 (a 0x2, b 0x0): cNetNPC_NodeReachedByLocalNpc "
              "002d3ff0 node 2 at frame 7\n");
    EXPECT_EQ(joiner.console.controller().remote_state.node, 2);
    // A node the level does not have is dropped with its line.
    EXPECT_EQ(joiner.receive(45, 3),
              "LAN (134lt6): cNetNPCMsgs type 0x2d for +c 0x10007 (a 0x3, b 0x0): node 3 outside this level's 3 "
              "path nodes, dropped at frame 7\n");
    EXPECT_EQ(joiner.console.controller().remote_state.node, 2);
    // The aim and fire state is the owner's: a remote controller's switch
    // does not take it.
    EXPECT_NE(joiner.receive(8, 0).find("original controller switch does nothing"), std::string::npos);
}

// The owner's guard follows an object, or stops, and the joiner's guard
// does as it does; the owner's guard hears what another console's thrown
// item made, through its AI's hearing.
TEST(ReceivedNpcMessages, TheJoinersGuardFollowsTheOwnersAndTheOwnersHearsTheNoise) {
    Guard joiner(false);
    std::optional<std::uint64_t> live;
    joiner.messages.method_target = [&](std::uint32_t) { return live; };
    joiner.console.core().npc_transfer().swap_npc_controller({tovik::play_lan_test::kGuardKey, 2, 0});
    tovik::NpcAiController& controller = joiner.console.controller();
    controller.remote_state.flags |= 1;
    EXPECT_EQ(joiner.receive(50, 0),
              "LAN (134lt6): cNetNPCMsgs type 0x32 for +c 0x10007 (a 0x0, b 0x0): cNetNPC_NetFollow 002d2ca0 stops "
              "(no target) at frame 7\n");
    EXPECT_EQ(controller.remote_state.flags & 1, 0);

    Guard host(true);
    live = 5;
    host.messages.method_target = [&](std::uint32_t) { return live; };
    // The owner runs the guard's AI: following is its AI's own.
    EXPECT_NE(host.receive(50, 9).find("original controller switch does nothing"), std::string::npos);
    // The hearing needs the guard's perception, which this console's AI
    // host gives; in a level whose NPCs do not perceive, a joiner's bump on
    // the guard is dropped with its line instead of ending the level.
    EXPECT_EQ(host.receive(59, 0x102, 9),
              "LAN (134lt6): cNetNPCMsgs type 0x3b for +c 0x10007 (a 0x102, b 0x9): dropped, this console's NPC "
              "does not perceive, so it hears nothing at frame 7\n");
    live.reset();
    EXPECT_EQ(host.receive(59, 0x102, 9),
              "LAN (134lt6): cNetNPCMsgs type 0x3b for +c 0x10007 (a 0x102, b 0x9): 0040c540 of b finds nothing at "
              "frame 7\n");
}

// A level that has no lookup of the objects a follow or a hearing names
// drops the peer's message with its line and goes on.
// The owner teleports its guard to a node this level's graph does not have:
// the joiner's copy stays where it is and the level goes on.
TEST(ReceivedNpcMessages, ATeleportOfTheJoinersCopyToAnUnknownNodeIsDropped) {
    Guard joiner(false);
    joiner.console.core().npc_transfer().swap_npc_controller({tovik::play_lan_test::kGuardKey, 2, 0});
    tovik::ActorWorldScriptNpcs npcs(joiner.console.world, joiner.console.ai, joiner.console.player);
    npcs.add(tovik::play_lan_test::kGuardKey, joiner.console.guard, joiner.console.controller());
    joiner.messages.script_npcs = &npcs;
    EXPECT_EQ(joiner.receive(7, 3),
              "LAN (134lt6): cNetNPCMsgs type 0x7 for +c 0x10007 (a 0x3, b 0x0): node 3 outside this level's 3 "
              "path nodes, dropped at frame 7\n");
}

TEST(ReceivedNpcMessages, AFollowOrHearingWithoutTheObjectLookupIsDropped) {
    Guard joiner(false);
    joiner.console.core().npc_transfer().swap_npc_controller({tovik::play_lan_test::kGuardKey, 2, 0});
    EXPECT_EQ(joiner.receive(50, 9),
              "LAN (134lt6): cNetNPCMsgs type 0x32 for +c 0x10007 (a 0x9, b 0x0): dropped, this level has no "
              "lookup of the objects it names at frame 7\n");
    Guard host(true);
    EXPECT_EQ(host.receive(59, 0x102, 9),
              "LAN (134lt6): cNetNPCMsgs type 0x3b for +c 0x10007 (a 0x102, b 0x9): dropped, this level has no "
              "lookup of the objects it names at frame 7\n");
}

}  // namespace received_npc_messages_test

namespace received_npc_messages_test {

// The owner's guard is a script NPC: each command another console sends it
// runs the script NPCs' own routine of that command, with the object its
// identifier names here. An identifier naming nothing live here, one this
// level cannot resolve, and a node outside the level's graph are dropped
// with their lines.
TEST(ReceivedNpcMessages, TheOwnersScriptGuardTakesEachCommandWithTheObjectItNames) {
    constexpr std::uint32_t kPlayerKey = 0x02000001u;  // another console's player, a figure here
    constexpr std::uint32_t kUnresolved = 0x777u;
    constexpr std::uint32_t kNothing = 0x999u;
    constexpr std::uint32_t kDoor = 0x555u;  // a live object that is no body
    Guard host(true);
    tovik::ActorWorldScriptNpcs npcs(host.console.world, host.console.ai, host.console.player);
    npcs.add(tovik::play_lan_test::kGuardKey, host.console.guard, host.console.controller());
    host.messages.script_npcs = &npcs;
    const std::uint64_t player = host.console.world.actor(host.console.player).handle();
    host.messages.method_target = [&](std::uint32_t id) -> std::optional<std::uint64_t> {
        if (id == kPlayerKey) return player;
        if (id == kUnresolved) throw std::runtime_error("002d63e0: live population GOBJ has no hosted perception view");
        if (id == kDoor) return 0x123456u;
        return std::nullopt;
    };
    tovik::NpcAiComponent& component = host.console.controller().component;
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    struct Case {
        std::uint8_t type;
        std::uint32_t a, b, c;
        const char* outcome;  // the line after the message's values, before the frame
        std::function<bool()> applied;
    };
    const Case cases[] = {
        {26, bits(0.75f), 0, 0, "active NPC look/travel/action/movement method applied without owner echo",
         [&] { return component.firing_threshold == 0.75f; }},
        // StopMovement: 3 whole seconds, priority 100.
        {21, 3, 100, 0, "active NPC look/travel/action/movement method applied without owner echo",
         [&] { return component.pause_timer == 3.0f; }},
        {30, kPlayerKey, 3, 1, "NPC grenade target applied",
         [&] { return component.aim_object == player && component.throw_spread == 3.0f && (component.ai_flags & 0x10); }},
        {30, kNothing, 4, 0, "NPC grenade target lookup missing, skipped", [&] { return component.throw_spread == 3.0f; }},
        {14, kNothing, bits(2.0f), 100, "0040c540 of look GOBJ +c finds nothing", nullptr},
        {14, kPlayerKey, bits(2.0f), 100, "active NPC look/facial method applied without owner echo", nullptr},
        {3, kNothing, 0, 0, "0040c540 of awareness GOBJ +c finds nothing", nullptr},
        {44, kNothing, 0, 0, "0040c540 of awareness GOBJ +c finds nothing", nullptr},
        {3, kUnresolved, 0, 0, "dropped, 002d63e0: live population GOBJ has no hosted perception view", nullptr},
        {1, 2, 0xFFFFFFFFu, 0, "active NPC path/awareness method applied without cNetNPC owner echo",
         [&] { return component.pending_mode == 2 && component.mode_change_pending == 1; }},
        {47, 5, 0, 0, "node 5 outside this level's 3 path nodes, dropped", nullptr},
        {6, 0xFFFFFFFFu, 0, 0, "node -1 outside this level's 3 path nodes, dropped", nullptr},
        {40, kNothing, 0, 0, "NPC deactivation method handled", nullptr},
        // A teleport to a node the level does not have, a body to carry that
        // is a door here.
        {7, 99, 0, 0, "node 99 outside this level's 3 path nodes, dropped", nullptr},
        {7, 0xFFFFFFFFu, 0, 0, "node -1 outside this level's 3 path nodes, dropped", nullptr},
        {37, kDoor, 1, 0, "dropped, GOBJ 0x555 is no body a carry can take here", nullptr},
    };
    for (const Case& c : cases) {
        char head[160];
        std::snprintf(head, sizeof head, "LAN (134lt6): cNetNPCMsgs type 0x%x for +c 0x10007 (a 0x%x, b 0x%x): ",
                      c.type, c.a, c.b);
        EXPECT_EQ(host.receive(c.type, c.a, c.b, c.c), std::string(head) + c.outcome + " at frame 7\n");
        if (c.applied) {
            EXPECT_TRUE(c.applied()) << head;
        }
    }
    // Without the level's object lookup a command that names an object is
    // dropped; one that names none is applied.
    host.messages.method_target = nullptr;
    EXPECT_EQ(host.receive(30, kPlayerKey),
              "LAN (134lt6): cNetNPCMsgs type 0x1e for +c 0x10007 (a 0x2000001, b 0x0): dropped, this level has no "
              "lookup of the objects it names at frame 7\n");
    EXPECT_EQ(host.receive(39, 0),
              "LAN (134lt6): cNetNPCMsgs type 0x27 for +c 0x10007 (a 0x0, b 0x0): NPC deactivation method handled "
              "at frame 7\n");
    // Without the script NPCs the commands cannot be served.
    host.messages.script_npcs = nullptr;
    EXPECT_EQ(error_of([&] { host.receive(2, 0); }),
              "002d63e0: active NPC path method target missing from the script actor host");
}

// The owner's guard looks: the joiner's copy, which the remote controller
// steers, looks with it through the combat's actor actions; a look at an
// object that is gone here queues nothing, and a level without combat drops
// the look with its line.
TEST(ReceivedNpcMessages, TheJoinersGuardLooksWithTheOwnersThroughTheCombatsActions) {
    Guard joiner(false);
    joiner.console.core().npc_transfer().swap_npc_controller({tovik::play_lan_test::kGuardKey, 2, 0});
    EXPECT_EQ(joiner.receive(14, 0),
              "LAN (134lt6): cNetNPCMsgs type 0xe for +c 0x10007 (a 0x0, b 0x0): dropped, this level runs no actor "
              "actions (no combat) for the head look at frame 7\n");
    std::vector<std::pair<std::uint64_t, tovik::NpcAiSend>> queued;
    joiner.messages.queue_actor_action = [&](std::uint64_t actor, const tovik::NpcAiSend& action) {
        queued.emplace_back(actor, action);
    };
    joiner.messages.method_target = [](std::uint32_t id) -> std::optional<std::uint64_t> {
        if (id == 0x55) return 0x100000u;
        return std::nullopt;
    };
    struct Case {
        std::uint32_t a, b;
        const char* outcome;
        std::optional<std::uint8_t> sub_kind;  // of the queued look; none: nothing queued
    };
    const Case cases[] = {
        {0, 0, "remote head-look action queued", 1},
        {0x55, 0, "remote head-look action queued", 5},
        {0x99, 0, "missing look GOBJ, no action", std::nullopt},
    };
    for (const Case& c : cases) {
        queued.clear();
        char head[128];
        std::snprintf(head, sizeof head, "LAN (134lt6): cNetNPCMsgs type 0xe for +c 0x10007 (a 0x%x, b 0x%x): ", c.a,
                      c.b);
        EXPECT_EQ(joiner.receive(14, c.a, c.b), std::string(head) + c.outcome + " at frame 7\n");
        ASSERT_EQ(queued.size(), c.sub_kind ? 1u : 0u) << head;
        if (!c.sub_kind) continue;
        EXPECT_EQ(queued[0].first, joiner.console.guard);
        EXPECT_EQ(queued[0].second.kind, 2);
        EXPECT_EQ(queued[0].second.action, 61);
        EXPECT_EQ(queued[0].second.action_arg, *c.sub_kind);
        // The looked-at object rides in the integer parameter the combat's
        // decoder of received actions reads.
        if (*c.sub_kind == 5) {
            EXPECT_EQ(queued[0].second.notice_value, 0x55);
        }
    }
    // An object the message lookup knows and the combat does not: the
    // combat's refusal drops the look with one line.
    joiner.messages.queue_actor_action = [](std::uint64_t, const tovik::NpcAiSend&) {
        throw tovik::lan::PeerMessageRejected("no such object for the combat");
    };
    EXPECT_EQ(joiner.receive(14, 0x55, 0),
              "LAN (134lt6): cNetNPCMsgs type 0xe for +c 0x10007 (a 0x55, b 0x0): no such object for the combat "
              "at frame 7\n");
}

}  // namespace received_npc_messages_test

namespace received_npc_messages_test {

// Another console's scripts made their guard interactable: this console puts
// the same type-3 hotbox around its copy of the guard, names it for its
// scripts and its core. What it cannot do with the message drops it with its
// line, the level going on.
TEST(ReceivedNpcMessages, AReceivedNpcHotboxGoesAroundTheGuardOrIsDropped) {
    constexpr std::uint32_t kBox = 0x00F40001u;
    constexpr std::uint32_t kGuard = tovik::play_lan_test::kGuardKey;
    Guard host(true);
    tovik::play_lan_test::ScriptLevel level;
    tovik::ActorWorldScriptNpcs npcs(host.console.world, host.console.ai, host.console.player);
    npcs.add(kGuard, host.console.guard, host.console.controller());
    host.messages.script_npcs = &npcs;
    host.messages.scripts = level.host.get();
    host.messages.player = host.console.player;
    tovik::HotboxRegistry& boxes = host.console.world.actor(host.console.player).hotboxes();
    struct Case {
        std::uint32_t a, b;
        const char* outcome;
    };
    const Case cases[] = {
        {kGuard, kBox, "network type-3 hotbox 0xf40001 linked to GOBJ 0x10007"},
        {kGuard, kBox, "dropped, hotbox 0xf40001 is zero or already here (00170360)"},
        {kGuard, 0, "dropped, hotbox 0x0 is zero or already here (00170360)"},
        // A garbled ID with the script projection's bit names no object.
        {kGuard, 0x80F40042u, "dropped, hotbox 0x80f40042 is no object ID (00170360)"},
        // Object 4 is a GOB of the scripts, no NPC; 0x999 names nothing.
        {4, kBox + 1, "dropped, GOBJ 0x4 is no live NPC here (00170360: a live GOBJ payload without hosted "
                      "transform/GetBBox)"},
        {0x999, kBox + 1, "payload a GOBJ missing (0040c540), nothing"},
    };
    for (const Case& c : cases) {
        char head[160];
        std::snprintf(head, sizeof head, "LAN (134lt6): cNetNPCMsgs type 0x2a for +c 0x10007 (a 0x%x, b 0x%x): ",
                      c.a, c.b);
        EXPECT_EQ(host.receive(42, c.a, c.b), std::string(head) + c.outcome + " at frame 7\n");
    }
    // The box stands around the guard, of the scripts' hotbox kind, and the
    // core knows it; nothing of the dropped ones is anywhere.
    const std::optional<std::uint64_t> index = boxes.find_box(static_cast<std::int32_t>(kBox));
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(boxes.boxes[*index].type, 3);
    EXPECT_EQ(level.host->objects.kinds.at(kBox), "hotbox");
    EXPECT_TRUE(host.console.core().object_manager().received_hotbox_blocks.contains(kBox));
    EXPECT_FALSE(boxes.find_box(static_cast<std::int32_t>(kBox + 1)).has_value());
    EXPECT_FALSE(host.console.core().object_manager().received_hotbox_blocks.contains(kBox + 1));

    // An ID the core's network map already gives an object refuses the box
    // before the scripts or the hotbox table hold it.
    host.console.core().bind_routine(
        "tovik::lan::netmap_object_slot",
        [](tovik::LevelLoadMemory&, tovik::LevelLoadHost&, std::span<const std::uint32_t> args) {
            return args.empty() || args[0] != kBox + 3 ? 0u : 0x00A00000u;
        });
    EXPECT_EQ(host.receive(42, kGuard, kBox + 3),
              "LAN (134lt6): cNetNPCMsgs type 0x2a for +c 0x10007 (a 0x10007, b 0xf40004): dropped, "
              "unhosted(0x00170360): a duplicate or zero received NPC hotbox ID (0x00f40004) at frame 7\n");
    EXPECT_FALSE(boxes.find_box(static_cast<std::int32_t>(kBox + 3)).has_value());
    EXPECT_FALSE(level.host->objects.kinds.contains(kBox + 3));

    // A stand-in takes no triggers; a level without scripts names no box.
    host.console.controller().standin = 1;
    EXPECT_EQ(host.receive(42, kGuard, kBox + 2),
              "LAN (134lt6): cNetNPCMsgs type 0x2a for +c 0x10007 (a 0x10007, b 0xf40003): dropped, the hotbox's NPC "
              "is a human without a hosted trigger receiver (00172598) at frame 7\n");
    host.console.controller().standin = 0;
    host.messages.scripts = nullptr;
    EXPECT_EQ(host.receive(42, kGuard, kBox + 2),
              "LAN (134lt6): cNetNPCMsgs type 0x2a for +c 0x10007 (a 0x10007, b 0xf40003): dropped, this level runs "
              "no mission scripts to name the hotbox (00170360) at frame 7\n");
}

}  // namespace received_npc_messages_test
