// An NPC's network activation on one core: NetActivate and the NetMap
// registration with their refusals, NetDeactivate, the per-NPC services of
// the network NPC link, the activation for peers, and a peer's terrain
// activation message checked before it touches anything.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_net_received.h"

#include "error_text.h"
#include "peer_message_rejected.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lan_npc_network_test {

namespace lan = tovik::lan;
using lan::LanNetCore;
using tovik::test::error_of;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kKey = 0x0A000001;
constexpr std::uint32_t kOther = 0x0A000009;
constexpr std::uint32_t kAiClass = 0x004D9380;
constexpr std::uint32_t kRemoteClass = 0x004DE2A0;

// The messages the console's pack-and-send was given: key, class, the words
// +0x24 and +0x28 and the client.
std::vector<Words> sent_messages;
std::uint32_t record_send(tovik::LevelLoadMemory& m, tovik::LevelLoadHost&,
                          std::span<const std::uint32_t> w) {
    sent_messages.push_back({w[0], m.read(w[1], 4), m.read(w[1] + 0x24, 4), m.read(w[1] + 0x28, 1), w[3]});
    return 0u;
}

// The NetMap entries bound: key, owner, block.
std::vector<Words> netmap_binds;
std::uint32_t record_netmap_bind(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                                 std::span<const std::uint32_t> w) {
    netmap_binds.push_back({w[0], w[1], w[2]});
    return 0u;
}

class NpcNetwork : public ::testing::Test, protected lan::test::NpcCore {
protected:
    void SetUp() override { build_npc(kKey); }
};

// A named NPC that arrives dead: its figure is told as the owner's would
// be, two character actions (58, then 63) and the death action with the
// state byte, each in the ordered journal too, at the NPC's block.
TEST_F(NpcNetwork, ADeadNamedNpcQueuesItsActionsAndItsDeathInTheJournal) {
    const std::size_t journal = core->journal().remote_records.size();
    core->session().queue_npc_dead_state(kKey, 7);
    ASSERT_EQ(core->typed_receives().received_char_actions.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(core->typed_receives().received_char_actions[i].target_key, kKey);
        EXPECT_EQ(core->typed_receives().received_char_actions[i].action, i == 0 ? 58u : 63u);
        EXPECT_EQ(core->typed_receives().received_char_actions[i].target.receiver, block);
    }
    ASSERT_EQ(core->system_messages().death_actions.size(), 1u);
    EXPECT_EQ(core->system_messages().death_actions[0].key, kKey);
    EXPECT_EQ(core->system_messages().death_actions[0].value, 7u);
    EXPECT_FALSE(core->system_messages().death_actions[0].local);
    ASSERT_EQ(core->journal().remote_records.size(), journal + 3);
    EXPECT_EQ(core->journal().remote_records[journal].kind, 14u);
    EXPECT_EQ(core->journal().remote_records[journal + 1].char_action.action, 63u);
    EXPECT_EQ(core->journal().remote_records[journal + 2].kind, 15u);
    EXPECT_EQ(core->journal().remote_records[journal + 2].death_action.value, 7u);
    EXPECT_LT(core->journal().remote_records[journal].order, core->journal().remote_records[journal + 2].order);
    // A key with no NPC block here names nothing to queue for.
    EXPECT_THROW(core->session().queue_npc_dead_state(kOther, 7), std::runtime_error);
}

TEST_F(NpcNetwork, TheNetMapRegistrationAndItsRefusals) {
    // A key the NetMap does not know goes in with this console (slot 2 of
    // the library's session) as its owner.
    netmap_binds.clear();
    core->bind_routine("tovik::lan::netmap_bind", record_netmap_bind);
    EXPECT_EQ(core->level_network().register_npc_net_object(kKey), 2);
    EXPECT_EQ(netmap_binds, (std::vector<Words>{{kKey, 2, block}}));
    EXPECT_EQ(rd(block + 0x3268, 1), 1u);
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);

    struct Case {
        const char* name;
        std::function<void()> run;
        const char* text;
    };
    const std::uint32_t stranger = 0x00690000;
    wr(stranger + 0x0C, kKey);
    const Case cases[] = {
        {"NetActivate of a block the core did not register", [&] { call(0x001B4F40, {stranger}); },
         "unhosted(0x001b4f40): the virtual +0x20 of an object that is not an NPC block"},
        {"NetActivate without the play's actor", [&] { call(0x001B4F40, {block}); },
         "unhosted(0x001b4f40): an NPC's NetActivate without the play's actor"},
        {"NetDeactivate of a block the core did not register", [&] { call(0x001B4970, {stranger}); },
         "unhosted(0x001b4970): the virtual +0x24 of an object that is not an NPC block"},
        {"registration of an unregistered key", [&] { core->level_network().register_npc_net_object(kOther); },
         "unhosted(0x0040c540): an NPC the port did not register (0x0a000009)"},
        {"the activation tail of an unregistered key", [&] { core->level_network().net_activate_tail(kOther); },
         "unhosted(0x0040c540): an NPC the port did not register (0x0a000009)"},
        {"SetInactive of an unregistered key", [&] { core->level_network().set_npc_inactive(kOther); },
         "unhosted(0x0040c540): an NPC the port did not register (0x0a000009)"},
    };
    for (const Case& c : cases) {
        const std::size_t lines = core->log_lines.size();
        EXPECT_EQ(error_of(c.run), c.text) << c.name;
        EXPECT_EQ(core->log_lines.size(), lines) << c.name;
        EXPECT_EQ(core->stack_pointer, 0x01F00000u) << c.name;
    }
    // The missing hook is found before the remote controller is built.
    EXPECT_EQ(rd(block + 0x3800), kAiClass);
    EXPECT_EQ(core->level_network().net_activations, 0u);
}

TEST_F(NpcNetwork, NetActivateBuildsTheRemoteControllerUnlessItIsThere) {
    std::vector<std::pair<std::uint32_t, bool>> hooked;
    core->level_network().net_activate_hook = [&](std::uint32_t key, bool built) { hooked.push_back({key, built}); };
    call(0x001B4F40, {block});
    EXPECT_EQ(rd(block + 0x3800), kRemoteClass);
    EXPECT_EQ(rd(block + 0x2D, 1), 1u);
    EXPECT_EQ(core->level_network().net_activations, 1u);
    EXPECT_EQ(core->log_lines.back(), "001b4f40: NPC +c 0x0a000001 NetActivate (cNetNPC built, owner 2)");
    // The remote controller answers kind 2: no second build.
    wr(block + 0x2D, 0, 1);
    call(0x001B4F40, {block});
    EXPECT_EQ(core->log_lines.back(), "001b4f40: NPC +c 0x0a000001 NetActivate (owner 2)");
    EXPECT_EQ(hooked, (std::vector<std::pair<std::uint32_t, bool>>{{kKey, true}, {kKey, false}}));
    // A live, network-active root: nothing at all.
    wr(block + 0x2C, 1, 1);
    call(0x001B4F40, {block});
    EXPECT_EQ(hooked.size(), 2u);
    EXPECT_EQ(core->level_network().net_activations, 2u);

    // NetDeactivate twice records the key twice.
    call(0x001B4970, {block});
    call(0x001B4970, {block});
    EXPECT_EQ(core->level_network().net_deactivations, 2u);
    EXPECT_EQ(core->log_lines.back(), "00429190 -> 001b4970: NPC +c 0x0a000001 NetDeactivate");
    EXPECT_EQ(core->level_network().take_net_deactivated_keys(), (std::vector<std::uint32_t>{kKey, kKey}));
    EXPECT_TRUE(core->level_network().net_deactivated_keys.empty());
    EXPECT_EQ(during_load_pump([&] { core->level_network().take_net_deactivated_keys(); }),
              "LAN NetDeactivate keys taken during the background load pump");
}

TEST_F(NpcNetwork, TheRemoteNpcServicesReadTheOwnersRecord) {
    // Without a cNetHuman the record services have nothing.
    EXPECT_FALSE(core->level_network().npc_network_words(kKey));
    EXPECT_FALSE(core->level_network().npc_remote_aim(kKey));
    EXPECT_EQ(error_of([&] { core->level_network().teleport_npc_net_position(kKey, {1, 2, 3, 1}); }),
              "unhosted(0x002d5160): the node teleport's write of +0x44 without the NPC's cNetHuman");
    EXPECT_EQ(error_of([&] { core->level_network().remote_npc_fire_gate(kKey); }),
              "unhosted(0x002c4f20): the remote NPC fire gate without +1e4");
    const std::uint32_t human = 0x00680000;
    wr(block + 0x3584, human);
    wr(human + 0x1C, 3, 2);   // limit 3
    wr(human + 0x1E, 7, 2);   // a stale count the first query ignores
    for (std::uint32_t i = 0; i < 5; ++i) wr(human + 0x3C + 4 * i, 0x100 + i);
    wr(human + 0x20, 1, 1);
    wr(human + 0x08, 0xFFFFFFFFu);
    wr(human + 0x0C, 9, 1);
    wr(human + 0x18, 77);
    EXPECT_TRUE(core->level_network().build_remote_npc_controller(kKey));
    EXPECT_FALSE(core->level_network().build_remote_npc_controller(kKey));  // already remote
    EXPECT_EQ(rd(block + 0x39E4), human + 0x1C);
    const auto words = core->level_network().npc_network_words(kKey);
    ASSERT_TRUE(words);
    EXPECT_EQ((*words)[0], 0x100u);
    EXPECT_EQ((*words)[4], 0x104u);
    const auto aim = core->level_network().npc_remote_aim(kKey);
    ASSERT_TRUE(aim);
    EXPECT_EQ(*aim, (lan::RemoteAimSnapshot{true, false, false, -1, 9, 0, 0, 77}));
    std::vector<bool> shots;
    for (int i = 0; i < 4; ++i) shots.push_back(core->level_network().remote_npc_fire_gate(kKey));
    EXPECT_EQ(shots, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(rd(human + 0x1E, 2), 3u);
    core->level_network().teleport_npc_net_position(kKey, {1.5f, 2.5f, 3.5f, 1.0f});
    EXPECT_EQ(std::bit_cast<float>(rd(human + 0x48)), 2.5f);
    // The remote controller cleared the owner byte: the owner's floats are
    // not this console's to write.
    core->level_network().set_npc_net_float_40(kKey, 4.0f);
    EXPECT_EQ(rd(human + 0x40), 0x101u);
    wr(block + 0x14, 1, 1);
    core->level_network().set_npc_net_float_3c(kKey, 4.0f);
    EXPECT_EQ(std::bit_cast<float>(rd(human + 0x3C)), 4.0f);
    EXPECT_TRUE(core->level_network().key_object_is_tagged_block(kKey));
    EXPECT_FALSE(core->level_network().key_object_is_tagged_block(kOther));
    EXPECT_EQ(core->level_network().npc_enabled_mask(kOther), 0u);
    EXPECT_EQ(error_of([&] { core->level_network().npc_controller_word_150(kOther); }),
              "unhosted(0x0040c540): an NPC the port did not register (0x0a000009)");
}

TEST_F(NpcNetwork, ThePeerLoopSendsToEveryOtherClientInTheGame) {
    wr(0x0055C780 + 0, 2, 1);
    wr(0x0055C780 + 2, 2, 1);  // this console's slot
    wr(0x0055C780 + 3, 1, 1);  // not in the game
    std::vector<Words>& sent = sent_messages;
    sent.clear();
    core->bind_routine("tovik::lan::send_message", record_send);
    core->level_network().activate_npc_for_peers(kKey, true);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(core->log_lines.empty());
    core->level_network().activate_npc_for_peers(kKey, false);
    EXPECT_EQ(sent, (std::vector<Words>{{kKey, 0x004E0F00, 2, 0, 0}}));
    EXPECT_EQ(core->level_network().peer_activation_sends, 1u);
    EXPECT_EQ(core->log_lines.back(), "00157df0: NPC +c 0x0a000001: cNetTerrainActivation(0) to peers 0");
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    EXPECT_EQ(during_load_pump([&] { core->level_network().activate_npc_for_peers(kOther, true); }),
              "LAN 00157df0 peer loop during the background load pump");
    // The guards come before the key.
    const struct {
        std::function<void()> run;
        const char* text;
    } guarded[] = {
        {[&] { core->level_network().activate_npc(kOther, 0); }, "LAN 00157800 during the background load pump"},
        {[&] { core->level_network().enable_npc_for_client(kOther, 1); },
         "LAN 00157940 during the background load pump"},
        {[&] { core->level_network().deactivate_local_npc(kOther, 1); },
         "LAN 001577b0 during the background load pump"},
        {[&] { core->level_network().release_remote_npc(kOther, true); },
         "LAN NPC release during the background load pump"},
    };
    for (const auto& g : guarded) EXPECT_EQ(during_load_pump(g.run), g.text);
}

TEST_F(NpcNetwork, ReleasingARemoteNpcChecksItsKeyWordOnlyWhenItLeavesTheMap) {
    core->level_network().release_remote_npc(kKey, false);
    EXPECT_EQ(core->log_lines.back(), "002d4460: NPC +c 0x0a000001 released without +150 (00434440)");
    core->level_network().release_remote_npc(kKey, true);
    EXPECT_EQ(core->log_lines.back(),
              "002d4460: NPC +c 0x0a000001 released without +150 (00434440, 0042d910 miss)");
    EXPECT_EQ(core->level_network().npc_releases, 2u);
    wr(block + 0x0C, kOther);
    EXPECT_EQ(error_of([&] { core->level_network().release_remote_npc(kKey, true); }),
              "unhosted(0x0042d910): an NPC block whose +c is not its key");
    core->level_network().release_remote_npc(kKey, false);
    EXPECT_EQ(core->level_network().npc_releases, 3u);
}

// A peer's cNetTerrainActivation: nothing before the network is ready, a
// key of no object is no error; mode 1 leaves the NetObjectMgr map, mode 0
// is the terrain activation.
TEST_F(NpcNetwork, APeersTerrainActivationIsCheckedBeforeItActs) {
    const std::uint32_t message = 0x00690000;
    wr(message + 4, kKey);
    wr(message + 10, 1, 2);
    EXPECT_EQ(call(0x00431D60, {0, 0, 1, message}), 12u);
    EXPECT_TRUE(core->log_lines.empty());
    wr(0x005721D0, 1, 1);
    EXPECT_EQ(call(0x00431D60, {0, 0, 1, message}), 12u);
    EXPECT_EQ(core->log_lines.back(), "00431d60: cNetTerrainActivation(1) for +c 0x0a000001: 0042d910 miss");
    wr(message + 4, kOther);
    const std::size_t lines = core->log_lines.size();
    EXPECT_EQ(call(0x00431D60, {0, 0, 1, message}), 12u);
    EXPECT_EQ(core->log_lines.size(), lines);
    // Mode 0 puts the remote controller in place through the NPC's handler;
    // the swap of a generator's NPC waits for the play's handler.
    constexpr std::uint32_t kSpawned = 0x0A000002;
    core->object_manager().register_npc(kSpawned, 3);
    const std::uint32_t spawned = core->object_manager().npc_blocks.at(kSpawned);
    wr(message + 4, kSpawned);
    wr(message + 10, 0, 2);
    EXPECT_EQ(call(0x00431D60, {0, 0, 1, message}), 12u);
    EXPECT_EQ(core->log_lines.back(), "0042d790: NPC +c 0x0a000002 is generator-spawned (+7c answers): nothing");
    core->object_manager().spawn_generators[kSpawned] = 0;
    core->npc_transfer().authored_npc_swap_hook = [&](const lan::NpcControl& c) {
        core->npc_transfer().pending_npc_controls.push_back(c);
    };
    EXPECT_EQ(call(0x00431D60, {0, 0, 1, message}), 12u);
    EXPECT_EQ(rd(spawned + 0x3800), kRemoteClass);
    EXPECT_EQ(core->npc_transfer().pending_npc_controls,
              (std::vector<lan::NpcControl>{{kSpawned, 2, 0}}));
    EXPECT_EQ(core->log_lines.back(),
              "0042d790: NPC +c 0x0a000002 in 0x00582700 (notice 0x00582730 action 2 sent)");
}

// Activate of a GOBJ needs its activator's object; DeactivateLocal
// of every client leaves none and says so; enabling a client of an NPC
// enabled already adds its bit.
TEST_F(NpcNetwork, ActivationAndLocalDeactivationMoveTheEnabledMask) {
    EXPECT_EQ(error_of([&] { core->level_network().activate_npc(kKey, 0x0C000001); }),
              "unhosted(0x003cc820): the Activate GOBJ 0x0c000001 is no object here");
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    core->npc_control().set_npc_enabled_bits(kKey, -1, 1);
    EXPECT_EQ(core->level_network().npc_enabled_mask(kKey), 255u);
    EXPECT_TRUE(core->level_network().deactivate_local_npc(kKey, -1));
    EXPECT_EQ(core->log_lines.back(),
              "001577b0: NPC +c 0x0a000001 DeactivateLocal(-1): enabled mask 0x000000ff -> 0x00000000 "
              "(none left: +c0 00157510)");
    core->npc_control().set_npc_enabled_bits(kKey, 3, 1);
    core->level_network().enable_npc_for_client(kKey, 1);
    EXPECT_EQ(core->level_network().npc_enabled_mask(kKey), 10u);
    EXPECT_FALSE(core->level_network().deactivate_local_npc(kKey, 1));
    EXPECT_EQ(core->level_network().npc_enabled_mask(kKey), 8u);
    EXPECT_EQ(core->log_lines.back(),
              "001577b0: NPC +c 0x0a000001 DeactivateLocal(1): enabled mask 0x0000000a -> 0x00000008");
    wr(block + 0x58, 0);
    const struct {
        std::function<void()> run;
        const char* text;
    } refusals[] = {
        {[&] { core->level_network().activate_npc(kKey, 0); }, "unhosted(0x00157800): an NPC block without a controller"},
        {[&] { core->level_network().enable_npc_for_client(kKey, 0); }, "unhosted(0x00157940): an NPC block without a controller"},
        {[&] { core->level_network().deactivate_local_npc(kKey, 0); }, "unhosted(0x001577b0): an NPC block without a controller"},
        {[&] { core->npc_control().set_npc_enabled_bits(kKey, 0, 1); },
         "unhosted(0x0015b220): an NPC block without a controller"},
    };
    for (const auto& r : refusals) EXPECT_EQ(error_of(r.run), r.text);
}

// The NPC figure's routine publishes the owner's position and the local
// client's in-terrain byte; outside a network game it does nothing.
TEST_F(NpcNetwork, TheFigureRoutine) {
    const std::uint32_t human = 0x00680000;
    wr(block + 0x3584, human);
    wr(block + 0x14, 1, 1);
    EXPECT_EQ(core->level_network().run_npc_figure_routine(kKey, 1, {5.0f, 6.0f, 7.0f, 1.0f}), 0x01F00000u);
    EXPECT_EQ(std::bit_cast<float>(rd(human + 0x4C)), 7.0f);
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    wr(0x005721C8, 0, 1);
    EXPECT_EQ(core->level_network().run_npc_figure_routine(kOther, 1, {1, 1, 1, 1}), 0u);
    core->level_network().set_npc_net_float_3c(kOther, 1.0f);  // no key resolved outside a network game
    wr(0x005721C8, 1, 1);
}

// A peer's terrain activation for a key whose object here is no NPC (a
// generator's) is the peer's fault: refused, and nothing moves.
TEST_F(NpcNetwork, ATerrainActivationForAnotherKindOfObjectIsRefused) {
    wr(0x005721D0, 1, 1);
    core->object_manager().register_generator(20, 0, 0, 0);
    const std::uint32_t message = 0x00690000;
    wr(message + 4, 20);
    wr(message + 10, 1, 2);
    std::string error;
    try {
        call(0x00431D60, {0, 0, 1, message});
    } catch (const lan::PeerMessageRejected& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "unhosted(0x00431d60): a terrain activation for an object that is not an NPC block");
    EXPECT_TRUE(core->log_lines.empty());
    // A message shorter than its 12 bytes is refused before it is read,
    // one of its length or longer is read.
    wr(message + 4, kKey);
    for (const std::uint32_t length : {0u, 4u, 11u}) {
        library.payload_length = length;
        error.clear();
        try {
            call(0x00431D60, {0, 0, 1, message});
        } catch (const lan::PeerMessageRejected& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "unhosted(0x00431d60): a truncated cNetTerrainActivation") << length;
    }
    EXPECT_TRUE(core->log_lines.empty());
    library.payload_length = 12;
    EXPECT_EQ(call(0x00431D60, {0, 0, 1, message}), 12u);
    EXPECT_EQ(core->log_lines.size(), 1u);
}

// The local player's twin of the +0x5c(0) activation: outside a network
// game only the activation byte; before the network is ready no record is
// made, but the NetMap step and SetActive run and the owner byte is set.
TEST_F(NpcNetwork, TheLocalPlayersNetworkActivation) {
    wr(0x005721C8, 0, 1);
    core->level_network().activate_local_player_network();
    EXPECT_EQ(rd(0x01D43268, 1), 1u);
    EXPECT_EQ(rd(0x01D40014, 1), 0u);
    wr(0x01D43268, 0, 1);
    wr(0x005721C8, 1, 1);
    wr(0x01D4000C, core->object_manager().local_player_key());
    wr(0x01D40010, core->object_manager().local_player_key());
    core->level_network().activate_local_player_network();
    EXPECT_EQ(rd(0x01D43268, 1), 1u);
    EXPECT_EQ(rd(0x01D40014, 1), 1u);
    EXPECT_EQ(rd(0x01D43584), 0u);
    EXPECT_EQ(core->level_network().local_net_humans, 0u);
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
}

}  // namespace lan_npc_network_test
