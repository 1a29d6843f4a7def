// Control messages for a generator's NPC switching its real AI controller
// between this console's AI and the remote controller.

#include "spawned_npc_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "generator_net.h"
#include "lan_core_fixture.h"
#include "lan_net_library.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_test_actors.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

namespace spawned_npc_control_test {

using tovik::lan::LanNetCore;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::NpcFigure;
using tovik::play::netbind::SpawnedNpc;
using tovik::test::error_of;

class Gone final : public tovik::play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t actor) const override { return gone.contains(actor); }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t actor) const override { return actor; }
    std::set<std::uint64_t> gone;
};

constexpr std::uint32_t kKey = 0x01000009;

// Two spawned records of one key (actors 4 and 6), each a figure with a
// real AI controller over one recording actor.
struct Spawns {
    tovik::test::RecordingActors actors;
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes;
    std::uint64_t rng = 7;
    tovik::WeaponDatabase database =
        tovik::WeaponDatabase::parse(tovik::test::wdb_file({tovik::test::weapon(0)}));
    tovik::WeaponInventory inventory;
    std::unique_ptr<tovik::SoloActorSimulation> body = actors.make("A");
    NetworkRosters rosters;
    Gone states;
    std::ostringstream out;
    std::vector<std::uint64_t> asked;
    tovik::play::SpawnedNpcControl control;

    Spawns() {
        system.actors = &actors;
        tovik::NpcPathNode node;
        nodes.nodes.push_back(node);
        for (const std::uint32_t actor : {4u, 6u}) {
            NpcFigure f;
            f.key = kKey;
            f.actor = actor;
            f.controller = std::make_unique<tovik::NpcAiController>(system, nodes, -1, 5, rng);
            link(*f.controller);
            SpawnedNpc s;
            s.figure = rosters.add_figure(std::move(f));
            s.key = kKey;
            rosters.add_spawned_npc(actor, s);
        }
        control.rosters = &rosters;
        control.actors = &states;
        control.actor_simulation = [this](std::uint64_t actor) -> tovik::SoloActorSimulation& {
            asked.push_back(actor);
            return *body;
        };
        control.frame_count = [] { return 77u; };
        control.out = &out;
    }
    void link(tovik::NpcAiController& npc) {
        tovik::NpcCombatLink combat;
        combat.inventory = [this] { return &inventory; };
        combat.weapon_database = &database;
        combat.random = [] { return 0x40000000u; };
        npc.set_combat_link(combat);
        tovik::NpcRemoteLink& r = npc.remote_link;
        r.aim = [] { return std::optional<tovik::NpcRemoteAim>{}; };
        r.motion = [] { return std::optional<tovik::NpcRemoteMotion>{}; };
        r.teleport = [](const std::array<float, 4>&) {};
        r.owner_key = [] { return 0x20003u; };
        r.owner_present = [](std::uint32_t) { return true; };
        r.object_of_key = [](std::uint32_t) { return std::uint64_t{0}; };
        r.release_owner = [](std::uint32_t) {};
    }
    tovik::NpcAiController& controller(std::uint64_t figure) {
        return *rosters.figure(figure).controller;
    }
};

TEST(SpawnedNpcControl, TheLaterActorOfTheKeyGoesRemoteAndComesBack) {
    Spawns s;
    receive_spawned_npc_control(s.control, {kKey, 2, 0});
    EXPECT_EQ(s.controller(1).remote, 1) << "actor 6's figure";
    EXPECT_EQ(s.controller(0).remote, 0);
    EXPECT_EQ(s.asked, (std::vector<std::uint64_t>{6}));
    receive_spawned_npc_control(s.control, {kKey, 1, 0});
    EXPECT_EQ(s.controller(1).remote, 0);
    s.states.gone = {6};
    receive_spawned_npc_control(s.control, {kKey, 2, 1});
    EXPECT_EQ(s.controller(0).remote, 1) << "actor 6 deleted: actor 4";
    EXPECT_EQ(s.out.str(),
              "LAN: NPC +c 0x01000009 (actor 6) is the owner's (control 2): the remote NPC "
              "controller 0x004de2a0 "
              "steers it from frame 77\n"
              "LAN: NPC +c 0x01000009 (actor 6) is this console's again (control 1, 0x004d9380): a "
              "fresh AI from "
              "frame 77\n"
              "LAN: NPC +c 0x01000009 (actor 4, generator inactive here) has the remote NPC "
              "controller 0x004de2a0 "
              "(0021e380 -> 002d6030) at frame 77\n");
}

// An NPC built here from the owner's spawn while its generator is not
// active (this console's player left the generator's zone) has no network
// link when the generator's swap comes: it is given the generator's link
// of its key and then follows the owner. With no link to give, the swap is
// dropped with one line (said once while it repeats) and the NPC keeps its
// controller: the level plays on.
TEST(SpawnedNpcControl, AControllerWithoutItsLinkIsGivenTheGeneratorLinkOfItsKey) {
    Spawns s;
    s.controller(1).remote_link = {};
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(error_of([&] { receive_spawned_npc_control(s.control, {kKey, 2, 1}); }), "");
    EXPECT_EQ(s.controller(1).remote, 0);
    EXPECT_FALSE(s.controller(1).remote_link.complete());
    EXPECT_EQ(s.out.str(),
              "LAN: NPC +c 0x01000009 (actor 6) has no network link to follow its owner by: "
              "control message 0x00582730 (kind 2) dropped, its controller kept, at frame 77\n");

    s.out.str("");
    std::vector<std::uint32_t> linked;
    s.control.remote_link = [&](std::uint32_t key) {
        linked.push_back(key);
        tovik::NpcAiController scratch(s.system, s.nodes, -1, 5, s.rng);
        s.link(scratch);
        tovik::NpcRemoteLink link = scratch.remote_link;
        link.owner_key = [] { return 0x00030004u; };
        return link;
    };
    receive_spawned_npc_control(s.control, {kKey, 2, 1});
    EXPECT_EQ(linked, (std::vector<std::uint32_t>{kKey}));
    EXPECT_EQ(s.controller(1).remote, 1);
    ASSERT_TRUE(s.controller(1).remote_link.complete());
    EXPECT_EQ(s.controller(1).remote_link.owner_key(), 0x00030004u) << "the generator's link";
    EXPECT_EQ(s.out.str(),
              "LAN: NPC +c 0x01000009 (actor 6, generator inactive here) has the remote NPC "
              "controller 0x004de2a0 (0021e380 -> 002d6030) at frame 77\n");

    // A controller that has its link keeps it: the generator's is not asked.
    receive_spawned_npc_control(s.control, {kKey, 1, 0});
    receive_spawned_npc_control(s.control, {kKey, 2, 0});
    EXPECT_EQ(s.controller(1).remote, 1);
    EXPECT_EQ(linked.size(), 1u);
}

// A control for a key with no live spawned actor here (never spawned, or
// despawned here while the owner's notice was on its way) is dropped with
// its line and the level goes on; a kind the core never makes raises.
TEST(SpawnedNpcControl, AnUnknownKeyIsDroppedWithItsLineAndAnUnknownKindRaises) {
    Spawns s;
    EXPECT_EQ(error_of([&] { receive_spawned_npc_control(s.control, {0x01000010, 2, 0}); }), "");
    s.states.gone = {4, 6};
    EXPECT_EQ(error_of([&] { receive_spawned_npc_control(s.control, {kKey, 1, 1}); }), "");
    EXPECT_EQ(s.out.str(),
              "LAN: control message 0x00582730 (kind 2) for +c 0x01000010 dropped: no spawned "
              "actor of the key "
              "here at frame 77\n"
              "LAN: control message 0x00582730 (kind 1) for +c 0x01000009 dropped: no spawned "
              "actor of the key "
              "here at frame 77\n");
    s.states.gone.clear();
    s.out.str("");
    EXPECT_EQ(error_of([&] {
                  receive_spawned_npc_control(s.control, {kKey, 0, 0});
              }),
              "Control message 0x00582730 kind 0");
    EXPECT_EQ(s.controller(0).remote, 0);
    EXPECT_EQ(s.controller(1).remote, 0);
    EXPECT_EQ(s.out.str(), "");
}

// The receiver over a core whose generator spawn receive host swaps the
// spawned NPC (actor 6 here) to the remote controller while the level
// starts, before the play binds its receiver: the swaps wait in the core's
// queue and reach the receiver in their order when it binds; later ones
// reach it at once.
TEST(SpawnedNpcControl, SwapsBeforeTheReceiverBindsWaitForItAndLaterOnesReachItAtOnce) {
    Spawns s;
    tovik::lan::test::BuiltCore built;
    built.build_with(tovik::lan::lan_translated_routines());
    LanNetCore& core = *built.core;
    constexpr std::uint32_t kGenerator = 20;
    core.object_manager().register_generator(kGenerator, 0, 0, 0);
    core.object_manager().register_npc(kKey, kGenerator);
    const tovik::GeneratorSpawnReceiveHost host = core.level_network().generator_spawn_receive_host(
        [](std::uint32_t actor) { return actor == 6 ? kKey : 0u; });
    host.remote_controller(6);
    core.npc_transfer().swap_npc_controller({kKey, 1, 0});
    const std::vector<tovik::lan::NpcControl> queued{{kKey, 2, 1}, {kKey, 1, 0}};
    EXPECT_EQ(core.npc_transfer().pending_npc_controls, queued);
    EXPECT_EQ(s.out.str(), "");

    // Not while the load pump runs: the queue stays as it was.
    core.start_load_pump();
    EXPECT_EQ(error_of([&] { bind_spawned_npc_control(s.control, core); }),
              "The spawned NPCs' control receiver bound during the background load pump");
    core.stop_load_pump();
    EXPECT_EQ(core.npc_transfer().pending_npc_controls, queued);
    EXPECT_EQ(s.out.str(), "");

    bind_spawned_npc_control(s.control, core);
    EXPECT_TRUE(core.npc_transfer().pending_npc_controls.empty());
    EXPECT_EQ(s.out.str(),
              "LAN: NPC +c 0x01000009 (actor 6, generator inactive here) has the remote NPC "
              "controller 0x004de2a0 "
              "(0021e380 -> 002d6030) at frame 77\n"
              "LAN: NPC +c 0x01000009 (actor 6) is this console's again (control 1, 0x004d9380): a "
              "fresh AI from "
              "frame 77\n");
    EXPECT_EQ(s.controller(1).remote, 0);
    s.out.str("");
    core.npc_transfer().swap_npc_controller({kKey, 2, 0});
    EXPECT_TRUE(core.npc_transfer().pending_npc_controls.empty());
    EXPECT_EQ(s.controller(1).remote, 1);
    EXPECT_EQ(s.out.str(),
              "LAN: NPC +c 0x01000009 (actor 6) is the owner's (control 2): the remote NPC "
              "controller 0x004de2a0 "
              "steers it from frame 77\n");
    // The generator's prelogic swaps again the next frame: nothing changes.
    s.out.str("");
    host.remote_controller(6);
    EXPECT_TRUE(core.npc_transfer().pending_npc_controls.empty());
    EXPECT_EQ(s.controller(1).remote, 1);
    EXPECT_EQ(s.out.str(), "");
}

// A generator's prelogic repeats its swap each frame: the line says each
// state once. A repeated kind 2 leaves the remote controller as it runs; a
// repeated drop prints nothing more until another control came between.
TEST(SpawnedNpcControl, ARepeatedSwapOrDropPrintsOnlyTheChange) {
    Spawns s;
    for (int frame = 0; frame < 3; ++frame) receive_spawned_npc_control(s.control, {kKey, 2, 1});
    EXPECT_EQ(s.controller(1).remote, 1);
    for (int frame = 0; frame < 3; ++frame)
        receive_spawned_npc_control(s.control, {0x01000010, 2, 1});
    receive_spawned_npc_control(s.control, {0x01000010, 1, 1});
    receive_spawned_npc_control(s.control, {kKey, 1, 0});
    receive_spawned_npc_control(s.control, {0x01000010, 1, 1});
    EXPECT_EQ(s.controller(1).remote, 0);
    EXPECT_EQ(s.out.str(),
              "LAN: NPC +c 0x01000009 (actor 6, generator inactive here) has the remote NPC "
              "controller 0x004de2a0 "
              "(0021e380 -> 002d6030) at frame 77\n"
              "LAN: control message 0x00582730 (kind 2) for +c 0x01000010 dropped: no spawned "
              "actor of the key "
              "here at frame 77\n"
              "LAN: control message 0x00582730 (kind 1) for +c 0x01000010 dropped: no spawned "
              "actor of the key "
              "here at frame 77\n"
              "LAN: NPC +c 0x01000009 (actor 6) is this console's again (control 1, 0x004d9380): a "
              "fresh AI from "
              "frame 77\n"
              "LAN: control message 0x00582730 (kind 1) for +c 0x01000010 dropped: no spawned "
              "actor of the key "
              "here at frame 77\n");
}

// A queued swap the receiver refuses stops the binding there: the swaps
// after it stay queued, in their order, and the receiver is not bound.
TEST(SpawnedNpcControl, AQueuedSwapThatRaisesLeavesTheRestQueuedAndNothingBound) {
    Spawns s;
    tovik::lan::test::BuiltCore built;
    built.build(false);
    LanNetCore& core = *built.core;
    core.npc_transfer().swap_npc_controller({kKey, 0, 0});
    core.npc_transfer().swap_npc_controller({kKey, 2, 0});
    EXPECT_EQ(error_of([&] { bind_spawned_npc_control(s.control, core); }),
              "Control message 0x00582730 kind 0");
    EXPECT_EQ(core.npc_transfer().pending_npc_controls, (std::vector<tovik::lan::NpcControl>{{kKey, 2, 0}}));
    core.npc_transfer().swap_npc_controller({kKey, 1, 0});
    EXPECT_EQ(core.npc_transfer().pending_npc_controls.size(), 2u);
    EXPECT_EQ(s.controller(0).remote, 0);
    EXPECT_EQ(s.controller(1).remote, 0);
    EXPECT_EQ(s.out.str(), "");
}

}  // namespace spawned_npc_control_test
