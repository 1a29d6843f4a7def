// The play session's NPC binding over two LAN cores of one game, the
// session host and a joiner, each with a play side of its own: the player
// and one authored NPC whose AI controller the network swaps between local
// and remote mode.

#include "npc_network_control.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "lan_net_library.h"
#include "lan_net_received.h"
#include "actor_world_script_npcs.h"
#include "npc_binding_fixture.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

namespace npc_network_control_test {

using tovik::lan::LanNetCore;
using tovik::play::netbind::NpcFigure;
using tovik::play_lan_test::NpcBindingConsole;
using tovik::play_lan_test::kGuardKey;
using tovik::test::error_of;

TEST(NpcNetworkControl, AControlSwapMovesTheAuthoredNpcBetweenTheConsoles) {
    NpcBindingConsole host(true);
    NpcBindingConsole joiner(false);
    // The host runs the guard's AI; the joiner follows the host's record.
    joiner.core().npc_transfer().swap_npc_controller({kGuardKey, 2, 0});
    EXPECT_EQ(joiner.controller().remote, 1);
    EXPECT_EQ(host.controller().remote, 0);
    EXPECT_EQ(joiner.take_out(),
              "LAN (134lt9): 001b3b60: authored guard (actor 1, key 0x10007) is another console's: "
              "the remote NPC controller 0x004de2a0 (cNetNPC), inactive\n");
    EXPECT_EQ(joiner.rosters.figure_of_actor().at(joiner.guard), joiner.figure);
    EXPECT_FALSE(joiner.rosters.figure(joiner.figure).active);

    // A hotbox request hands the guard to the joiner: the host follows now.
    host.world.activate(host.guard);
    host.core().npc_transfer().swap_npc_controller({kGuardKey, 2, 0});
    joiner.core().npc_transfer().swap_npc_controller({kGuardKey, 1, 0});
    EXPECT_EQ(host.controller().remote, 1);
    EXPECT_EQ(joiner.controller().remote, 0);
    EXPECT_TRUE(host.rosters.figure(host.figure).active);
    EXPECT_EQ(host.take_out(),
              "LAN (134lt9): 001b3b60: authored guard (actor 1, key 0x10007) is another console's: "
              "the remote NPC controller 0x004de2a0 (cNetNPC), active\n");
    EXPECT_EQ(joiner.take_out(),
              "LAN (134lt9): 001b3b60: authored guard (key 0x10007) is this console's again: "
              "a fresh AI controller 0x004d9380\n");
    // A second kind 2 keeps the remote controller it has and gives it a
    // fresh link.
    host.core().npc_transfer().swap_npc_controller({kGuardKey, 2, 0});
    EXPECT_EQ(host.controller().remote, 1);
    EXPECT_EQ(host.links_made, 2);
}

// The remote link made over the core forwards to the NPC's block: the
// owner's motion words and aim record as floats, the owner word, the node
// teleport into the cNetHuman, and a target key's actor handle.
TEST(NpcNetworkControl, TheRemoteLinkReadsTheNpcsBlockThroughTheCore) {
    NpcBindingConsole joiner(false);
    LanNetCore& core = joiner.core();
    const std::uint32_t block = core.npc_control().npc_block_of_key(kGuardKey);
    const tovik::NpcRemoteLink link = joiner.keys->make_npc_remote_link(kGuardKey);
    // Before the owner's cNetHuman exists there is nothing to follow.
    EXPECT_FALSE(link.motion().has_value());
    EXPECT_FALSE(link.aim().has_value());

    const std::uint32_t human = core.c_library().heap_allocate(0x100);
    const std::uint32_t gate = core.c_library().heap_allocate(8);
    core.memory.write(block + 0x3584, 4, human);
    core.memory.write(block + 0x39E0, 4, human);
    core.memory.write(block + 0x39E4, 4, gate);
    const float words[] = {2.5f, 0.75f, 10.0f, -4.0f, 1.5f};
    for (std::uint32_t i = 0; i < 5; ++i) core.memory.write(human + 0x3C + 4 * i, 4, std::bit_cast<std::uint32_t>(words[i]));
    core.memory.write(human + 0x20, 1, 1);
    core.memory.write(human + 0x08, 4, 0x01000001u);
    core.memory.write(human + 0x10, 4, std::bit_cast<std::uint32_t>(3.0f));
    core.memory.write(human + 0x18, 4, std::bit_cast<std::uint32_t>(-1.0f));
    core.memory.write(block + 0x3950, 4, 0x01000001u);

    const auto motion = link.motion();
    ASSERT_TRUE(motion.has_value());
    EXPECT_EQ(motion->speed, 2.5f);
    EXPECT_EQ(motion->heading, 0.75f);
    EXPECT_EQ(motion->position, (std::array<float, 4>{10.0f, -4.0f, 1.5f, 1.0f}));
    const auto aim = link.aim();
    ASSERT_TRUE(aim.has_value());
    EXPECT_EQ(aim->has_target, 1);
    EXPECT_EQ(aim->firing, 0);
    EXPECT_EQ(aim->target_key, 0x01000001u);
    EXPECT_EQ(aim->aim_point, (std::array<float, 4>{3.0f, 0.0f, -1.0f, 1.0f}));
    EXPECT_EQ(link.owner_key(), 0x01000001u);
    link.teleport({7.0f, 8.0f, 9.0f, 1.0f});
    EXPECT_EQ(link.motion()->position, (std::array<float, 4>{7.0f, 8.0f, 9.0f, 1.0f}));

    struct Target {
        std::uint32_t key;
        std::uint64_t handle;
    };
    const Target targets[] = {
        {0, 0},
        {0xFFFFFFFFu, 0},
        {core.object_manager().local_player_key(), joiner.world.actor(joiner.player).handle()},
        {kGuardKey, joiner.world.actor(joiner.guard).handle()},
    };
    for (const Target& t : targets) EXPECT_EQ(link.object_of_key(t.key), t.handle) << t.key;
    EXPECT_EQ(error_of([&] { link.object_of_key(0x03000005u); }),
              "LAN: 0040c540 of the remote named NPC's target key 0x03000005: no object of this console");

    // Without a core there is no link.
    tovik::play::netbind::LanActorKeys offline(joiner.rosters, nullptr, joiner.states);
    EXPECT_EQ(error_of([&] { offline.make_npc_remote_link(kGuardKey); }),
              "LAN: the remote link of NPC key 0x00010007 needs the level's LAN core");
}

TEST(NpcNetworkControl, SwapRefusals) {
    NpcBindingConsole joiner(false);
    EXPECT_EQ(error_of([&] { joiner.core().npc_transfer().swap_npc_controller({kGuardKey, 3, 0}); }),
              "001b3b60: controller swap kind 3");
    joiner.binding->remote_link_for_key = nullptr;
    EXPECT_EQ(error_of([&] { joiner.core().npc_transfer().swap_npc_controller({kGuardKey, 2, 0}); }),
              "001b3b60: the remote NPC controller of authored NPC key 0x10007 needs the remote link "
              "over the core's per-key NPC services (make_npc_remote_link)");
    EXPECT_EQ(joiner.controller().remote, 0);
    EXPECT_TRUE(joiner.rosters.figure_of_actor().empty());
    // A figure that is not authored (a remote human's record) is no swap
    // target.
    joiner.binding->filter.remote_human_records.push_back({2, 0});
    EXPECT_EQ(error_of([&] { joiner.core().npc_transfer().swap_npc_controller({kGuardKey, 1, 0}); }),
              "001b3b60: a controller swap for authored NPC key 0x10007 with no figure here");
    EXPECT_EQ(joiner.take_out(), "");
}

TEST(NpcNetworkControl, AuthoredFilterKeepsOutRemoteHumansAndPartners) {
    tovik::play::netbind::AuthoredNpcFilter filter;
    filter.population_records = 4;
    filter.remote_human_records = {{1, 1}};
    filter.partner_source_record = 2;
    filter.partner_records = {3};
    struct Case {
        std::uint64_t record;
        bool controller;
        bool authored;
    };
    const Case cases[] = {{0, true, true},  {0, false, false}, {1, true, false},
                          {2, true, false}, {3, true, false},  {4, true, false}};
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    std::uint64_t random = 1;
    for (const Case& c : cases) {
        NpcFigure figure;
        figure.record_id = c.record;
        if (c.controller) figure.controller = std::make_unique<tovik::NpcAiController>(ai, nodes, -1, 1, random);
        EXPECT_EQ(filter.authored(figure), c.authored) << "record " << c.record;
    }
}

TEST(NpcNetworkControl, TheCoresQuestionsByKey) {
    NpcBindingConsole joiner(false);
    // Activate(0) of the activate notice enables the guard.
    joiner.core().npc_transfer().activate_zero_hook(kGuardKey);
    EXPECT_TRUE(joiner.world.actor(joiner.guard).enabled());
    EXPECT_EQ(joiner.take_out(), "LAN (134lt9): 001b3b60: NPC +c 0x00010007 (actor 1) Activate(0)\n");
    EXPECT_EQ(error_of([&] { joiner.core().npc_transfer().activate_zero_hook(0x00010009u); }),
              "001b3b60: the Activate(0) of an NPC key with no actor here");
    EXPECT_EQ(error_of([&] { joiner.core().npc_control().npc_readiness(0x00010009u); }),
              "00157a40: readiness of an NPC key with no actor here");
    // A living NPC is ready: its corpse test answers true for the living,
    // where the distance-and-camera removal test answers false.
    EXPECT_TRUE(joiner.core().npc_control().npc_readiness(kGuardKey));
    // A key whose actor has no figure with a controller.
    NpcFigure bare;
    bare.key = 0x00010008u;
    tovik::NpcAiController other(joiner.ai, joiner.nodes, -1, 0x21, joiner.random);
    tovik::SoloActorController ai_of_bare;
    ai_of_bare.ai = &other;
    bare.actor = joiner.world.add_ai_actor(tovik::test::npc_config(), &joiner.npc_animation,
                                           tovik::ActorAnimationTuning{}, ai_of_bare, false, {});
    bare.name = "bare";
    joiner.rosters.authored_npc_keys.insert(bare.key);
    joiner.rosters.add_figure(std::move(bare));
    EXPECT_EQ(error_of([&] { joiner.core().npc_control().npc_readiness(0x00010008u); }),
              "00157a40: readiness of an NPC key without the play's AI controller");
    // Node terrain: no actor, and a controller in local mode, answer false.
    EXPECT_FALSE(joiner.core().npc_control().npc_node_terrain(0x00010009u));
    EXPECT_FALSE(joiner.core().npc_control().npc_node_terrain(kGuardKey));
    // A spawned record's presence follows its actor.
    EXPECT_TRUE(joiner.core().object_manager().spawned_presence(0x00030001u, 5));
}

// NetActivate of the guard: the core's 001b4f40 asks the play, which makes
// the guard's controller follow the owner's block when the core built the
// remote controller, and activates its actor either way.
TEST(NpcNetworkControl, NetActivateFollowsTheOwnerWhenTheCoreBuiltTheRemoteController) {
    tovik::lan::test::BuiltCore built;
    built.library.local_index = 1;
    built.build_with(tovik::lan::lan_translated_routines(), false);
    NpcBindingConsole joiner(false, &built);
    tovik::lan::LanNetCore& core = joiner.core();
    const std::uint32_t block = core.npc_control().npc_block_of_key(kGuardKey);
    const std::vector<std::uint32_t> words{block};
    core.call(core.memory, 0x001B4F40, words);
    EXPECT_EQ(joiner.controller().remote, 1);
    EXPECT_EQ(joiner.links_made, 1);
    EXPECT_TRUE(joiner.world.actor(joiner.guard).enabled());
    EXPECT_EQ(joiner.take_out(),
              "LAN (134lt7): 001b4f40: NPC +c 0x10007 (actor 1) NetActivate (cNetNPC built)\n");
    // Its block keeps the remote controller: no second build, no new link.
    // (The level binds each authored actor's activation to the core.)
    int activations = 0;
    joiner.world.actor(joiner.guard).set_activation_hook([&]() -> std::uint8_t {
        ++activations;
        return 0;
    });
    core.memory.write(block + 0x2D, 1, 0);
    core.call(core.memory, 0x001B4F40, words);
    EXPECT_EQ(joiner.links_made, 1);
    EXPECT_TRUE(joiner.world.actor(joiner.guard).enabled());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(joiner.take_out(), "LAN (134lt7): 001b4f40: NPC +c 0x10007 (actor 1) NetActivate\n");

    EXPECT_EQ(error_of([&] { core.level_network().net_activate_hook(0x00010009u, false); }),
              "001b4f40: the NetActivate of an NPC key with no actor here");
    joiner.rosters.figure(joiner.figure).controller.reset();
    EXPECT_EQ(error_of([&] { core.level_network().net_activate_hook(kGuardKey, true); }),
              "001b4f40: a cNetNPC built for an NPC key without the play's AI controller");
    EXPECT_EQ(joiner.take_out(), "");
}

// Another console announces the guard it runs: the joiner's guard follows
// it under the remote controller, activated, with the sender's health and
// where the sender's stands. A key no authored figure carries is left to
// the core.
TEST(NpcNetworkControl, AnotherConsolesNamedGuardIsFollowedUnderTheRemoteController) {
    tovik::lan::test::BuiltCore built;
    built.library.local_index = 1;
    built.build_with(tovik::lan::lan_translated_routines(), false);
    NpcBindingConsole joiner(false, &built);
    tovik::lan::LanNetCore& core = joiner.core();
    ASSERT_TRUE(core.humans().named_npc_receiver);
    tovik::lan::RemoteNamedNpc named;
    named.client = 0;
    named.key = 0x00010009u;
    named.name = "guard";
    EXPECT_FALSE(core.humans().named_npc_receiver(named));
    EXPECT_EQ(joiner.take_out(),
              "LAN (132ln5h15): NetCreateNamedCharacterMsg key 0x10009 from client 0 has no authored GOBJ "
              "here; cNetObj_AddSystem keeps a null object\n");
    EXPECT_EQ(joiner.controller().remote, 0);

    named.key = kGuardKey;
    named.angles = {0.0f, 0.0f, 0.0f};
    named.position = {4.0f, 1.0f, -2.0f};
    named.health = 60;
    named.activated = true;
    EXPECT_TRUE(core.humans().named_npc_receiver(named));
    tovik::SoloActorSimulation& guard = joiner.world.actor(joiner.guard);
    EXPECT_EQ(joiner.controller().remote, 1);
    EXPECT_EQ(joiner.links_made, 1);
    EXPECT_TRUE(guard.enabled());
    EXPECT_TRUE(joiner.rosters.figure(joiner.figure).active);
    EXPECT_EQ(guard.health().hit_points, 60.0f);
    EXPECT_EQ(joiner.rosters.figure_of_actor().at(joiner.guard), joiner.figure);
    const std::uint32_t block = core.npc_control().npc_block_of_key(kGuardKey);
    EXPECT_EQ(core.memory.read(block + 0x14, 1), 0u);  // the sender owns it
    EXPECT_EQ(joiner.take_out(),
              "LAN (132ln5h15): 002c6690 attached remote controller to existing guard (actor 1, key 0x10007), "
              "health 60, activated, teleport applied from client 0\n");
}

// In a level without combat the guard has no weapon inventory, which the
// remote controller aims and fires with every frame: the announcement is
// dropped with its line, and the guard stays as this console has it,
// instead of the joiner's level ending at the controller's first update.
TEST(NpcNetworkControl, ANamedGuardWithoutAWeaponInventoryIsDroppedWithItsLine) {
    tovik::lan::test::BuiltCore built;
    built.library.local_index = 1;
    built.build_with(tovik::lan::lan_translated_routines(), false);
    NpcBindingConsole joiner(false, &built);
    joiner.controller().set_combat_link({});
    tovik::lan::LanNetCore& core = joiner.core();
    tovik::lan::RemoteNamedNpc named;
    named.client = 0;
    named.key = kGuardKey;
    named.name = "guard";
    named.health = 60;
    named.activated = true;
    EXPECT_FALSE(core.humans().named_npc_receiver(named));
    EXPECT_EQ(joiner.take_out(),
              "LAN (132ln5h15): NetCreateNamedCharacterMsg key 0x10007 from client 0: guard has no weapon "
              "inventory here (a level without combat), which the remote controller needs; the announcement "
              "is dropped\n");
    tovik::SoloActorSimulation& guard = joiner.world.actor(joiner.guard);
    EXPECT_EQ(joiner.controller().remote, 0);
    EXPECT_EQ(joiner.links_made, 0);
    EXPECT_FALSE(guard.enabled());
    EXPECT_NE(guard.health().hit_points, 60.0f);
}

// Binding the guard gives its controller the network motion link: what
// the AI does with the guard while this console runs it goes to the guard's
// network record, and its activation is told to the peers.
TEST(NpcNetworkControl, TheBoundGuardsMotionReachesItsNetworkRecord) {
    tovik::lan::test::BuiltCore built;
    built.library.local_index = 0;
    built.build_with(tovik::lan::lan_translated_routines(), true);
    NpcBindingConsole host(true, &built);
    tovik::play::netbind::assign_authored_npc_stable_key(*host.binding, host.rosters.figure(host.figure));
    host.take_out();
    const tovik::NpcNetMotionLink& link = host.controller().net_motion_link;
    ASSERT_TRUE(link.position && link.travel_speed && link.heading && link.activated && link.route);
    const std::size_t lines = host.core().log_lines.size();
    link.activated();
    EXPECT_EQ(host.take_out(), "LAN (134lt8): 00157df0 activation of +c 0x10007: 0 peer(s) sent cNetTerrainActivation(0)\n");
    ASSERT_EQ(host.core().log_lines.size(), lines + 1);
    EXPECT_EQ(host.core().log_lines.back(), "00157df0: NPC +c 0x00010007: cNetTerrainActivation(0) to peers none");
    // The position and the floats go to the record in the core's load
    // transaction: the pump keeps running around them.
    host.core().start_load_pump();
    link.position(true, {1.0f, 2.0f, 3.0f, 1.0f});
    link.travel_speed(0.5f);
    link.heading(1.25f);
    EXPECT_TRUE(host.core().load_pump_running());
    host.core().stop_load_pump();
}

// The bound guard enters the network as the last step of an activation that
// asks for it, and only then: an activation without it (NetActivate or a
// peer's Activate(0), which spawn or follow on their own) leaves the owner
// byte alone, so a guard another console runs is not claimed here. The
// actor's own activation hook (the combat session's secondary reset)
// stays in place, bound before or after it, and runs first.
TEST(NpcNetworkControl, TheBoundGuardEntersTheNetworkAfterItsOwnActivationHook) {
    struct Case {
        const char* name;
        bool hook_before_binding;
    };
    for (const Case k : {Case{"hook installed first", true}, Case{"binding first", false}}) {
        SCOPED_TRACE(k.name);
        tovik::lan::test::BuiltCore built;
        built.library.local_index = 0;
        built.build_with(tovik::lan::lan_translated_routines(), true);
        NpcBindingConsole host(true, &built);
        tovik::lan::LanNetCore& core = host.core();
        core.memory.write(0x005721C8, 1, 1);
        const std::uint32_t owner_byte = core.npc_control().npc_block_of_key(kGuardKey) + 0x14;
        tovik::SoloActorSimulation& guard = host.world.actor(host.guard);
        std::vector<std::uint32_t> owner_seen_by_hook;
        const auto install_hook = [&] {
            guard.set_activation_hook([&]() -> std::uint8_t {
                owner_seen_by_hook.push_back(core.memory.read(owner_byte, 1));
                return 0;
            });
        };
        if (k.hook_before_binding) install_hook();
        tovik::play::netbind::assign_authored_npc_stable_key(*host.binding, host.rosters.figure(host.figure));
        if (!k.hook_before_binding) install_hook();
        guard.deactivate(false);
        guard.activate(false);
        EXPECT_EQ(owner_seen_by_hook.size(), 1u);
        EXPECT_EQ(core.memory.read(owner_byte, 1), 0u);
        guard.deactivate(false);
        guard.activate(true);
        EXPECT_EQ(owner_seen_by_hook, (std::vector<std::uint32_t>{0, 0}));
        EXPECT_EQ(core.memory.read(owner_byte, 1), 1u);
    }
}

TEST(NpcNetworkControl, BindingAFigureTwiceInstallsAndPrintsOnce) {
    NpcBindingConsole host(true);
    const NpcFigure& guard = host.rosters.figure(host.figure);
    tovik::play::netbind::assign_authored_npc_stable_key(*host.binding, guard);
    tovik::play::netbind::assign_authored_npc_stable_key(*host.binding, guard);
    EXPECT_EQ(host.take_out(), "LAN (132ln5h15): authored guard uses stable key 0x00010007 on actor 1\n");
    // Without a core nothing is bound.
    NpcBindingConsole other(true);
    other.binding->core = nullptr;
    tovik::play::netbind::assign_authored_npc_stable_key(*other.binding, other.rosters.figure(other.figure));
    EXPECT_EQ(other.take_out(), "");
    EXPECT_TRUE(other.binding->bound_actors.empty());
}

}  // namespace npc_network_control_test

namespace npc_network_control_test {

TEST(NpcNetworkControl, DeactivateGlobalReportsThePeersTold) {
    NpcBindingConsole host(true);
    tovik::play::netbind::deactivate_npc_global_request(*host.binding, host.guard);
    tovik::play::netbind::deactivate_npc_by_radius(*host.binding, host.guard, 12);
    EXPECT_EQ(host.take_out(),
              "LAN (134lt7): 00157510 DeactivateGlobal of +c 0x10007 (actor 1): 0 peer(s) sent cDeactivateMsg + "
              "cNetTerrainActivation\n"
              "LAN (134lt14): 0015a440 radius +c0 = 00157510 DeactivateGlobal of +c 0x10007 (actor 1) at frame "
              "12: 0 peer(s) sent\n");
    EXPECT_EQ(error_of([&] { tovik::play::netbind::deactivate_npc_global_request(*host.binding, 9); }),
              "00157510: DeactivateGlobal of an NPC without a LAN key in a network game");
    EXPECT_EQ(error_of([&] { tovik::play::netbind::deactivate_npc_by_radius(*host.binding, 9, 1); }),
              "00157510: an NPC figure without a LAN key in a network game");
}

TEST(NpcNetworkControl, TheScriptNpcInterfaceGetsItsNetworkMembers) {
    // Client 2's console with client 0's human, whose proxy is the guard.
    // A client's player counts for the NPCs once its client is announced.
    tovik::lan::test::BuiltCore third;
    third.library.local_index = 2;
    third.build_with(tovik::lan::lan_translated_routines(), false);
    NpcBindingConsole joiner(false, &third);
    tovik::ActorWorldScriptNpcs npcs(joiner.world, joiner.ai, joiner.player);
    joiner.binding->script_npcs = &npcs;
    tovik::play::netbind::install_npc_activation_network_hooks(*joiner.binding);
    tovik::play::netbind::install_npc_control_network_hooks(*joiner.binding);
    tovik::play::netbind::LanRemote human;
    human.figure = &joiner.rosters.figure(joiner.figure);
    human.client = 0;
    human.key = 0x01000001;
    joiner.rosters.lan_remotes.push_back(human);
    tovik::play::netbind::LanRemote retired = human;
    retired.client = 3;
    retired.retired = true;
    joiner.rosters.lan_remotes.push_back(retired);
    // Client 0's player is here before its client is announced: an NPC
    // handed to it now could not be told, so it is no slot's player yet.
    const tovik::ActorWorldScriptNpcs::PlayerSlots unannounced{std::nullopt, std::nullopt, 0, std::nullopt};
    EXPECT_EQ(npcs.network_players(), unannounced);
    for (const std::uint32_t state : {1u, 2u}) {
        joiner.core().memory.write(0x0055C780, 1, state);
        const tovik::ActorWorldScriptNpcs::PlayerSlots expected{joiner.guard, std::nullopt, 0, std::nullopt};
        EXPECT_EQ(npcs.network_players(), expected) << state;
    }
    EXPECT_EQ(npcs.network_game, 1);
    EXPECT_EQ(npcs.hosting, 0);
    EXPECT_EQ(npcs.network_key_of(0), 0x03000001u);
    // The network state word lands in the 16-bit word +0x30 of the player's
    // network character object; an actor without a key writes nothing.
    constexpr std::uint32_t kNetHuman = 0x00A80000;
    joiner.core().memory.write(0x01D40000 + 0x3584, 4, kNetHuman);
    joiner.core().memory.write(kNetHuman + 0x30, 4, 0xAAAA5555u);
    ASSERT_TRUE(npcs.network_state_word);
    npcs.network_state_word(0, 0x1234);
    EXPECT_EQ(joiner.core().memory.read(kNetHuman + 0x30, 4), 0xAAAA1234u);
    npcs.network_state_word(joiner.guard + 5, 0x7777);
    EXPECT_EQ(joiner.core().memory.read(kNetHuman + 0x30, 4), 0xAAAA1234u);
    // The owner slot is the core's NPC info owner (which needs the console's
    // translated NPC table routines here).
    ASSERT_TRUE(npcs.owner_slot_of_npc);
    EXPECT_EQ(error_of([&] { npcs.owner_slot_of_npc(kGuardKey); }),
              error_of([&] { joiner.core().npc_transfer().npc_info_owner(kGuardKey); }));
    EXPECT_EQ(error_of([&] { npcs.deactivate_local(joiner.guard + 5, 1); }),
              "001573d0: received deactivation NPC has no network identity");
    // The received deactivation is the core's DeactivateLocal of the key,
    // run in a load transaction: the pump keeps running around it.
    joiner.core().npc_control().set_npc_enabled_bits(kGuardKey, 1, 1);
    joiner.core().npc_control().set_npc_enabled_bits(kGuardKey, 3, 1);
    joiner.core().start_load_pump();
    const struct {
        std::int32_t client;
        bool none_left;
        std::uint32_t mask;
        const char* line;
    } deactivations[] = {
        {1, false, 8, "001577b0: NPC +c 0x00010007 DeactivateLocal(1): enabled mask 0x0000000a -> 0x00000008"},
        {3, true, 0,
         "001577b0: NPC +c 0x00010007 DeactivateLocal(3): enabled mask 0x00000008 -> 0x00000000 (none left: +c0 "
         "00157510)"},
    };
    for (const auto& d : deactivations) {
        EXPECT_EQ(npcs.deactivate_local(joiner.guard, d.client), d.none_left) << d.client;
        EXPECT_TRUE(joiner.core().load_pump_running());
        EXPECT_EQ(joiner.core().level_network().npc_enabled_mask(kGuardKey), d.mask) << d.client;
        ASSERT_FALSE(joiner.core().log_lines.empty());
        EXPECT_EQ(joiner.core().log_lines.back(), d.line);
    }
    joiner.core().stop_load_pump();
    EXPECT_EQ(joiner.take_out(), "");  // the request itself prints nothing
    // An NPC block without a controller is the core's refusal.
    joiner.core().memory.write(joiner.core().object_manager().npc_blocks.at(kGuardKey) + 0x58, 4, 0);
    EXPECT_EQ(error_of([&] { npcs.deactivate_local(joiner.guard, 1); }),
              "unhosted(0x001577b0): an NPC block without a controller");
}

}  // namespace npc_network_control_test

namespace npc_network_control_test {

// The hotbox requests of the script NPC interface's link: its EnableMsg is
// the core's Activate for the player of the given slot, its DisableMsg the
// core's DeactivateLocal for a client, each with its line; a player or an
// NPC without a LAN key is refused before the core is asked.
TEST(NpcNetworkControl, TheHotboxRequestsReachTheCoreForTheirPlayer) {
    tovik::lan::test::BuiltCore built;
    built.library.local_index = 0;
    built.build_with(tovik::lan::lan_translated_routines(), true);
    NpcBindingConsole host(true, &built);
    tovik::ActorWorldScriptNpcs npcs(host.world, host.ai, host.player);
    npcs.add(kGuardKey, host.guard, host.controller());
    host.binding->script_npcs = &npcs;
    tovik::play::netbind::install_npc_control_network_hooks(*host.binding);
    ASSERT_TRUE(npcs.link_net.has_value());
    const tovik::ActorWorldScriptNpcs::LinkNet& link = *npcs.link_net;
    EXPECT_EQ(link.hosting, 1);
    // Client 1's human has no key yet; client 3 has no player at all.
    tovik::play::netbind::LanRemote human;
    human.client = 1;
    host.rosters.lan_remotes.push_back(human);
    EXPECT_EQ(error_of([&] { link.activate_global(host.guard, 1); }),
              "001b3b60: cNetObj_GetPlayer(1) has no LAN key");
    EXPECT_EQ(error_of([&] { link.activate_global(host.guard, 3); }),
              "001b3b60: cNetObj_GetPlayer(3) has no LAN key");
    EXPECT_EQ(error_of([&] { link.activate_global(host.guard + 5, 0); }),
              "00157800: a hotbox EnableMsg to an NPC without a LAN key in a network game");
    EXPECT_EQ(error_of([&] { link.deactivate_request(host.guard + 5, 0); }),
              "001577b0: a hotbox DisableMsg to an NPC without a LAN key in a network game");
    EXPECT_EQ(host.take_out(), "");
    EXPECT_FALSE(link.slot_owner(3).has_value());  // no player in slot 3
    // The local player's EnableMsg, while client 2 has the guard enabled
    // already (so its control stays here). The guard's controller asks the
    // NPC AI's host which player is closest: none, which enables it for
    // every client.
    host.core().npc_control().npc_closest_player = [](std::uint32_t) { return -1; };
    host.core().npc_control().set_npc_enabled_bits(kGuardKey, 2, 1);
    link.activate_global(host.guard, 0);
    EXPECT_EQ(host.take_out(),
              "LAN (134lt17): 001b3b60 EnableMsg -> 00157800 Activate of +c 0x10007 (player 0x" +
                  tovik::lan::hex8_text(host.core().object_manager().local_player_key()).substr(1) +
                  ", actor 1): enabled mask 0xff\n");
    // DisableMsgs: one that leaves the other clients' bits, then one for
    // every client.
    const struct {
        std::int32_t client;
        bool none_left;
        const char* line;
    } disables[] = {
        {0, false,
         "LAN (134lt17): 001b3b60 DisableMsg -> 001573d0 / 001577b0 DeactivateLocal(0) of +c "
         "0x10007 (actor 1): "
         "enabled mask 0xfe, still enabled for another client\n"},
        {-1, true,
         "LAN (134lt17): 001b3b60 DisableMsg -> 001573d0 / 001577b0 DeactivateLocal(-1) of +c "
         "0x10007 (actor 1): "
         "enabled mask 0x0, none left: +c0 00157510\n"},
    };
    for (const auto& d : disables) {
        EXPECT_EQ(link.deactivate_request(host.guard, d.client), d.none_left) << d.client;
        EXPECT_EQ(host.take_out(), d.line);
    }
}

}  // namespace npc_network_control_test

namespace npc_network_control_test {

// The network forms of the guard's radius check. On the session host a
// player within the radius enables the guard for that player's client
// (00157940, with its line) instead of activating it here; once the guard
// is active and every player far, its bits are cleared and it is
// deactivated for all (00157510). A joiner's controller leaves the check to
// the host: its guard stays as it was, however close or far a player is.
TEST(NpcNetworkControl, TheGuardsRadiusCheckRunsItsNetworkFormsOnTheSessionHostOnly) {
    struct Case {
        bool host;
        const char* near_line;
        std::uint32_t near_mask;
        const char* far_line;
        bool active_after_far;
    };
    const Case cases[] = {
        {true,
         "LAN (134lt14): 0015a440 radius +c8 = 00157940(0) of +c 0x10007 (actor 1) at frame 0: enabled "
         "mask 0x1\n",
         1,
         "LAN (134lt14): 0015a440 radius +c0 = 00157510 DeactivateGlobal of +c 0x10007 (actor 1) at frame "
         "0: 0 peer(s) sent\n",
         false},
        {false, "", 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host ? "host" : "joiner");
        tovik::lan::test::BuiltCore built;
        built.library.local_index = c.host ? 0 : 1;
        built.build_with(tovik::lan::lan_translated_routines(), c.host);
        NpcBindingConsole console(c.host, &built);
        tovik::ActorWorldScriptNpcs npcs(console.world, console.ai, console.player);
        npcs.add(kGuardKey, console.guard, console.controller());
        console.binding->script_npcs = &npcs;
        tovik::play::netbind::give_authored_network_hosts(*console.binding);
        ASSERT_TRUE(console.controller().network_host.has_value());
        EXPECT_EQ(console.controller().network_host->runs_here, c.host ? 1 : 0);
        tovik::SoloActorSimulation& guard = console.world.actor(console.guard);
        ASSERT_FALSE(guard.enabled());
        float distance_sq = 1.0f;
        console.controller().activate_by_radius(3.0f, [&] { return std::optional<float>(distance_sq); });
        console.controller().pre_step(guard, 1.0f / 60.0f);
        EXPECT_EQ(console.take_out(), c.near_line);
        EXPECT_EQ(console.core().level_network().npc_enabled_mask(kGuardKey), c.near_mask);
        // Neither console activated the guard itself: the client it was
        // enabled for is told to run it.
        EXPECT_FALSE(guard.enabled());
        guard.activate(false);
        ASSERT_TRUE(guard.enabled());
        distance_sq = 1000.0f;
        console.controller().pre_step(guard, 1.0f / 60.0f);
        EXPECT_EQ(console.take_out(), c.far_line);
        EXPECT_EQ(console.core().level_network().npc_enabled_mask(kGuardKey), 0u);
        EXPECT_EQ(guard.enabled(), c.active_after_far);
    }
}

}  // namespace npc_network_control_test
