/*
 * Runs the node queries on small hand-made graphs whose answers can be worked out from the
 * coordinates. A node's index is its place in the list given to coop_graph, and the queries answer
 * with these indices. Extra links live in a separate list indexed the same way, which tests fill
 * after the graph is built. The cases build on one another: which nodes count, then nearest and
 * spread, then reachability, and last a place beside the player, which draws on nodes first. No
 * state passes between tests.
 */
#include "coop_nav_queries.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "coop_fixture.h"

namespace coop_nav_queries_test {
namespace {

using tovik::CoopPoint;
using tovik::NpcNodeGraph;
using tovik::test::coop_graph;
using tovik::test::coop_nav;
using tovik::test::CoopNodeSpec;

// Starts from an ordinary nav node at height 0 and replaces its links with a single one of type 8,
// which is what makes it crawl-only.
CoopNodeSpec crawl_node(float x, float y, std::int32_t to) {
    CoopNodeSpec spec = coop_nav(x, y, 0, to);
    spec.links = {{to, 8}};
    return spec;
}

TEST(CoopNavQueries, NavAndCrawlOnlyNodes) {
    NpcNodeGraph graph = coop_graph({coop_nav(0, 0), crawl_node(5, 0, 0),
                                     {1, 1, 0, 0x08, {{0, 2}}}, {2, 2, 0, 0x80, {}}});
    graph.extra_links = {{}, {{0, 2}}};  // node 1's extra walk link spoils its crawl-only state
    EXPECT_TRUE(tovik::coop_nav_node(graph, 0));
    EXPECT_FALSE(tovik::coop_nav_node(graph, 2));  // no flag 0x80
    EXPECT_FALSE(tovik::coop_nav_node(graph, 3));  // no own link
    EXPECT_FALSE(tovik::coop_crawl_only_node(graph, 1));
    // With the extra link turned into type 8 as well, the node is crawl-only again: own and extra
    // links are judged together.
    graph.extra_links[1] = {{0, 8}};
    EXPECT_TRUE(tovik::coop_crawl_only_node(graph, 1));
    // Node 3 has no links at all and lies past the end of extra_links; 4 and -1 are outside the
    // graph. All must answer false without an error.
    for (const std::int32_t index : {3, 4, -1}) {
        EXPECT_FALSE(tovik::coop_crawl_only_node(graph, index)) << index;
    }
}

TEST(CoopNavQueries, NearestNavNodeKeepsTheLowerIndexOnTiesAndSkipsTooNearNodes) {
    // Distances from the origin by index: 1, 1, 2, 2, 0 and 1.8. Node 4 lies 4 above it, so a
    // height limit of 3 rules it out there.
    const NpcNodeGraph graph =
        coop_graph({{1, 0, 0, 0x00, {{1, 2}}},  // links without flag 0x80: never returned
                    coop_nav(1, 0), coop_nav(0, 2), coop_nav(-2, 0), coop_nav(0, 0, 4),
                    crawl_node(0, -1.8f, 0)});
    // height is the greatest difference in height allowed, minimum the least distance; nearest is
    // empty when no node passes both.
    struct Case {
        CoopPoint at;
        float height;
        float minimum;
        std::optional<std::int32_t> nearest;
    };
    // With minimum 0 node 1 wins at 1.0; 1.5 removes it and leaves node 5 at 1.8; 1.9 leaves the
    // tie of nodes 2 and 3; 2.1 leaves none. From height 9, node 4 is 5 away vertically and fails
    // the limit of 3.
    const Case cases[] = {
        {{0, 0, 0, 1}, 3.0f, 0.0f, 1},
        {{0, 0, 0, 1}, 3.0f, 1.5f, 5},   // the crawl-only node may be the nearest
        {{0, 0, 0, 1}, 3.0f, 1.9f, 2},   // 2.0 twice: the lower index
        {{0, 0, 0, 1}, 3.0f, 2.1f, std::nullopt},
        {{0, 0, 4, 1}, 0.5f, 0.0f, 4},
        {{0, 0, 9, 1}, 3.0f, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::coop_nearest_nav_node(graph, c.at, c.height, c.minimum), c.nearest)
            << c.minimum;
    }
}

TEST(CoopNavQueries, SpreadKeepsSpacingAndRepeatsTheFirstNode) {
    const NpcNodeGraph graph = coop_graph(
        {coop_nav(2, 0), coop_nav(2, 2.9f), crawl_node(-3, 0, 0), coop_nav(-4, 0), coop_nav(9, 0)});
    const CoopPoint at{0, 0, 0, 1};
    // Node 0 is nearest at 2. Node 2 is crawl-only and skipped, node 1 is just 2.9 from node 0,
    // and nodes 3 and 4 keep the spacing of 3.0.
    EXPECT_EQ(tovik::coop_spread_nav_nodes(graph, at, 3.0f, 1.5f, 3, 3.0f),
              (std::vector<std::int32_t>{0, 3, 4}));
    EXPECT_EQ(tovik::coop_spread_nav_nodes(graph, at, 3.0f, 1.5f, 0, 3.0f),
              std::vector<std::int32_t>{});
    const NpcNodeGraph single = coop_graph({coop_nav(2, 0)});
    // When too few nodes qualify, the first one fills the remaining places. An empty graph has no
    // first node, so the list below stays empty.
    EXPECT_EQ(tovik::coop_spread_nav_nodes(single, at, 3.0f, 1.5f, 3, 3.0f),
              (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(tovik::coop_spread_nav_nodes(NpcNodeGraph{}, at, 3.0f, 1.5f, 3, 3.0f),
              std::vector<std::int32_t>{});
}

TEST(CoopNavQueries, ReachableFollowsOnlyExpandableNodesAndSkipsNeverLinks) {
    NpcNodeGraph graph = coop_graph({
        {0, 0, 0, 0x00, {{1, 2}, {4, 7}}},  // the start expands whatever its flags
        {1, 0, 0, 0x08, {{2, 2}}},
        {2, 0, 0, 0x00, {{3, 2}}},  // marked, never expanded
        {3, 0, 0, 0x80, {}},
        {4, 0, 0, 0x80, {}},
        {5, 0, 0, 0x80, {{0, 2}}},
    });
    // Only node 0 gets an extra list; the nodes after it have none. Node 5 can be reached through
    // this link alone.
    graph.extra_links = {{{5, 2}}};
    // Copies the bits out, so the result outlives the temporary it came from.
    auto bits = [](const tovik::CoopReachableNodes& r) { return r.bits; };
    // Node 1 is passed through by its flag 0x08. Node 2 is reached but has neither flag, so node 3
    // stays unmarked, and the type 7 link keeps node 4 out. The last argument decides whether
    // extra links are followed.
    EXPECT_EQ(bits(tovik::coop_reachable_nodes(graph, 0, false)),
              (std::vector<bool>{true, true, true, false, false, false}));
    EXPECT_EQ(bits(tovik::coop_reachable_nodes(graph, 0, true)),
              (std::vector<bool>{true, true, true, false, false, true}));
    // A start outside the graph gives an empty vector, not one filled with false.
    EXPECT_TRUE(bits(tovik::coop_reachable_nodes(graph, 6, true)).empty());
    EXPECT_TRUE(bits(tovik::coop_reachable_nodes(graph, -1, true)).empty());
    const NpcNodeGraph never = coop_graph({{0, 0, 0, 0x80, {{1, 7}}}, coop_nav(5, 0)});
    EXPECT_EQ(bits(tovik::coop_reachable_nodes(never, 0, true)), (std::vector<bool>{true, false}));
}

TEST(CoopNavQueries, ReachableDestinationsSpreadOverReachableNavNodes) {
    const NpcNodeGraph graph = coop_graph({coop_nav(0, 0, 0, 1), coop_nav(1, 0, 0, 2),
                                           coop_nav(2, 0, 0, 3), coop_nav(4, 0, 0, 0),
                                           coop_nav(0.5f, 0, 0, 0)});
    // Node 4 is nearest to the target at 0.1 but is not marked reachable, so it must not appear in
    // the answers.
    tovik::CoopReachableNodes reachable{{true, true, true, true, false}};
    const CoopPoint target{0.6f, 0, 0, 1};
    // Node 1 comes first at 0.4. Nodes 0 and 2 are 1 from it and fail the spacing of 2.5, node 3
    // is 3 from it, and the third place repeats node 1.
    EXPECT_EQ(tovik::coop_reachable_destinations(graph, reachable, 100, target, 3.0f, 3, 2.5f),
              (std::vector<std::int32_t>{1, 3, 1}));
    // The limit of 1 admits only indices below 1, so node 0 takes both places.
    EXPECT_EQ(tovik::coop_reachable_destinations(graph, reachable, 1, target, 3.0f, 2, 2.5f),
              (std::vector<std::int32_t>{0, 0}));
    const tovik::CoopReachableNodes none{{false, false, false, false, false}};
    EXPECT_TRUE(tovik::coop_reachable_destinations(graph, none, 100, target, 3.0f, 2, 2.5f).empty());
}

TEST(CoopNavQueries, PlaceBesideTriesNodesThenDirectionsThenThePlayersSpot) {
    const CoopPoint player{0, 0, 0, 1};
    const tovik::CoopPlaceRanges ranges{6.0f, 1.5f, 2.0f};
    std::vector<std::pair<CoopPoint, CoopPoint>> asked;
    // A wall along x = 1.9 and floor everywhere.
    const tovik::CoopBlockedTest wall = [&](const CoopPoint& from, const CoopPoint& to) {
        asked.emplace_back(from, to);
        // A vertical line counts as blocked when there is ground below, so here true is the good
        // answer.
        if (from[0] == to[0] && from[1] == to[1]) return true;  // the floor drop
        return (from[0] < 1.9f) != (to[0] < 1.9f);
    };
    const NpcNodeGraph graph = coop_graph({coop_nav(3, 0), coop_nav(0, 4), coop_nav(0, 1)});
    tovik::CoopPlaceBeside place =
        tovik::coop_place_beside(ranges, graph, player, {1, 0}, {0, 1}, 3.0f, wall, {});
    EXPECT_EQ(place.kind, 0);
    EXPECT_EQ(place.node, 1);  // node 0 lies behind the wall, node 2 too near
    EXPECT_TRUE(place.has_node);
    // Stops the test before the indexing below if too few lines were asked.
    ASSERT_GE(asked.size(), 3u);
    // The sight line to a node is raised by 0.3 at both ends, and nodes are tried nearest-usable
    // by index order of asking: node 0 is asked about first.
    EXPECT_EQ(asked[0].first, (CoopPoint{0, 0, 0.3f, 1}));
    EXPECT_EQ(asked[0].second, (CoopPoint{3, 0, 0.3f, 1}));

    // Kept from node 1 by another partner, the place moves beside the player:
    // F is behind the wall, so -F.
    place = tovik::coop_place_beside(ranges, graph, player, {2, 0}, {0, 3}, 3.0f, wall,
                                     {{0, 4.5f, 0, 1}});
    EXPECT_EQ(place.kind, 1);
    EXPECT_FALSE(place.has_node);
    // The place is 2.0 away, the side range, although the direction given has length 2: directions
    // are scaled to unit length, or x would be -4.
    EXPECT_EQ(place.point, (CoopPoint{-2, 0, 0, 1}));

    place = tovik::coop_place_beside(ranges, NpcNodeGraph{}, {5, 6, 7, 1}, {0, 0}, {0, 0}, 3.0f, {},
                                     {});
    // Neither direction has a length and there is no node, so the player's own position is what
    // remains.
    EXPECT_EQ(place.kind, 2);
    EXPECT_EQ(place.point, (CoopPoint{5, 6, 7, 1}));
    // Without a blocked test the first direction is taken at once.
    place = tovik::coop_place_beside(ranges, NpcNodeGraph{}, player, {0, 5}, {1, 0}, 3.0f, {}, {});
    EXPECT_EQ(place.kind, 1);
    EXPECT_EQ(place.point, (CoopPoint{0, 2, 0, 1}));
}

}  // namespace
}  // namespace coop_nav_queries_test
