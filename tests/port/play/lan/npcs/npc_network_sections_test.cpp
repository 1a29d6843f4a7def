// The frame's NPC network sections and human mirrors over the NPC binding's
// console: which NPCs the walk reaches, and the record point flag lines.

#include "npc_network_sections.h"

#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>
#include <string>

#include "actor_animation_receivers.h"
#include "error_text.h"
#include "npc_binding_fixture.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

namespace npc_network_sections_test {

using tovik::play_lan_test::kGuardKey;
using tovik::play_lan_test::NpcBindingConsole;
using tovik::test::error_of;
namespace netbind = tovik::play::netbind;

TEST(NpcNetworkSections, TheWalkReachesRegisteredLiveNpcsOnly) {
    NpcBindingConsole host(true);
    netbind::NpcNetworkSections sections{*host.binding, {}, {}, {}};
    tovik::lan::LanNetCore& core = host.core();
    // The guard is mapped on the host and registered in the core: its
    // section writes the actor's state into its block.
    tovik::SoloActorSimulation& guard = host.world.actor(host.guard);
    guard.set_health(64.0f);
    guard.set_net_byte_31b5(1);
    netbind::run_npc_network_sections(sections, 7);
    const std::uint32_t block = core.npc_control().npc_block_of_key(kGuardKey);
    EXPECT_EQ(std::bit_cast<float>(core.memory.read(block + 0x40, 4)), 64.0f);
    EXPECT_EQ(core.memory.read(block + 0x31B5, 1), 1u);
    const std::string first = host.take_out();
    EXPECT_NE(first.find("LAN (132ln5h14b): 001b1710: NPC +c 0x00010007 (actor 1) network section at frame 7: "),
              std::string::npos)
        << first;
    // The owner line is printed once while the owner flag stays.
    netbind::run_npc_network_sections(sections, 8);
    EXPECT_EQ(host.take_out().find("network section at frame 8"), std::string::npos);
    // An unregistered key and a deleted actor are skipped.
    netbind::run_npc_network_section(sections, host.guard, host.figure, 0x00010009u, 7);
    host.world.remove(host.guard);
    host.world.delete_actor(host.guard);
    netbind::run_npc_network_sections(sections, 9);
    // A figure index outside the figures.
    NpcBindingConsole other(true);
    netbind::NpcNetworkSections other_sections{*other.binding, {}, {}, {}};
    EXPECT_THROW(netbind::run_npc_network_section(other_sections, other.guard, 5, kGuardKey, 1), std::out_of_range);
    EXPECT_EQ(host.take_out(), "");
}

// A joiner's authored guard is outside the walk until the activate notice
// of a hand-over makes this console its owner; from then on its section
// writes the actor's state into the guard's block, which the other consoles
// follow.
TEST(NpcNetworkSections, AJoinerHandedTheGuardPublishesItsSection) {
    NpcBindingConsole joiner(false);
    netbind::NpcNetworkSections sections{*joiner.binding, {}, {}, {}};
    tovik::lan::LanNetCore& core = joiner.core();
    const std::uint32_t block = core.npc_control().npc_block_of_key(kGuardKey);
    tovik::SoloActorSimulation& guard = joiner.world.actor(joiner.guard);
    guard.set_health(37.0f);
    netbind::run_npc_network_sections(sections, 3);
    EXPECT_NE(std::bit_cast<float>(core.memory.read(block + 0x40, 4)), 37.0f);
    EXPECT_EQ(joiner.take_out(), "");

    core.npc_transfer().activate_zero_hook(kGuardKey);
    EXPECT_EQ(joiner.rosters.figure_of_actor().size(), 1u);
    EXPECT_EQ(joiner.rosters.figure_of_actor().at(joiner.guard), joiner.figure);
    joiner.take_out();
    netbind::run_npc_network_sections(sections, 4);
    EXPECT_EQ(std::bit_cast<float>(core.memory.read(block + 0x40, 4)), 37.0f);
    const std::string text = joiner.take_out();
    EXPECT_NE(text.find("LAN (132ln5h14b): 001b1710: NPC +c 0x00010007 (actor 1) network section at frame 4: "),
              std::string::npos)
        << text;
}

// Another console's NPC follows what its block says after the section: the
// status word's network bits, the locomotion bytes, +31b5 and +33a5 come
// from the block (here an empty cNetHuman, which clears them all); the
// owner's actor is AI-controlled, the other console's is not; the reported
// item is held when the NPC carries it, and its line is printed on change.
TEST(NpcNetworkSections, AnotherConsolesNpcFollowsItsBlock) {
    NpcBindingConsole host(true);
    netbind::NpcNetworkSections sections{*host.binding, {}, {}, {}};
    tovik::lan::LanNetCore& core = host.core();
    const std::uint32_t block = core.npc_control().npc_block_of_key(kGuardKey);
    tovik::SoloActorSimulation& guard = host.world.actor(host.guard);
    // No cNetHuman yet: the actor keeps its own state.
    guard.set_controlled(1);
    guard.status_record().motion_flags = 0xC0000107u;
    guard.locomotion() = {1, 1};
    netbind::run_npc_network_sections(sections, 1);
    EXPECT_EQ(host.take_out(),
              "LAN (132ln5h14b): 001b1710: NPC +c 0x00010007 (actor 1) network section at frame 1: another "
              "console's (+14 clear): the actor follows its cNetHuman (no cNetHuman yet)\n");
    EXPECT_EQ(guard.controlled(), 0);
    EXPECT_EQ(guard.status_record().motion_flags, 0xC0000107u);
    EXPECT_EQ(guard.locomotion().byte_24, 1);

    const std::uint32_t human = core.c_library().heap_allocate(0x100);
    core.memory.write(block + 0x3584, 4, human);
    guard.set_net_byte_31b5(1);
    guard.set_net_byte_33a5(1);
    guard.set_controlled(1);
    netbind::run_npc_network_sections(sections, 2);
    ASSERT_EQ(core.memory.read(block + 0x14, 1), 0u);
    ASSERT_NE(core.memory.read(block + 0x3584, 4), 0u);
    EXPECT_EQ(guard.controlled(), 0);
    EXPECT_EQ(guard.status_record().motion_flags, 0x00000104u);
    EXPECT_EQ(guard.locomotion().byte_24, 0);
    EXPECT_EQ(guard.locomotion().byte_25, 0);
    EXPECT_EQ(guard.net_byte_31b5(), 0);
    EXPECT_EQ(guard.health().knocked_out, 0);
    // The guard's inventory is empty: the owner's item 0 is not held.
    EXPECT_EQ(host.take_out(),
              "LAN (132ln5h14b): 001b1710: NPC +c 0x00010007 (actor 1) item 0 (001b2d20 -> 001439b0) at frame 2: "
              "not in its slot, nothing changes\n");
    netbind::run_npc_network_sections(sections, 3);
    EXPECT_EQ(host.take_out(), "");
    // The owner's actor is steered by its AI again.
    core.memory.write(block + 0x14, 1, 1);
    netbind::run_npc_network_sections(sections, 4);
    EXPECT_EQ(guard.controlled(), 1);
    EXPECT_NE(host.take_out().find("network section at frame 4: the owner's (+14 set)"), std::string::npos);
}

TEST(NpcNetworkSections, RecordPointFlagLinesOnChange) {
    NpcBindingConsole host(true);
    tovik::lan::LanNetCore& core = host.core();
    netbind::NpcNetworkSections sections{*host.binding, {}, {}, {}};
    // A remote human whose record reads 0: nothing the first time.
    tovik::lan::RemoteHuman human;
    human.key = 0x02000001;
    human.block = 0x01D60000;
    core.humans().remote_humans.push_back(human);
    core.memory.write(human.block + 0x3584, 4, 0x01E20000);
    netbind::LanRemote slot;
    slot.client = 1;
    slot.key = human.key;
    host.rosters.lan_remotes.push_back(slot);
    netbind::log_record_point_flags(sections, 1);  // the local record is missing: -1
    netbind::log_record_point_flags(sections, 2);
    core.memory.write(0x01D43B40, 4, 0x01E10000);
    core.memory.write(0x01E10000, 1, 1);
    core.memory.write(0x01E20000, 1, 2);
    netbind::log_record_point_flags(sections, 3);
    netbind::log_record_point_flags(sections, 4);
    EXPECT_EQ(host.take_out(),
              "LAN record point flag (local key 0x01000001) = -1 at frame 1\n"
              "LAN record point flag (local key 0x01000001) = 1 at frame 3\n"
              "LAN record point flag (remote key 0x02000001) = 2 at frame 3\n");
}

// The mirrors write the actors' health and network status bytes into the
// humans' blocks each frame: the local player's status byte, and each live
// remote slot's health, +33a5 and status byte under its current token only.
// Without a combat session the replicas' locks are refreshed (the actors
// keep no lock record, so nothing is locked).
TEST(NpcNetworkSections, TheMirrorsWriteTheActorsHealthIntoTheHumansBlocksUnderTheirToken) {
    NpcBindingConsole host(true);
    tovik::lan::LanNetCore& core = host.core();
    netbind::NpcNetworkSections sections{*host.binding, {}, {}, {}};
    // A remote human's block, live, with its replica locked by the last
    // frame; its key registered under the token the play materialised.
    const std::uint32_t block = core.c_library().heap_allocate(13728);
    tovik::lan::RemoteHuman human;
    human.key = 0x02000001;
    human.block = block;
    core.humans().remote_humans.push_back(human);
    core.memory.write(block + 0x04, 4, 0xBEBAAFDEu);
    const std::uint64_t token = core.object_manager().bind_incarnation(human.key);
    netbind::LanRemote slot;
    slot.client = 1;
    slot.key = human.key;
    slot.figure = &host.rosters.figure(host.figure);
    host.rosters.lan_remotes.push_back(slot);
    host.rosters.human_token_of_key[human.key] = token;
    host.world.actor(host.guard).set_health(42.0f);
    host.world.actor(host.guard).health().knocked_out = 1;
    netbind::mirror_human_health(sections);
    EXPECT_EQ(std::bit_cast<float>(core.memory.read(block + 0x40, 4)), 42.0f);
    EXPECT_EQ(core.memory.read(block + 0x33A5, 1), 1u);
    // A token other than the registered one writes nothing.
    host.rosters.human_token_of_key[human.key] = token + 100;
    host.world.actor(host.guard).set_health(10.0f);
    netbind::mirror_human_health(sections);
    EXPECT_EQ(std::bit_cast<float>(core.memory.read(block + 0x40, 4)), 42.0f);
    // Nothing without a core.
    host.binding->core = nullptr;
    netbind::mirror_human_health(sections);
    netbind::mirror_human_inventories(sections);
    netbind::log_record_point_flags(sections, 1);
    EXPECT_EQ(host.take_out(), "");
}

// The NPC diagnostics: the guard's remote death cleanup count the first
// time and whenever it changes, and once that the guard, run here, targets
// a remote client's agent; a retired slot or a remote-run guard is not
// reported, and a proxy figure is skipped.
TEST(NpcNetworkSections, TheNpcDiagnosticsPrintEachChangeAndTheTargetingOnce) {
    NpcBindingConsole host(true);
    // Client 2's agent stands in as actor 0, without a controller.
    netbind::NpcFigure agent;
    agent.name = "agent";
    agent.actor = host.player;
    const std::uint64_t agent_figure = host.rosters.add_figure(std::move(agent));
    netbind::LanRemote slot;
    slot.client = 2;
    slot.figure = &host.rosters.figure(agent_figure);
    host.rosters.lan_remotes.push_back(slot);
    tovik::NpcAiController& guard = host.controller();
    guard.perception.target = host.world.actor(host.player).handle();

    netbind::NpcNetworkDiagnostics log;
    netbind::log_npc_network_diagnostics(log, *host.binding, 1);
    netbind::log_npc_network_diagnostics(log, *host.binding, 2);
    guard.death_count = 2;
    netbind::log_npc_network_diagnostics(log, *host.binding, 3);
    EXPECT_EQ(host.take_out(),
              "LAN (A8): 002d4640 remote death cleanup on actor 1 (count 0) at frame 1\n"
              "LAN (133lt2): NPC actor 1 (owned here) targets client 2's agent (actor 0, 0016e1a0 player slots) at "
              "frame 1\n"
              "LAN (A8): 002d4640 remote death cleanup on actor 1 (count 2) at frame 3\n");

    struct Case {
        const char* what;
        bool retired;
        std::uint8_t remote;
        std::uint64_t target;
    };
    const Case cases[] = {
        {"a retired slot", true, 0, guard.perception.target},
        {"a guard run by another console", false, 1, guard.perception.target},
        {"no target", false, 0, 0},
    };
    for (const Case& c : cases) {
        host.rosters.lan_remotes[0].retired = c.retired;
        guard.remote = c.remote;
        guard.perception.target = c.target;
        netbind::NpcNetworkDiagnostics fresh;
        netbind::log_npc_network_diagnostics(fresh, *host.binding, 4);
        EXPECT_EQ(host.take_out(), "LAN (A8): 002d4640 remote death cleanup on actor 1 (count 2) at frame 4\n")
            << c.what;
    }

    // The guard as a remote human's proxy, and deleted: nothing.
    host.rosters.lan_remotes[0].figure = &host.rosters.figure(host.figure);
    netbind::NpcNetworkDiagnostics proxy;
    netbind::log_npc_network_diagnostics(proxy, *host.binding, 5);
    host.rosters.lan_remotes[0].figure = &host.rosters.figure(agent_figure);
    host.world.remove(host.guard);
    host.world.delete_actor(host.guard);
    netbind::log_npc_network_diagnostics(proxy, *host.binding, 6);
    EXPECT_EQ(host.take_out(), "");
}

}  // namespace npc_network_sections_test
