// Scripted fights over the battle graph, frame by frame through the NPC's
// controller: the test plays the perception (what the NPC sees) and the
// walking (where it stands when a route ends); everything else is the AI's.

#include <gtest/gtest.h>

#include <string>

#include "npc_ai_component.h"
#include "npc_test_battle.h"

namespace npc_fight_test {
using namespace tovik;
using test::Battle;

struct Scripted : Battle {
    std::vector<int> shots;

    explicit Scripted(std::uint32_t seed, NpcNodeGraph graph = test::battle_graph())
        : Battle(seed, std::move(graph)) {
        NpcCombatLink l = npc->combat_link;
        l.discharge = [this] {
            shots.push_back(test::Fight::frame);
            return std::vector<NpcFireNoticeCall>{{test::kBattleEnemy, 0}};
        };
        npc->set_combat_link(l);
    }
    // The walk ends: the NPC stands on node n and its path says so.
    void arrive(std::int32_t n, std::int32_t event_node) {
        place(n);
        c().path.flags |= NpcPathFollower::kFinished;
        npc->route_client->path_events({6, event_node, 0});
    }
};

// The frames between the last shot of a burst and the first of the next.
std::vector<int> pauses(const std::vector<int>& shots) {
    std::vector<int> gaps;
    for (std::size_t i = 1; i < shots.size(); ++i)
        if (shots[i] - shots[i - 1] > 1) gaps.push_back(shots[i] - shots[i - 1]);
    return gaps;
}

TEST(NpcFight, SeeFightFromAFiringPositionLoseAndSearch) {
    struct Case {
        std::uint32_t seed;
        int pause_frames;  // (0.2 + 0.01 x (seed & 15)) x 4 s at 0.1 s a frame
    };
    for (const Case& k : {Case{15, 14}, Case{16, 8}}) {
        Scripted f(k.seed);
        NpcAiComponent& c = f.c();
        // Not outgunned (the threat does not pass the rating times the
        // aggressiveness) and cautious (aggressiveness below 0.9): mode 1
        // asks for a firing position and hands over to AttackFromCover.
        c.aggressiveness = 0.05f;
        f.see(true);
        request_mode(c, 1, 0);
        ASSERT_GE(f.frames_until([&] { return c.mode == 1; }, 5), 0) << k.seed;
        EXPECT_EQ(c.search_kind, 3);
        EXPECT_EQ(c.requesting_mode, 1);
        EXPECT_EQ(c.follow_up_mode, 3);
        // The node search checks the candidates' sight, the firing node 2
        // (with cover node 1 as its partner) is found and walked to.
        ASSERT_GE(f.frames_until([&] { return c.move_state == 1; }, 30), 0) << k.seed;
        ASSERT_GE(f.frames_until([&] { return c.mode == 3; }, 2), 0) << k.seed;
        EXPECT_EQ(c.firing_node, 2);
        EXPECT_EQ(c.cover_node, 1);
        EXPECT_EQ(c.last_search_kind, 3);
        EXPECT_EQ(c.path.mode_node, 2);
        f.arrive(2, 2);
        EXPECT_EQ(c.move_state, 0);

        // Bursts of three with the seed's pause between them.
        f.shots.clear();
        for (int i = 0; i < 60; ++i) f.frame();
        ASSERT_GE(f.shots.size(), 6u) << k.seed;
        const std::vector<int> gaps = pauses(f.shots);
        ASSERT_FALSE(gaps.empty());
        for (int gap : gaps) EXPECT_EQ(gap, k.pause_frames) << k.seed;

        // The enemy slips away: after the countdowns the NPC searches.
        f.see(false);
        ASSERT_GE(f.frames_until([&] { return c.mode == 5; }, 400), 0) << k.seed;
        const std::size_t fired = f.shots.size();
        ASSERT_GE(f.frames_until([&] { return c.move_state == 1; }, 30), 0) << k.seed;
        EXPECT_EQ(c.path.route->point, f.npc->perception.last_known_position);
        // At the last known place (beside node 4) it looks at the region's
        // nodes it cannot see, nearest first: 2, then 0, then 1.
        f.arrive(4, -1);
        EXPECT_EQ(c.mode_stage, 2);
        std::vector<std::int32_t> looked;
        for (int i = 0; i < 200 && (c.look_around_active != 0 || looked.empty()); ++i) {
            f.frame();
            const NpcLookEntry& e = c.looks[1];
            const std::int32_t n =
                e.active != 0 ? static_cast<std::int32_t>(e.object - kNpcNodeHandleBase) : -1;
            if (n >= 0 && (looked.empty() || looked.back() != n)) looked.push_back(n);
        }
        EXPECT_EQ(looked, (std::vector<std::int32_t>{2, 0, 1})) << k.seed;
        EXPECT_EQ(f.shots.size(), fired);  // nothing to shoot at
        // The look-around over, the Search ends and the NPC idles.
        ASSERT_GE(f.frames_until([&] { return c.mode == 0; }, 100), 0) << k.seed;
    }
}

TEST(NpcFight, OutgunnedTheNpcTakesCoverThroughMode1) {
    Scripted f(15);
    NpcAiComponent& c = f.c();
    c.aggressiveness = 0.95f;  // bold, but the rifle's rating is 0
    f.see(true);
    f.npc->perception.entries.front().threat_score = 0.5f;
    request_mode(c, 1, 0);
    ASSERT_GE(f.frames_until([&] { return c.mode == 1; }, 5), 0);
    EXPECT_EQ(c.search_kind, 2);
    EXPECT_EQ(c.requesting_mode, 1);
    EXPECT_EQ(c.follow_up_mode, 2);
    // The cover node 1 is hidden from the enemy; its firing partner is 2.
    ASSERT_GE(f.frames_until([&] { return c.move_state == 1; }, 30), 0);
    ASSERT_GE(f.frames_until([&] { return c.mode == 2; }, 2), 0);
    EXPECT_EQ(c.cover_node, 1);
    EXPECT_EQ(c.firing_node, 2);
    EXPECT_EQ(c.last_search_kind, 2);
    EXPECT_EQ(c.path.mode_node, 1);
}

// A guard that stands where no firing position or cover can be found (the
// battle graph without its firing node) notices an enemy while it idles: the
// notice chooses its walking speed, but there is no way to walk, so it stays
// standing; it attacks from where it stands, and once the enemy has slipped
// out of sight its countdowns run out and it searches. Per frame the test
// records the mode and whether the guard believes it is moving.
TEST(NpcFight, AGuardWithNowhereToGoAttacksWhereItStandsAndSearchesOnceTheEnemyIsGone) {
    NpcNodeGraph graph = test::battle_graph();
    graph.nodes[2].flags = 0x80;  // no firing node anywhere
    Scripted f(15, graph);
    NpcAiComponent& c = f.c();
    c.aggressiveness = 0.05f;
    ASSERT_EQ(c.mode, 0);
    ASSERT_TRUE(c.path.finished());
    f.see(true);
    {
        NpcAiHost h = f.host_now();
        npc_mode_dispatch(c, NpcAiMessage{0, 7, test::kBattleEnemyId, 1}, h);
    }
    EXPECT_EQ(c.move_state, 0) << "a notice with no route to walk starts no walk";
    std::string trace;
    auto record = [&] { trace += std::to_string(c.mode) + (c.move_state == 1 ? "m " : "s "); };
    ASSERT_GE(f.frames_until(
                  [&] {
                      record();
                      return c.mode == 3;
                  },
                  60),
              0)
        << trace;
    int moving_frames = 0;
    for (int i = 0; i < 40; ++i) {
        f.frame();
        record();
        if (c.move_state == 1) ++moving_frames;
    }
    EXPECT_EQ(moving_frames, 0) << "standing in mode 3, frames: " << trace;
    EXPECT_EQ(c.mode, 3) << trace;
    f.see(false);
    ASSERT_GE(f.frames_until(
                  [&] {
                      record();
                      return c.mode == 5;
                  },
                  400),
              0)
        << "the guard never searches; frames: " << trace;
}

}  // namespace npc_fight_test
