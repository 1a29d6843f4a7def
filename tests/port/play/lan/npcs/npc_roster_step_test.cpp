// The LAN level's roster step: the six answers the core's NPC hand-over asks
// the play about an NPC by its key, installed in the core and reached
// through the console routines the translated code calls on the NPC's
// controller and block.

#include "npc_roster_step.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "actor_world_script_npcs.h"
#include "error_text.h"
#include "lan_net_library.h"
#include "npc_binding_fixture.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"

namespace npc_roster_step_test {

using tovik::play_lan_test::kGuardKey;
using tovik::play_lan_test::NpcBindingConsole;
using tovik::test::error_of;

tovik::NpcTransferSources no_objects() {
    tovik::NpcTransferSources sources;
    sources.object_by_id = [](std::int32_t) { return std::uint64_t{0}; };
    sources.actor_live = [](std::uint64_t) { return false; };
    return sources;
}

struct RosterConsole {
    tovik::lan::test::BuiltCore built;
    std::unique_ptr<NpcBindingConsole> play;
    explicit RosterConsole(bool host) {
        built.library.local_index = host ? 0 : 1;
        built.build_with(tovik::lan::lan_translated_routines(), host);
        play = std::make_unique<NpcBindingConsole>(host, &built);
        tovik::play::netbind::install_roster_callbacks(*play->binding, no_objects());
    }
    NpcBindingConsole& operator*() { return *play; }
    std::uint32_t block() { return play->core().npc_control().npc_block_of_key(kGuardKey); }
    std::uint32_t controller() { return block() + 0x3800; }
    std::uint32_t call(std::uint32_t address, std::initializer_list<std::uint32_t> args) {
        const std::vector<std::uint32_t> words(args);
        return play->core().call(play->core().memory, address, words);
    }
};

TEST(NpcRosterStep, TheCoresControllerAndBlockRoutinesReachTheGuard) {
    RosterConsole console(true);
    NpcBindingConsole& host = *console;
    tovik::LevelLoadMemory& m = host.core().memory;

    // The enabled byte of the block and the actor follow each other.
    host.world.activate(host.guard);
    console.call(0x0015BF90, {console.block()});
    EXPECT_FALSE(host.world.actor(host.guard).enabled());
    EXPECT_EQ(m.read(console.block() + 0x2C, 1), 0u);
    console.call(0x0015BF80, {console.block()});
    EXPECT_TRUE(host.world.actor(host.guard).enabled());
    EXPECT_EQ(m.read(console.block() + 0x2C, 1), 1u);

    // The network latch: the controller's byte and the play's.
    console.call(0x0015B810, {console.controller(), 1});
    EXPECT_EQ(host.controller().network_latch, 1);
    EXPECT_EQ(m.read(console.controller() + 0x5D, 1), 1u);
    console.call(0x0015B810, {console.controller(), 0x100});
    EXPECT_EQ(host.controller().network_latch, 0);

    // The flags byte a deactivation copies: bit 7, radius activation armed.
    for (const std::uint8_t flags : {std::uint8_t{0x34}, std::uint8_t{0xB4}}) {
        host.controller().component.ai_flags = flags;
        EXPECT_EQ(host.core().npc_control().npc_controller_flags(kGuardKey), flags);
    }
    // The actor's enabled, present and retired bytes.
    EXPECT_EQ(host.core().npc_control().npc_actor_root_bytes(kGuardKey), host.world.actor(host.guard).root());

    // The hand-over: the actor goes, the core learns its life state and
    // hit points.
    tovik::SoloActorSimulation& guard = host.world.actor(host.guard);
    guard.health().hit_points = 42.5f;
    host.take_out();
    const auto [state, hit_points] = host.core().npc_control().npc_60(kGuardKey);
    EXPECT_FALSE(guard.enabled());
    EXPECT_EQ(state, guard.life_state());
    EXPECT_EQ(hit_points, 42.5f);
    EXPECT_EQ(host.take_out(),
              "LAN (134lt13): 0042d360: NPC +c 0x00010007 (actor 1) handed over: +98(1), +60(0)\n");
}

TEST(NpcRosterStep, TheClosestPlayerIsTheScriptNpcHostsSlot) {
    RosterConsole console(true);
    NpcBindingConsole& host = *console;
    EXPECT_EQ(error_of([&] { host.core().npc_control().npc_closest_player(kGuardKey); }),
              "0014afd0: the closest player needs the script NPC host (003ce850)");
    tovik::ActorWorldScriptNpcs npcs(host.world, host.ai, host.player);
    host.binding->script_npcs = &npcs;
    // Slot 2 is the player, nearer than none: the controller's +f0 answers
    // the client the translated activation uses.
    npcs.network_players = [&] {
        return tovik::ActorWorldScriptNpcs::PlayerSlots{std::nullopt, std::nullopt, host.player,
                                                        std::nullopt};
    };
    EXPECT_EQ(host.core().npc_control().npc_closest_player(kGuardKey), 2);
}

// Each answer names the console routine it serves when the key has no actor
// here or its actor has no AI controller of the play.
TEST(NpcRosterStep, AKeyWithoutTheGuardIsRefusedNamingTheRoutine) {
    RosterConsole console(true);
    NpcBindingConsole& host = *console;
    tovik::lan::LanNetCore& core = host.core();
    const std::uint32_t stranger = 0x00050009;
    const struct {
        const char* routine;
        std::function<void(std::uint32_t)> ask;
    } cases[] = {
        {"0014afd0", [&](std::uint32_t k) { core.npc_control().npc_closest_player(k); }},
        {"001573d0", [&](std::uint32_t k) { core.npc_control().npc_controller_flags(k); }},
        {"0015b810", [&](std::uint32_t k) { core.npc_control().npc_5d(k, true); }},
        {"0015bf80", [&](std::uint32_t k) { core.npc_control().npc_gobj_enabled(k, true); }},
        {"0015bf90", [&](std::uint32_t k) { core.npc_control().npc_gobj_enabled(k, false); }},
        {"00157510", [&](std::uint32_t k) { core.npc_control().npc_actor_root_bytes(k); }},
        {"001b5190", [&](std::uint32_t k) { core.npc_control().npc_60(k); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { c.ask(stranger); }),
                  std::string(c.routine) + ": an NPC key with no actor here");
    host.rosters.figure(host.figure).controller.reset();
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { c.ask(kGuardKey); }),
                  std::string(c.routine) + ": an NPC key without the play's AI controller");
    EXPECT_EQ(host.take_out(), "");
}

TEST(NpcRosterStep, ClearingEmptiesTheSixAndNoCoreInstallsNothing) {
    RosterConsole console(false);
    NpcBindingConsole& joiner = *console;
    tovik::lan::LanNetCore& core = joiner.core();
    ASSERT_TRUE(core.npc_control().npc_60 && core.npc_control().npc_5d && core.npc_transfer().copy_fill_hook);
    tovik::play::netbind::clear_roster_callbacks(core);
    EXPECT_FALSE(core.npc_control().npc_closest_player || core.npc_control().npc_controller_flags || core.npc_control().npc_5d ||
                 core.npc_control().npc_gobj_enabled || core.npc_control().npc_actor_root_bytes || core.npc_control().npc_60);
    EXPECT_EQ(error_of([&] { console.call(0x001B5190, {console.block()}); }),
              "unhosted(0x001b5190): the NPC's +60 without the play's host");
    tovik::play::netbind::NpcNetworkBinding offline{
        joiner.rosters, *joiner.keys, nullptr, joiner.world, joiner.out, {}, {}, nullptr, {}};
    tovik::play::netbind::install_roster_callbacks(offline, no_objects());
    EXPECT_FALSE(core.npc_control().npc_60);
}

// The authored guard's controller runs the core's step of its NPC before
// each AI step; a figure the filter does not take (a remote human's record)
// and a controller that has a hook of its own are left alone.
TEST(NpcRosterStep, TheAuthoredGuardGetsTheCoresTransferStep) {
    RosterConsole console(true);
    NpcBindingConsole& host = *console;
    tovik::play::netbind::give_authored_transfer_steps(*host.binding);
    ASSERT_TRUE(host.controller().pre_step_hook);

    RosterConsole other(true);
    NpcBindingConsole& kept = *other;
    int own = 0;
    kept.controller().pre_step_hook = [&](float) { ++own; };
    tovik::play::netbind::give_authored_transfer_steps(*kept.binding);
    kept.controller().pre_step_hook(0.5f);
    EXPECT_EQ(own, 1);

    RosterConsole human(true);
    NpcBindingConsole& proxy = *human;
    proxy.binding->filter.remote_human_records.push_back({1, 0});
    tovik::play::netbind::give_authored_transfer_steps(*proxy.binding);
    EXPECT_FALSE(proxy.controller().pre_step_hook);
}

}  // namespace npc_roster_step_test
