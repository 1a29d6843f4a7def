#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "npc_los_service.h"
#include "npc_route_manager.h"
#include "npc_route_test_npc.h"

namespace tovik::npc_node_search_test {

using test::error_of;

using Npc = test::RouteTestNpc;

NpcPathNode node_at(float x, float y, std::vector<NpcNodeLink> links = {},
                    std::uint32_t flags = 0x80, std::int32_t region = 0) {
    NpcPathNode n;
    n.position = {x, y, 0};
    n.flags = flags;
    n.links = std::move(links);
    n.region = region;
    return n;
}

// The level, the manager linked to a LOS service, and a provider that blocks
// every segment ending at a node in `hidden`.
struct Level {
    NpcNodeGraph graph;
    NpcRegionGroups regions;
    NpcLosService los;
    float radius = 50.0f;
    std::vector<std::int32_t> hidden;
    bool block_all = false;
    std::vector<NpcLosQuery> queries;
    std::unique_ptr<NpcRouteManager> routes;

    explicit Level(std::vector<NpcPathNode> nodes) {
        graph.nodes = std::move(nodes);
        regions.groups.resize(1);
        for (std::int32_t i = 0; i < graph.node_count(); ++i) {
            const auto r = graph.nodes[std::size_t(i)].region;
            if (r >= std::int32_t(regions.groups.size())) regions.groups.resize(std::size_t(r) + 1);
            regions.groups[std::size_t(r)].push_back(std::uint32_t(i));
        }
        routes = std::make_unique<NpcRouteManager>(&graph, &regions);
        routes->los = &los;
        routes->global_radius = &radius;
        routes->node_reserved_by = [](std::int32_t) { return std::nullopt; };
    }
    NpcLosProvider provider() {
        return [this](const NpcLosQuery& q) -> std::optional<NpcLosTraceHit> {
            queries.push_back(q);
            if (block_all) return NpcLosTraceHit{};
            for (std::int32_t n : hidden) {
                const NpcVec4 p = graph.node_position(n);
                if (std::abs(q.from[0] + q.delta[0] - p[0]) < 0.01f &&
                    std::abs(q.from[1] + q.delta[1] - p[1]) < 0.01f) {
                    return NpcLosTraceHit{};
                }
            }
            return std::nullopt;
        };
    }
    // The play session's order: routes, then line of sight.
    void frame(std::uint32_t n = 0) {
        routes->update({n, std::nullopt, [](std::int32_t) { return std::nullopt; }});
        los.update(provider());
    }
};

TEST(NpcNodeSearch, NearestScoredNodeWithoutSightChecks) {
    Level level({node_at(0, 0), node_at(10, 0), node_at(20, 0), node_at(30, 0, {}, 0x01)});
    Npc npc(3);
    NpcRouteManager& m = *level.routes;
    // Region -1: failed at once.
    EXPECT_FALSE(
        m.request_node_search(npc.client, 50, {}, {0, 0, 0, 1}, {0, 0, 0, 1}, -1, 0x80, 0, -1));
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{1, -1, 0}}));
    npc.events.clear();
    // Score with a maximum distance: twice the distance from the compare point.
    const NpcScoreParameters score{0.0f, 100.0f, 0};
    EXPECT_TRUE(
        m.request_node_search(npc.client, 50, score, {22, 0, 0, 1}, {0, 0, 0, 1}, 0, 0x80, 0, 2));
    level.frame();
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{0, 1, -1}}));  // node 2 excluded
    EXPECT_TRUE(m.pending.empty());
    // The same request again: answered from the freed record at once.
    npc.events.clear();
    EXPECT_TRUE(
        m.request_node_search(npc.client, 50, score, {22, 0, 0, 1}, {0, 0, 0, 1}, 0, 0x80, 0, 2));
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{0, 1, -1}}));
    EXPECT_TRUE(m.pending.empty());
    // Reserved by another NPC: not offered.
    m.node_reserved_by = [](std::int32_t n) -> std::optional<std::uint32_t> {
        return n == 1 ? std::optional<std::uint32_t>(9) : std::nullopt;
    };
    npc.events.clear();
    EXPECT_TRUE(
        m.request_node_search(npc.client, 50, score, {21, 0, 0, 1}, {0, 0, 0, 1}, 0, 0x80, 0, 2));
    level.frame();
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{0, 0, -1}}));
    EXPECT_EQ(score_candidate(score, {-10, 0, 0, 1}, 0, {10, 0, 0, 1}, {0, 0, 0, 1}), 10000.0f);
}

TEST(NpcNodeSearch, PairsHiddenNodeVisiblePartner) {
    // Node 0 (a 0x40 node) pairs with itself and with its link targets 1
    // (0x40) and 2; node 0 is hidden from the centre and node 1 visible.
    Level level({node_at(10, 0, {{1, 0}, {2, 7}}, 0xC0), node_at(12, 0, {}, 0x40),
                 node_at(14, 0, {}, 0x80)});
    level.hidden = {0};
    Npc npc(4);
    NpcRouteManager& m = *level.routes;
    const NpcScoreParameters pairs{0.0f, 100.0f, 1};
    ASSERT_TRUE(
        m.request_node_search(npc.client, 50, pairs, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, 0x80, 2, -1));
    level.frame();
    // Each answer tests one candidate; the pair (0, 0) fails because its
    // partner is its own hidden node, the pair (0, 1) is taken.
    for (int i = 0; i < 6 && npc.events.empty(); ++i) level.frame();
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{0, 0, 1}}));
    EXPECT_EQ(m.los_state, 0);
}

TEST(NpcNodeSearch, ThirtyThreeRegionsOverflowTheTable) {
    // Region r's node links by value 10 to region r + 1's node.
    std::vector<NpcPathNode> nodes;
    for (int r = 0; r < 40; ++r)
        nodes.push_back(node_at(float(r), 0, {{(r + 1) % 40, 10}}, 0x80, r));
    // A hub region reaching 33 regions at once.
    std::vector<NpcNodeLink> hub;
    for (int r = 1; r <= 32; ++r) hub.push_back({r, 10});
    nodes[0].links = hub;
    Level level(std::move(nodes));
    Npc npc(5);
    ASSERT_TRUE(level.routes->request_node_search(npc.client, 50, {}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0,
                                                  0x80, 0, -1));
    EXPECT_EQ(error_of([&] { level.frame(); }),
              "NPC node search: more than 32 regions (0015e830 writes past its table)");
}

// A level's nodes name region 1. With groups that hold it the cover
// search finds its node; with no groups at all the level has no regions and
// the search fails as one in no region would, instead of looking up a group
// the level does not have. Groups that stop short of a node's region are
// refused when the level loads.
TEST(NpcNodeSearch, RegionsOfALevelWithAndWithoutGroups) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint32_t>> groups;
        std::vector<NpcPathEvent> events;  // of the search, after one frame
        const char* load_error;            // of the node check, "" none
    };
    const Case cases[] = {
        {"groups hold region 1", {{}, {0, 1}}, {{0, 1, -1}}, ""},
        {"no groups", {}, {{1, -1, 0}}, ""},
        {"groups stop at region 0", {{0, 1}}, {},
         "GRP: path node 0 names region 1, which the level's 1 node groups do not hold"},
    };
    for (const Case& c : cases) {
        Level level({node_at(0, 0, {}, 0x80, 1), node_at(10, 0, {}, 0x80, 1)});
        level.regions.groups = c.groups;
        EXPECT_EQ(error_of([&] { check_node_regions(level.graph, level.regions); }), c.load_error)
            << c.name;
        if (*c.load_error != '\0') continue;
        Npc npc(6);
        const NpcScoreParameters score{0.0f, 100.0f, 0};
        EXPECT_TRUE(level.routes->request_node_search(npc.client, 50, score, {12, 0, 0, 1},
                                                      {0, 0, 0, 1}, 1, 0x80, 0, -1))
            << c.name;
        level.frame();
        EXPECT_EQ(npc.events, c.events) << c.name;
        // The nearest node of the region: none without groups.
        const std::int32_t nearest =
            level.regions.nearest_node_in_region(level.graph, 1, {9, 0, 0, 1}, 0x80, -1).first;
        EXPECT_EQ(nearest, c.groups.empty() ? -1 : 1) << c.name;
    }
}

TEST(NpcRouteLos, DirectChecksAndReleasedAnswers) {
    // No start node, same region, same height: the direct check.
    Level level(
        {node_at(0, 0, {{1, 0}}), node_at(10, 0, {{2, 0}, {0, 0}}), node_at(20, 0, {{1, 0}})});
    NpcRouteManager& m = *level.routes;
    Npc npc(6, {1, 1, 0, 1});
    auto buffer = std::make_shared<NpcRouteBuffer>();
    buffer->capacity = 100;
    buffer->active = 1;
    ASSERT_EQ(m.request_route(npc.client, -1, -1, 0, 2, -1, std::nullopt, buffer), true);
    level.frame();  // state 2: the check goes out and is answered (clear)
    ASSERT_EQ(level.queries.size(), 1u);
    EXPECT_EQ(level.queries[0].from, (NpcVec4{20, 0, 2.6f, 1}));
    EXPECT_EQ(level.queries[0].delta, (NpcVec4{-19, 1, 0, 0}));
    EXPECT_EQ(level.queries[0].material_mask, 4);
    EXPECT_TRUE(npc.events.empty());
    level.frame();
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{2, -1, 0}}));
    EXPECT_EQ(buffer->nodes, (std::vector<std::int32_t>{2}));

    // Blocked: the request turns to the start-node search, whose checks look
    // from 2.6 above the start; the visible nodes seed the A* search.
    level.block_all = true;
    level.queries.clear();
    Npc walker(7, {1, 1, 0, 1});
    ASSERT_EQ(m.request_route(walker.client, -1, -1, 0, 2, -1, std::nullopt, buffer), true);
    level.frame();
    level.block_all = false;
    for (int i = 0; i < 8 && walker.events.empty(); ++i) level.frame();
    ASSERT_GE(level.queries.size(), 2u);
    EXPECT_EQ(level.queries[1].from, (NpcVec4{1, 1, 2.6f, 1}));
    EXPECT_EQ(walker.events, (std::vector<NpcPathEvent>{{2, -1, 0}}));
    EXPECT_EQ(buffer->nodes.front(), 2);

    // Released while its check is out: the answer changes nothing and only
    // then does the queue go on.
    Npc gone(8, {1, 1, 0, 1});
    Npc next(9);
    ASSERT_EQ(m.request_route(gone.client, -1, -1, 0, 2, -1, std::nullopt, buffer), true);
    ASSERT_EQ(m.request_route(next.client, 0, -1, -1, 1, -1, std::nullopt, buffer), true);
    m.update({0, std::nullopt, [](std::int32_t) { return std::nullopt; }});
    EXPECT_EQ(m.los_state, 1);
    m.release_requests(8);
    EXPECT_EQ(m.los_state, 2);
    m.update({0, std::nullopt, [](std::int32_t) { return std::nullopt; }});
    EXPECT_TRUE(next.events.empty());  // the queue waits for the stale answer
    level.los.update(level.provider());
    EXPECT_EQ(m.los_state, 0);
    EXPECT_TRUE(gone.events.empty());
    m.update({0, std::nullopt, [](std::int32_t) { return std::nullopt; }});
    EXPECT_EQ(next.events, (std::vector<NpcPathEvent>{{2, -1, 0}}));
    EXPECT_EQ(buffer->nodes, (std::vector<std::int32_t>{1, 0}));
}

TEST(NpcRouteLos, NodeChecksAimLowerAtCrouchNodes) {
    Level level({node_at(10, 0, {}, 0x84)});
    NpcRouteManager& m = *level.routes;
    NpcRouteRequest r;
    r.centre = {0, 0, 1, 1};
    for (std::uint32_t flags : {0x04u, 0x80u}) {
        m.los_state = 0;
        m.los_check(r, 0, flags);
    }
    level.los.update(level.provider());
    level.los.update(level.provider());
    ASSERT_EQ(level.queries.size(), 2u);
    EXPECT_EQ(level.queries[0].from, (NpcVec4{0, 0, 5.5f, 1}));
    EXPECT_EQ(level.queries[0].delta, (NpcVec4{10, 0, -4.0f, 0}));
    EXPECT_EQ(level.queries[1].delta, (NpcVec4{10, 0, -1.0f, 0}));
    m.los = nullptr;
    EXPECT_EQ(error_of([&] { m.los_check(r, 0, 0); }),
              "NPC node search: the LOS manager 004ea0b0 is not linked (NpcRouteManager::los)");
}

}  // namespace tovik::npc_node_search_test
