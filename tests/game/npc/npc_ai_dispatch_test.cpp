/*
 * Feeds single messages to the AI's dispatcher and checks the changed component together with the
 * records it sends. A stub host stands in for the game: its callbacks read fields that a test can
 * change between calls, and they collect sends and network values in order. Path events take the
 * same way round, as the follower's host turns them into queued category 1 messages that the
 * dispatcher later handles.
 */
#include "npc_ai_dispatch.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_component.h"

namespace npc_ai_dispatch_test {
using namespace tovik;

// The callbacks capture this and the host points at the stub's own graph, so a Stub must stay
// where it was built and must not be copied or moved.
struct Stub {
    NpcNodeGraph graph;
    std::vector<NpcAiSend> sent;
    std::vector<std::int32_t> network;
    bool eligible = true;
    std::uint8_t life = 0;
    NpcAiHost host;
    Stub() {
        // Four default nodes make 0 to 3 valid, so index 4 is the first to be refused.
        for (int i = 0; i < 4; ++i) graph.nodes.push_back({});
        host.eligible = [this] { return eligible; };
        host.life_state = [this] { return life; };
        host.send = [this](const NpcAiSend& r) { sent.push_back(r); };
        host.deliver_now = [](const NpcAiSend&) {};
        host.posture_flags = [] { return 0u; };
        host.node_graph = &graph;
        host.net_sender = [this](std::int32_t v) { network.push_back(v); };
    }
    // Keeps the order of sending, which matters where leaving one link and entering the next both
    // send an action.
    std::vector<std::int32_t> actions() const {
        std::vector<std::int32_t> out;
        for (const NpcAiSend& r : sent) {
            if (r.kind == 2) out.push_back(r.action);
        }
        return out;
    }
    std::vector<std::uint32_t> notices() const {
        std::vector<std::uint32_t> out;
        for (const NpcAiSend& r : sent) {
            if (r.kind == 3) out.push_back(r.notice_type);
        }
        return out;
    }
};

NpcAiMessage path_event(std::uint8_t type, std::int32_t value) {
    return {1, type, value};
}

TEST(NpcAiDispatch, AnIneligibleNpcIgnoresEveryMessage) {
    Stub stub;
    stub.eligible = false;
    NpcAiComponent c;
    c.mode = 11;  // not even the (missing) handler runs
    EXPECT_FALSE(npc_host_message(c, path_event(5, 1), stub.host));
    EXPECT_TRUE(stub.sent.empty());
    // The same message now fails on the handler of mode 11, which proves that the earlier false
    // came from eligibility and not from the message.
    stub.eligible = true;
    EXPECT_EQ(test::error_of([&] { npc_host_message(c, path_event(5, 1), stub.host); }),
              "NPC AI: the handler of mode 11 (jump table 0049b6a0) is not native");
}

TEST(NpcAiDispatch, WaypointsAndDestinationsReportUnlessRemoteControlled) {
    struct Case {
        std::uint8_t network_game;
        std::uint8_t control_kind;
        std::vector<std::uint32_t> notices;
        std::vector<std::int32_t> network;
    };
    for (const Case& k : {Case{0, 1, {kAiWaypointReachedMsg, kAiDestinationReachedMsg}, {}},
                          Case{1, 1, {kAiWaypointReachedMsg, kAiDestinationReachedMsg}, {2, 3}},
                          Case{1, 2, {}, {}}}) {
        Stub stub;
        stub.host.network_game = k.network_game;
        stub.host.control_kind = k.control_kind;
        NpcAiComponent c;
        // Planted so that a reset shows: a waypoint reached under control kind 1 raises it to
        // 999999, while kind 2 leaves the 4.
        c.stuck_best = 4.0f;
        c.path.next_node = 3;
        npc_host_message(c, path_event(5, 2), stub.host);
        EXPECT_EQ(c.path.current_node, 2);  // the follower is updated in every case
        EXPECT_EQ(c.stuck_best, k.control_kind == 1 ? 999999.0f : 4.0f);
        // These three start away from 0 so that the arrival event can be seen to clear them,
        // whatever the control kind.
        c.move_state = 1;
        c.travel_speed_priority = 50;
        c.link_action = 6;
        npc_host_message(c, path_event(6, 3), stub.host);
        EXPECT_EQ(c.move_state, 0);
        EXPECT_EQ(c.link_action, 0);
        EXPECT_EQ(c.travel_speed_priority, 0);
        EXPECT_EQ(c.path.current_node, 3);
        EXPECT_EQ(stub.notices(), k.notices);
        EXPECT_EQ(stub.network, k.network);
    }
    Stub stub;
    stub.host.network_game = 1;
    stub.host.net_sender = nullptr;
    NpcAiComponent c;
    EXPECT_EQ(test::error_of([&] { npc_host_message(c, path_event(5, 1), stub.host); }),
              "NPC AI: 00151d30's cNetNPCMsgs 45 in a network game without a sender");
    // The sender is still null, yet the error names the node: the index is checked before anything
    // is reported.
    EXPECT_EQ(test::error_of([&] { npc_host_message(c, path_event(5, 4), stub.host); }),
              "NPC path: node index 4 out of range");
}

TEST(NpcAiDispatch, LinksSetSpeedsAndActionsOnEntryAndExit) {
    struct Case {
        std::int32_t old_link;
        std::int32_t link;
        std::uint8_t follower_flags;
        std::int32_t speed_priority;
        std::vector<std::int32_t> actions;
        float speed;
        std::uint8_t move_state;
    };
    // Link 2 raises the speed to 0.9 in chain mode alone, and a standing priority of 21 blocks
    // even that. Link 8 raises it without chain mode. Going from 8 to 6 sends 10 for the exit
    // before 1 for the entry.
    for (const Case& k :
         {Case{0, 2, 0, 0, {}, 0.1f, 0}, Case{0, 2, NpcPathFollower::kChainMode, 0, {}, 0.9f, 0},
          Case{0, 2, NpcPathFollower::kChainMode, 21, {}, 0.1f, 0},
          Case{0, 1, NpcPathFollower::kChainMode, 20, {}, 0.1f, 0}, Case{3, 4, 0, 0, {30}, 0.1f, 2},
          Case{0, 8, 0, 0, {9}, 0.9f, 0}, Case{8, 6, 0, 0, {10, 1}, 0.1f, 0},
          Case{0, 12, 0, 0, {22}, 0.1f, 0}}) {
        Stub stub;
        NpcAiComponent c;
        c.link_action = k.old_link;
        c.path.flags = k.follower_flags;
        c.travel_speed_priority = k.speed_priority;
        c.path.target = {1, 2, 3, 1};
        // A path along -x gives a heading of a quarter turn, the 1.5707964 expected for link 12.
        c.path.direction = {-1, 0, 0, 0};
        npc_host_message(c, path_event(7, k.link), stub.host);
        EXPECT_EQ(stub.actions(), k.actions) << k.old_link << " -> " << k.link;
        EXPECT_FLOAT_EQ(c.travel_speed, k.speed) << k.old_link << " -> " << k.link;
        EXPECT_EQ(c.move_state, k.move_state);
        EXPECT_EQ(c.link_action, k.link);
        if (k.link == 12) {
            // The heading of the path direction rides as the fourth value.
            EXPECT_EQ(stub.sent.back().action_arg, 4);
            EXPECT_FLOAT_EQ(stub.sent.back().action_point[3], 1.5707964f);
        }
    }
}

TEST(NpcAiDispatch, ThePathHostTurnsFollowerEventsIntoQueuedMessages) {
    Stub stub;
    stub.host.world_matrix = [] {
        // The translation is the last group of four values, so 4, 5, 6, 1 must come back as the
        // actor's position.
        return NpcMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    };
    const NpcPathHost path = path_host(stub.host);
    EXPECT_EQ(path.actor_translation(), (NpcVec4{4, 5, 6, 1}));
    path.path_events({7, 12, 99});
    ASSERT_EQ(stub.sent.size(), 1u);
    EXPECT_EQ(stub.sent[0].kind, 0);
    EXPECT_EQ(stub.sent[0].immediate, 0);
    EXPECT_EQ(stub.sent[0].message, (NpcAiMessage{1, 7, 12, 0}));  // the extra is not carried
    NpcAiSend now;
    now.kind = 1;
    now.immediate = 1;
    // Taking the callback away shows that an immediate record is refused by name instead of being
    // dropped or queued.
    stub.host.deliver_now = nullptr;
    EXPECT_EQ(test::error_of([&] { send_checked(stub.host, now); }),
              "NPC AI host: no synchronous delivery to the actor");
}

}  // namespace npc_ai_dispatch_test
