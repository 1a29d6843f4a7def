// AI notices between a joiner and the session host, each console with the
// NPC binding's play side over one of two peer cores: the joiner forwards
// its actors' notices to the host, the host delivers the received ones to
// its NPC in network order through the world pump.

#include "ai_notice_network.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "lan_frame_exchange.h"
#include "npc_binding_fixture.h"
#include "play_lan_fixture.h"
#include "solo_actor_simulation.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace ai_notice_network_test {

using tovik::ActorAiNotification;
using tovik::lan::LanNetCore;
using tovik::play_lan_test::kGuardKey;
using tovik::play_lan_test::NpcBindingConsole;
using tovik::play_lan_test::PeerCores;
using tovik::test::error_of;

ActorAiNotification notice_of(std::uint32_t kind, std::int32_t first, std::int32_t second) {
    ActorAiNotification n;
    n.key = kind;
    n.first = first;
    n.second = second;
    return n;
}

// Client 1 (the joiner) and the session host over peer cores, with the
// guard's NPC block in the host's NetMap and the AI notice registrations
// on the joiner.
struct Game {
    PeerCores peers;
    NpcBindingConsole joiner{false, &peers.sender};
    NpcBindingConsole host{true, &peers.receiver};
    tovik::play::AiNoticeNetwork joiner_notices{*joiner.binding, {}, {}, nullptr, {}};
    std::vector<std::string> delivered;
    tovik::play::AiNoticeNetwork host_notices{*host.binding, {}, {}, &delivered, {}};

    Game() {
        for (const std::uint32_t registration : {0x004FF0E8u, 0x004FF0F8u, 0x004FF100u})
            joiner.core().memory.write(registration, 4, 0x23);
        peers.receiver.library.netmap[kGuardKey] = {0, host.core().object_manager().npc_blocks.at(kGuardKey)};
        host_notices.deliver = [this](const tovik::lan::RemoteAiNotice& n) {
            const std::optional<std::uint64_t> actor = tovik::play::received_ai_notice_actor(host_notices, n);
            delivered.push_back(std::to_string(n.descriptor & 0xFFF) + " to " +
                                (actor ? "actor " + std::to_string(*actor) : "nobody"));
        };
    }
    // Hands every message the joiner sent to the host's receive routine of
    // its class: 0x004ff270's (8 bytes) or 0x004ff290's (16).
    void deliver_sent() {
        for (const tovik::play_lan_test::SentMessage& m : peers.sent)
            peers.deliver(m.bytes, m.bytes.size() == 8 ? 0x00270210u : 0x0026FA90u);
        peers.sent.clear();
    }
};

TEST(AiNoticeNetwork, AJoinersNoticeReachesTheHostsNpcInNetworkOrder) {
    Game game;
    // The joiner's guard raises two notices: both go to the host.
    EXPECT_TRUE(tovik::play::forward_ai_notice_to_host(game.joiner_notices, game.joiner.guard,
                                                       notice_of(0x004FF270, -1, -1)));
    EXPECT_TRUE(tovik::play::forward_ai_notice_to_host(game.joiner_notices, game.joiner.guard,
                                                       notice_of(0x004FF290, 3, 4)));
    ASSERT_EQ(game.peers.sent.size(), 2u);
    EXPECT_EQ(game.peers.sent[0].bytes.size(), 8u);
    EXPECT_EQ(game.peers.sent[1].bytes.size(), 16u);
    game.deliver_sent();

    // A world message that arrived between them keeps its place.
    tovik::play::drain_received_ai_notices(game.host_notices);
    std::function<void()> later = [&game] { game.delivered.push_back("world message"); };
    game.host.core().system_messages().queue_world_message(&game.delivered, later);
    EXPECT_TRUE(game.delivered.empty());  // queued, not delivered yet
    tovik::play::netbind::LanReceivePump pump{&game.host.core(), {}, {}, {}};
    pump.deliver_generator_notice = [](const tovik::lan::GeneratorNotice&) {};
    EXPECT_TRUE(tovik::play::netbind::run_lan_receive_pump(pump, 15));
    EXPECT_EQ(game.delivered, (std::vector<std::string>{"624 to actor 1", "656 to actor 1", "world message"}));
}

TEST(AiNoticeNetwork, TheHostAndRemoteHumansKeepTheirNotices) {
    Game game;
    // On the host every notice stays with the actor.
    EXPECT_FALSE(tovik::play::forward_ai_notice_to_host(game.host_notices, game.host.guard,
                                                        notice_of(0x004FF270, -1, -1)));
    // A remote human's figure on the joiner keeps its own too.
    tovik::play::netbind::LanRemote slot;
    slot.figure = &game.joiner.rosters.figure(game.joiner.figure);
    slot.client = 0;
    slot.key = 0x01000001;
    game.joiner.rosters.lan_remotes.push_back(slot);
    EXPECT_FALSE(tovik::play::forward_ai_notice_to_host(game.joiner_notices, game.joiner.guard,
                                                        notice_of(0x004FF270, -1, -1)));
    EXPECT_TRUE(game.peers.sent.empty());
}

TEST(AiNoticeNetwork, AnActorWithoutAKeyWarnsOnce) {
    Game game;
    game.joiner.rosters.authored_npc_keys.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tovik::play::forward_ai_notice_to_host(game.joiner_notices, game.joiner.guard,
                                                           notice_of(0x004FF270, -1, -1)));
    EXPECT_EQ(game.joiner.take_out(),
              "LAN: actor 1 has no LAN key; AI notice cannot be addressed to the host\n");
    EXPECT_TRUE(game.peers.sent.empty());
}

TEST(AiNoticeNetwork, NodeNoticesTouchOnlyARemoteController) {
    Game game;
    // A node notice with a negative node is queued without touching the
    // controller; one with a node for a local controller likewise.
    EXPECT_TRUE(tovik::play::forward_ai_notice_to_host(game.joiner_notices, game.joiner.guard,
                                                       notice_of(0x004FF288, 0, -1)));
    EXPECT_TRUE(tovik::play::forward_ai_notice_to_host(game.joiner_notices, game.joiner.guard,
                                                       notice_of(0x004FF288, 0, 2)));
    for (const tovik::play_lan_test::SentMessage& m : game.peers.sent) game.peers.deliver(m.bytes, 0x0026FD50);
    game.peers.sent.clear();
    tovik::play::drain_received_ai_notices(game.host_notices);
    EXPECT_EQ(game.host.core().system_messages().world_messages.size(), 2u);
    EXPECT_EQ(game.host.controller().remote_state.next_node, -1);
    // The host's guard in remote mode takes node 2 as its next node, and an
    // AIDestinationReachedMsg clears it again.
    for (const float x : {0.0f, 10.0f, 20.0f}) {
        tovik::NpcPathNode node;
        node.position = {x, 0, 0};
        game.host.nodes.nodes.push_back(node);
    }
    game.host.core().npc_transfer().swap_npc_controller({kGuardKey, 2, 0});
    game.host.take_out();
    const auto send_and_drain = [&](std::uint32_t kind, std::int32_t first, std::int32_t second) {
        EXPECT_TRUE(tovik::play::forward_ai_notice_to_host(game.joiner_notices, game.joiner.guard,
                                                           notice_of(kind, first, second)));
        // Each class has its receive routine: 0x004ff288's and 0x004ff290's.
        game.peers.deliver(game.peers.sent.back().bytes, kind == 0x004FF288 ? 0x0026FD50u : 0x0026FA90u);
        tovik::play::drain_received_ai_notices(game.host_notices);
    };
    send_and_drain(0x004FF288, 0, 2);
    EXPECT_EQ(game.host.controller().remote_state.next_node, 2);
    send_and_drain(0x004FF290, 1, -1);
    EXPECT_EQ(game.host.controller().remote_state.next_node, -1);
    // A node past the host's graph is the sender's fault: dropped with a
    // line, the notice itself still queued.
    const std::size_t queued = game.host.core().system_messages().world_messages.size();
    send_and_drain(0x004FF288, 0, 3);
    EXPECT_EQ(game.host.controller().remote_state.next_node, -1);
    EXPECT_EQ(game.host.core().system_messages().world_messages.size(), queued + 1);
    EXPECT_EQ(game.host.take_out(),
              "LAN: a received AI notice names node 3 for actor 1, outside the level's 3 nodes; dropped\n");
}

}  // namespace ai_notice_network_test
