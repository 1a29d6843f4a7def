#include "coop_follow.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "coop_fixture.h"

namespace coop_follow_test {
namespace {

using tovik::CoopFollowSettings;
using tovik::CoopFollowState;
using tovik::CoopFollowStep;
using tovik::CoopPoint;
using tovik::NpcNodeGraph;
using tovik::test::coop_graph;
using tovik::test::coop_nav;

constexpr CoopPoint kPlayer{0, 0, 0, 1};

TEST(CoopFollow, DecidesOnlyEveryIntervalAndRestsNearThePlayer) {
    const NpcNodeGraph graph = coop_graph({coop_nav(4, 0), coop_nav(-4, 0)});
    const CoopFollowSettings settings;
    CoopFollowState state;
    state.target_node = 1;
    state.boost_valid = true;
    EXPECT_FALSE(tovik::coop_partner_follow_update(state, settings, graph, {5, 0, 2.9f, 1}, kPlayer,
                                                   0, {})
                     .node);
    EXPECT_EQ(state.target_node, -1);  // with the player: state cleared
    EXPECT_FALSE(state.boost_valid);
    EXPECT_EQ(state.next_decision_frame, 30u);
    // Far away now, but the next decision waits until frame 30.
    const CoopPoint far{20, 0, 0, 1};
    EXPECT_FALSE(
        tovik::coop_partner_follow_update(state, settings, graph, far, kPlayer, 29, {}).node);
    EXPECT_EQ(state.previous_position, (CoopPoint{5, 0, 2.9f, 1}));
    const CoopFollowStep step =
        tovik::coop_partner_follow_update(state, settings, graph, far, kPlayer, 30, {});
    EXPECT_EQ(step.node, 0);  // on the partner's side; node 1 lies behind the player
    EXPECT_EQ(state.target_node, 0);
    EXPECT_EQ(state.next_decision_frame, 60u);
    // The same node is not sent again.
    EXPECT_FALSE(
        tovik::coop_partner_follow_update(state, settings, graph, far, kPlayer, 60, {}).node);
    EXPECT_EQ(settings.travel_speed(12.0f), 2);
    EXPECT_EQ(settings.travel_speed(12.5f), 3);
}

TEST(CoopFollow, NodeSearchPassesAndTheSpacingFilter) {
    // Pass 1 never takes a node behind the player even when it is nearest.
    const NpcNodeGraph graph = coop_graph({coop_nav(-1, 0), coop_nav(5, 1), coop_nav(5, -1)});
    const CoopPoint partner{20, 0, 0, 1};
    EXPECT_EQ(tovik::coop_partner_follow_node(graph, kPlayer, partner, 6, 3, 40), 1);
    // Spaced from a point near node 1: node 2; with everything crowded the
    // plain search still answers.
    EXPECT_EQ(tovik::coop_partner_follow_node_spaced(graph, kPlayer, partner, 6, 3, 40,
                                                     {{5, 2, 0, 1}}, 2.5f),
              2);
    EXPECT_EQ(tovik::coop_partner_follow_node_spaced(graph, kPlayer, partner, 6, 3, 40,
                                                     {{5, 0, 0, 1}, {-1, 0, 0, 1}}, 2.5f),
              1);
    // Pass 2: nothing near on the partner's side: the nearest at the height.
    const NpcNodeGraph behind = coop_graph({coop_nav(-8, 0), coop_nav(-9, 0)});
    EXPECT_EQ(tovik::coop_partner_follow_node(behind, kPlayer, partner, 6, 3, 40), 0);
    // Pass 3: pass 2's node is 41.0 away, a node 35.0 away and 6.0 below wins.
    const NpcNodeGraph deep = coop_graph({coop_nav(41, 0), coop_nav(-34.48f, 0, -6.0f),
                                          coop_nav(0, 0, -6.5f)});
    EXPECT_EQ(tovik::coop_partner_follow_node(deep, kPlayer, partner, 6, 3, 40), 1);
    // On equal three-dimensional distances pass 3 keeps the later index.
    const NpcNodeGraph tie = coop_graph({coop_nav(41, 0), coop_nav(0, 30, -6), coop_nav(0, -30, -6)});
    EXPECT_EQ(tovik::coop_partner_follow_node(tie, kPlayer, partner, 6, 3, 40), 2);
}

TEST(CoopFollow, CrawlHoldAndLadderCommitment) {
    tovik::test::CoopNodeSpec crawl = coop_nav(2, 0, 0, 1);
    crawl.links = {{1, 8}};
    const NpcNodeGraph graph = coop_graph({crawl, coop_nav(8, 0)});
    CoopFollowSettings settings;
    CoopFollowState state;
    // The player stands within 3.0 of a crawl-only node: one partner holds.
    EXPECT_FALSE(tovik::coop_partner_follow_update(state, settings, graph, {20, 0, 0, 1}, kPlayer, 0,
                                                   {})
                     .node);
    EXPECT_EQ(state.target_node, -1);
    // With other partners it holds only within the run distance.
    settings.others = {{30, 30, 0, 1}};
    state = {};
    EXPECT_EQ(tovik::coop_partner_follow_update(state, settings, graph, {20, 0, 0, 1}, kPlayer, 0, {})
                  .node,
              1);
    state = {};
    EXPECT_FALSE(tovik::coop_partner_follow_update(state, settings, graph, {11, 0, 0, 1}, kPlayer,
                                                   0, {})
                     .node);

    // A partner on its way to a ladder node keeps going until within 1.0.
    tovik::test::CoopNodeSpec ladder = coop_nav(8, 0, 0, 1);
    ladder.links = {{1, 3}};
    const NpcNodeGraph ladders = coop_graph({ladder, coop_nav(3, 0, 0, 0)});
    CoopFollowState climbing;
    climbing.target_node = 0;
    climbing.previous_position = {20, 0, 0, 1};
    climbing.previous_valid = true;
    const CoopFollowSettings plain;
    EXPECT_FALSE(tovik::coop_partner_follow_update(climbing, plain, ladders, {19, 0, 0, 1}, kPlayer,
                                                   0, {})
                     .node);
    EXPECT_EQ(climbing.target_node, 0);
    climbing.next_decision_frame = 0;
    EXPECT_EQ(tovik::coop_partner_follow_update(climbing, plain, ladders, {8.5f, 0, 0, 1}, kPlayer,
                                                0, {})
                  .node,
              1);
}

TEST(CoopFollow, BoostPointsWhenNoNodeServesOrThePartnerStalls) {
    const NpcNodeGraph graph;  // no nodes at all
    const CoopFollowSettings settings;
    std::vector<CoopPoint> asked;
    const tovik::CoopPointTest beyond_three = [&](const CoopPoint& p) {
        asked.push_back(p);
        return p[0] >= 5.0f;
    };
    CoopFollowState state;
    const CoopPoint partner{10, 0, 0, 1};
    CoopFollowStep step =
        tovik::coop_partner_follow_update(state, settings, graph, partner, {0, 0, 1, 1}, 0, beyond_three);
    // Tried: 3.5 toward the partner, the player's spot, then 4.5, 5.5 (<= 8.0).
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], (CoopPoint{3.5f, 0, 1, 1}));
    EXPECT_EQ(asked[1], (CoopPoint{0, 0, 1, 1}));
    EXPECT_EQ(asked[2], (CoopPoint{4.5f, 0, 1, 1}));
    EXPECT_EQ(step.boost_point, (CoopPoint{5.5f, 0, 1, 1}));
    EXPECT_FALSE(step.node);
    // Stalled at the next decision: the same point within 2.0 is not sent again.
    step = tovik::coop_partner_follow_update(state, settings, graph, {9.8f, 0, 0, 1}, {0, 0, 1, 1},
                                             30, beyond_three);
    EXPECT_FALSE(step.boost_point);
    EXPECT_TRUE(state.boost_valid);
    // Without a boost test there are no boost points.
    CoopFollowState plain;
    EXPECT_FALSE(
        tovik::coop_partner_follow_update(plain, settings, graph, partner, kPlayer, 0, {}).boost_point);
}

}  // namespace
}  // namespace coop_follow_test
