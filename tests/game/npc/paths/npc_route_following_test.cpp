/*
 * Checks how a follower starts, finishes and rebuilds routes, and how it searches a patrol cycle
 * for a region. The graphs are filled in directly, without loaded records, so each test controls
 * links, flags and regions itself. A route lists its goal first and its start last, and
 * start_route picks the first waypoint from the node the follower holds or the link it is walking.
 * A route buffer has to exist before its nodes and end can be set, which is why resume_route comes
 * first in the setups.
 */
#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"
#include "npc_route_manager.h"

namespace tovik::npc_route_following_test {

using test::error_of;

NpcPathNode node_at(float x, std::vector<NpcNodeLink> links = {}, std::uint32_t flags = 0x80,
                    std::int32_t region = 0) {
    NpcPathNode n;
    n.position = {x, 0, 0};
    n.flags = flags;
    n.links = std::move(links);
    n.region = region;
    return n;
}

struct Walker {
    std::vector<NpcPathEvent> events;
    std::vector<NpcNetPath> reports;
    // The position is fixed at the origin, so progress here comes from the calls and not from
    // movement. Each report is stored as a summary, so later changes to the buffer cannot alter
    // what was recorded.
    NpcPathHost host() {
        return {[] {
                    return NpcVec4{0, 0, 0, 1};
                },
                [this](const NpcPathEvent& e) { events.push_back(e); },
                [this](const NpcRouteBuffer& b) { reports.push_back(route_summary(b)); }};
    }
};

// Nodes A (0), B (1), G (2) along x; the route [G, B, A].
struct Route {
    NpcNodeGraph graph;
    NpcPathFollower f;
    Walker w;
    Route() {
        graph.nodes = {node_at(0), node_at(10), node_at(20)};
        f.reset(100, -1);
        f.resume_route(nullptr);
        f.route->nodes = {2, 1, 0};
        f.route->point = {20, 0, 0, 1};
        f.route->point_valid = 1;
        // The end node is G, the first entry, and the point is G's own position, so the route ends
        // at a node and not at a free point.
        f.route->end_node = 2;
    }
};

TEST(NpcRouteFollowing, StartingFromTheFirstNodeOrAlongTheFirstLink) {
    Route on_a;
    on_a.f.set_node(on_a.graph, 0);
    EXPECT_TRUE(on_a.f.start_route(on_a.graph, on_a.w.host()));
    EXPECT_EQ(on_a.f.route_index, 1);  // A (index 2) refused: it is the current node
    EXPECT_EQ(on_a.f.next_node, 1);
    EXPECT_EQ(on_a.f.mode_node, 2);
    EXPECT_EQ(on_a.w.reports, (std::vector<NpcNetPath>{{0, 2, 0, {20, 0, 0, 1}}}));
    EXPECT_EQ(on_a.f.route_node_position(0), 1);  // the waypoint just passed
    // B is the waypoint being walked to and G comes after it; both are still ahead and give 2.
    // Node 7 is not on the route and gives 0.
    EXPECT_EQ(on_a.f.route_node_position(1), 2);
    EXPECT_EQ(on_a.f.route_node_position(2), 2);
    EXPECT_EQ(on_a.f.route_node_position(7), 0);

    Route walking;
    // No current node is set: the follower is between A and B, which these two fields alone
    // express.
    walking.f.previous_node = 0;
    walking.f.next_node = 1;
    EXPECT_TRUE(walking.f.start_route(walking.graph, walking.w.host()));
    EXPECT_EQ(walking.f.route_index, 1);
    EXPECT_EQ(walking.f.next_node, 1);  // on to B, no turning back to A
    EXPECT_EQ(walking.f.route_node_position(0), 1);
    // From (20, 0, 0) the offset is (0, 3, 4), so the distance is the square root of 9 + 16, which
    // is 5.
    EXPECT_EQ(walking.f.distance_to_route_point({20, 3, 4, 1}), 5.0f);
}

TEST(NpcRouteFollowing, ARouteEndingAtAPoint) {
    Route r;
    r.f.route->nodes = {1};
    // With -1 as end node the point at x = 30 is a goal of its own, reached after B. The route
    // therefore takes two steps that succeed and a third that ends it.
    r.f.route->end_node = -1;
    r.f.route->point = {30, 0, 0, 1};
    r.f.set_node(r.graph, 0);
    EXPECT_TRUE(r.f.start_route(r.graph, r.w.host()));  // to B
    EXPECT_TRUE(r.f.route_step(r.graph, r.w.host()));   // then the point
    EXPECT_EQ(r.f.target, (NpcVec4{30, 0, 0, 1}));
    EXPECT_FALSE(r.f.route_step(r.graph, r.w.host()));
    EXPECT_EQ(r.f.current_node, -1);
    EXPECT_EQ(r.w.events.back(), (NpcPathEvent{6, -1, 0}));
    EXPECT_EQ(route_summary(*r.f.route).ends_at_point, 1);
}

TEST(NpcRouteFollowing, ValueSevenStepAndPatrolRegions) {
    NpcNodeGraph g;
    // Only node 0 has a link of value 7. The three links form the cycle 0, 1, 2, 0 that the patrol
    // checks below walk.
    g.nodes = {node_at(0, {{1, 7}}, 0x08, 0), node_at(10, {{2, 0}}, 0x08, 0),
               node_at(20, {{0, 0}}, 0x08, 0)};
    NpcPathFollower f;
    f.reset(100, -1);
    f.resume_route(nullptr);
    f.set_node(g, 0);
    std::vector<NpcPathEvent> events;
    // Following the link gives 2 and a route holding just its target; the 5 passed in comes back
    // only when there is no such link.
    EXPECT_EQ(f.route_to_value7_link(g, 5, [&](const NpcPathEvent& e) { events.push_back(e); }), 2);
    EXPECT_EQ(f.route->nodes, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(f.route->end_node, 1);
    EXPECT_EQ(events, (std::vector<NpcPathEvent>{{2, -1, 0}}));
    // Node 0 has the link, so an event is due and the empty callback is an error. Node 1 below
    // sends none, so the same empty callback does no harm.
    EXPECT_EQ(error_of([&] { f.route_to_value7_link(g, 5, {}); }),
              "NPC route: 0015fe80's path event 2 (003c9420, transport 1) is not hosted");
    f.set_node(g, 1);
    EXPECT_EQ(f.route_to_value7_link(g, 5, {}), 5);  // no value-7 link here

    // A cycle whose nodes are all region 0: no patrol region.
    f.region = -1;
    f.flags |= NpcPathFollower::kChainMode;
    f.current_node = 0;
    EXPECT_EQ(f.patrol_region(g), -1);
    // Nodes 0 and 1 are still in region 0 and are passed over; the walk goes on to node 2 and
    // returns its region 4.
    g.nodes[2].region = 4;
    EXPECT_EQ(f.patrol_region(g), 4);
    // A chain that never returns to the hold node.
    g.nodes = {node_at(0, {{1, 0}}, 0x08, -1), node_at(10, {{2, 0}}, 0x08, -1),
               node_at(20, {{1, 0}}, 0x08, -1)};
    // From node 0 the walk goes 1, 2, 1, 2 and so on. Node 0 never comes up again and no node has
    // a region to stop at, so an error has to end the loop.
    EXPECT_EQ(error_of([&] { f.patrol_region(g); }),
              "NPC node search: 001612d0 walks a patrol cycle that does not return to the hold "
              "node (the original never ends)");
}

TEST(NpcRouteFollowing, ResumingADeactivatedRouteRebuildsIt) {
    NpcNodeGraph g;
    g.nodes = {node_at(0, {{1, 0}}), node_at(10, {{2, 0}}), node_at(20)};
    NpcRegionGroups regions;
    // Group 0 lists all three nodes, matching the default region 0 that node_at gives them.
    regions.groups = {{0, 1, 2}};
    NpcRouteManager routes(&g, &regions);
    NpcPathFollower f;
    f.reset(100, -1);
    f.resume_route(&routes);
    f.route->nodes = {2, 1, 0};
    f.route->point = {20, 0, 0, 1};
    f.route->point_valid = 1;
    f.route->end_node = 2;
    f.deactivate_route();
    EXPECT_TRUE(f.route->nodes.empty());
    f.resume_route(&routes);
    // Deactivation kept only the two ends, 0 and 2; the nodes between are found again through the
    // links, and the list is goal first as before.
    EXPECT_EQ(f.route->nodes, (std::vector<std::int32_t>{2, 1, 0}));
    EXPECT_EQ(f.route->rebuild_start, 0);
    // A rebuild that held on to a request record would change this count.
    EXPECT_EQ(routes.free_requests.size(), 16u);
}

}  // namespace tovik::npc_route_following_test
