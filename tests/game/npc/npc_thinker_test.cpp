#include "npc_thinker.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_test_actors.h"

namespace npc_thinker_test {
using namespace tovik;

struct Walk {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes;
    std::uint64_t rng = 3;
    std::unique_ptr<SoloActorSimulation> actor = actors.make("A");
    std::unique_ptr<NpcAiController> npc;
    Walk() {
        system.actors = &actors;
        NpcPathNode n;
        n.position = {10, 0, 5};
        nodes.nodes.push_back(n);
        npc = std::make_unique<NpcAiController>(system, nodes, -1, 0, rng);
        NpcAiComponent& c = npc->component;
        c.grounded = 1;
        c.move_state = 1;
        c.travel_speed = 0.5f;
        c.path.direction = {1, 0, 0, 0};
        c.path.target = {10, 0, 0, 1};
        c.path.next_node = 0;
        c.think_time = 0.25f;
    }
};

TEST(NpcThinker, TheStuckWatchRelocatesOnlyPastTwoSeconds) {
    Walk walk;
    NpcAiComponent& c = walk.npc->component;
    NpcAiHost host = walk.npc->host(*walk.actor);
    stuck_watch(c, host);  // first progress: 10 < 999999
    EXPECT_EQ(c.stuck_best, 10.0f);
    c.stuck_time = 2.0f;
    stuck_watch(c, host);
    EXPECT_TRUE(walk.actors.teleports.empty());
    EXPECT_EQ(c.stuck_time, 2.25f);
    stuck_watch(c, host);
    ASSERT_EQ(walk.actors.teleports.size(), 1u);
    // Facing along the path: rows (0, -1, 0), (1, 0, 0), (0, 0, 1), at the next node.
    EXPECT_EQ(walk.actors.teleports[0],
              (NpcMatrix{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 5, 1}));
    EXPECT_EQ(walk.actors.log.back(), "A: teleport 2 to 10 0 5");
    EXPECT_EQ(c.stuck_best, 999999.0f);
    EXPECT_EQ(c.path.current_node, 0);

    // A vertical segment relocates with the identity rotation.
    c.path.direction = {0, 0, 1, 0};
    relocate_stuck_npc(c, host);
    EXPECT_EQ(walk.actors.teleports[1],
              (NpcMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 5, 1}));

    // Watches that do not run reset.
    struct Case {
        std::uint8_t move_state;
        std::uint32_t mode;
        float speed_scale;
    };
    for (const Case k :
         {Case{0, 0, 1.0f}, Case{1, 26, 1.0f}, Case{1, 16, 1.0f}, Case{1, 0, 0.4f}}) {
        c.move_state = k.move_state;
        walk.actors.of(*walk.actor).status_mode = k.mode;
        walk.actors.of(*walk.actor).speed = k.speed_scale;
        c.stuck_best = 1.0f;
        c.stuck_time = 5.0f;
        stuck_watch(c, host);
        EXPECT_EQ(c.stuck_time, 0.0f);
        EXPECT_EQ(c.stuck_best, 999999.0f);
    }
}

// A route started while the NPC is already walking gives it a new target
// with no waypoint between: its steady progress toward that target is not
// measured against the best distance it reached toward the old one.
TEST(NpcThinker, TheStuckWatchMeasuresANewTargetAfresh) {
    Walk walk;
    NpcAiComponent& c = walk.npc->component;
    NpcAiHost host = walk.npc->host(*walk.actor);
    NpcMatrix& at = walk.actors.of(*walk.actor).matrix;
    at[12] = 9.0f;
    c.path.next_node = -1;
    stuck_watch(c, host);  // 1 unit short of the point (10, 0, 0)
    EXPECT_EQ(c.stuck_best, 1.0f);
    walk.nodes.nodes.push_back(NpcPathNode{});
    walk.nodes.nodes.back().position = {-20, 0, 0};
    c.path.next_node = 1;
    c.path.target = {-20, 0, 0, 1};
    c.path.direction = {-1, 0, 0, 0};
    for (int step = 0; step < 16; ++step) {  // four seconds, a unit closer every quarter
        at[12] -= 1.0f;
        stuck_watch(c, host);
    }
    EXPECT_TRUE(walk.actors.teleports.empty());
    EXPECT_EQ(c.stuck_best, 13.0f);
    EXPECT_EQ(c.stuck_time, 0.0f);
    // Standing still toward the same target is still taken for stuck.
    for (int step = 0; step < 10; ++step) stuck_watch(c, host);
    ASSERT_EQ(walk.actors.teleports.size(), 1u);
    EXPECT_EQ(walk.actors.log.back(), "A: teleport 2 to -20 0 0");
}

TEST(NpcThinker, TheLongestWaitingEligibleNpcThinksOncePerAiFrame) {
    NpcAiSystem system;
    NpcAiComponent a, b, dead;
    a.think_time = 1.0f;
    b.think_time = 1.0f;
    dead.think_time = 9.0f;
    auto entry = [](NpcAiComponent& c, std::uint8_t life, std::function<bool()> dying) {
        return NpcThinkListEntry{&c, [] { return true; }, [life] { return life; },
                                 0,  std::move(dying),    1};
    };
    system.think_list = {entry(dead, 3, [] { return false; }), entry(a, 0, {}), entry(b, 0, {})};
    NpcAiHost host;
    host.eligible = [] { return true; };
    host.life_state = [] { return std::uint8_t{0}; };
    host.node_graph = nullptr;
    b.mode_change_pending = 0;
    // The thinker is chosen before locomotion finds the host without nodes.
    EXPECT_EQ(test::error_of([&] { npc_think(b, 0.1f, system, host); }),
              "NPC AI host: no node collection");
    EXPECT_EQ(system.thinker, &a);  // equal think times: the earlier entry
    EXPECT_EQ(system.thinker_chosen, 1);
    system.think_list.front().dying_check = nullptr;
    system.thinker_chosen = 0;
    EXPECT_EQ(test::error_of([&] { npc_think(b, 0.1f, system, host); }),
              "NPC AI: a dying or dead thinker needs 00157a40 (+164)");
}

TEST(NpcThinker, TimersSendTheirNotices) {
    Walk walk;
    NpcAiComponent& c = walk.npc->component;
    c.mode_change_pending = 0;
    NpcAiHost host = walk.npc->host(*walk.actor);
    struct Case {
        float timer;
        float dt;
        bool sent;
        float after;
    };
    for (const Case k : {Case{0.0f, 0.1f, true, -0.1f}, Case{-0.5f, 0.1f, false, -0.5f},
                         Case{0.3f, 0.1f, false, 0.2f}}) {
        walk.npc->incoming.clear();
        c.notice_timer = k.timer;
        mode_notices(c, k.dt, host);
        // TimeElapsed comes back to the NPC's own queue as category 8.
        EXPECT_EQ(walk.npc->incoming.size(), k.sent ? 1u : 0u);
        if (k.sent) {
            EXPECT_EQ(walk.npc->incoming.front().message, (NpcAiMessage{8, 0, -1}));
        }
        EXPECT_FLOAT_EQ(c.notice_timer, k.after);
    }
    EXPECT_TRUE(walk.actors.log.empty());
}

}  // namespace npc_thinker_test
