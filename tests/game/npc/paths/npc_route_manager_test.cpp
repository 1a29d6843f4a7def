#include "npc_route_manager.h"
#include "npc_route_test_npc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"
#include "npc_los_service.h"
#include "population.h"
#include "population_fixture.h"
#include "route_cases.h"

namespace tovik::npc_route_manager_test {

using test::error_of;

using Npc = test::RouteTestNpc;

std::shared_ptr<NpcRouteBuffer> buffer_of(std::int32_t capacity = 100) {
    auto b = std::make_shared<NpcRouteBuffer>();
    b->capacity = capacity;
    b->active = 1;
    return b;
}

NpcPathNode node_at(float x, float y, float z, std::vector<NpcNodeLink> links = {},
                    std::uint32_t flags = 0x80, std::int32_t region = 0) {
    NpcPathNode n;
    n.position = {x, y, z};
    n.flags = flags;
    n.links = std::move(links);
    n.region = region;
    return n;
}

NpcRegionGroups one_region(const NpcNodeGraph& g) {
    NpcRegionGroups r;
    r.groups.emplace_back();
    for (std::int32_t i = 0; i < g.node_count(); ++i) r.groups[0].push_back(std::uint32_t(i));
    return r;
}

struct Traces {
    std::vector<std::string> labels;
    void install(NpcRouteManager& m) {
        m.trace = [this](const NpcRouteRequest&, std::string_view l) { labels.emplace_back(l); };
    }
};

TEST(NpcRouteSearch, RouteCostsEqualNetworkxAstarPath) {
    if (!test::kRouteCasesHaveNetworkx) GTEST_SKIP() << "python3-networkx was not there at build";
    ASSERT_FALSE(test::kRouteCasesHaveNetworkx && test::kRouteCasesHaveNetworkx &&
                 test::kRouteGraphCases.empty());
    int routes = 0;
    for (const test::RouteGraphCase& c : test::kRouteGraphCases) {
        NpcNodeGraph g;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            std::vector<NpcNodeLink> links;
            for (const auto& [t, v] : c.links[i]) links.push_back({t, v});
            g.nodes.push_back(
                node_at(c.positions[i][0], c.positions[i][1], c.positions[i][2], links));
        }
        NpcRegionGroups regions = one_region(g);
        NpcRouteManager m(&g, &regions);
        for (const test::RouteQuery& q : c.queries) {
            SCOPED_TRACE(std::to_string(q.start) + " -> " + std::to_string(q.goal));
            Npc npc(7);
            auto buffer = buffer_of(400);
            // A start region other than the caller's (-1) searches at once.
            ASSERT_EQ(m.request_route(npc.client, q.start, -1, 0, q.goal, -1, std::nullopt, buffer),
                      std::optional<bool>(true));
            ASSERT_EQ(npc.events.size(), 1u);
            EXPECT_EQ(m.entry_count, 0);
            EXPECT_EQ(m.free_requests.size(), 16u);
            if (q.cost < 0) {
                EXPECT_EQ(npc.events[0], (NpcPathEvent{3, -1, 0}));
                continue;
            }
            ASSERT_EQ(npc.events[0], (NpcPathEvent{2, -1, 0}));
            const auto& nodes = buffer->nodes;
            ASSERT_GE(nodes.size(), 2u);
            EXPECT_EQ(nodes.front(), q.goal);
            EXPECT_EQ(nodes.back(), q.start);
            EXPECT_EQ(buffer->end_node, q.goal);
            double cost = 0;
            for (std::size_t i = nodes.size() - 1; i > 0; --i) {
                const auto& from = g.node(nodes[i]);
                bool linked = false;
                for (const NpcNodeLink& l : from.links)
                    linked |= l.target == nodes[i - 1] && l.value != 7;
                EXPECT_TRUE(linked) << "no usable link " << nodes[i] << " -> " << nodes[i - 1];
                const auto& to = g.node(nodes[i - 1]).position;
                cost += std::sqrt(std::pow(double(to[0]) - from.position[0], 2) +
                                  std::pow(double(to[1]) - from.position[1], 2) +
                                  std::pow(double(to[2]) - from.position[2], 2));
            }
            EXPECT_NEAR(cost, q.cost, q.cost * 1e-5);
            ++routes;
        }
    }
    EXPECT_GT(routes, 60);
}

TEST(NpcRouteSearch, ValueSevenLinksExpansionAndTwoStartNodes) {
    // 0 -> 1 by value 7 only; 0 -> 2 -> 1 the long way, with 2 not expandable
    // (neither 0x80 nor 0x08) unless it is the start.
    NpcNodeGraph g;
    g.nodes = {node_at(0, 0, 0, {{1, 7}, {2, 0}}), node_at(10, 0, 0),
               node_at(5, 5, 0, {{1, 0}}, 0x01)};
    NpcRegionGroups regions = one_region(g);
    NpcRouteManager m(&g, &regions);
    Traces traces;
    traces.install(m);
    Npc npc(1);
    auto buffer = buffer_of();
    EXPECT_EQ(m.request_route(npc.client, 0, -1, 0, 1, -1, std::nullopt, buffer), true);
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{3, -1, 0}}));
    EXPECT_EQ(traces.labels, (std::vector<std::string>{"event 3, 00163298"}));

    // From node 2 itself it is expanded, and a node that is not expandable can
    // still be the goal.
    npc.events.clear();
    EXPECT_EQ(m.request_route(npc.client, 2, -1, 0, 1, -1, std::nullopt, buffer), true);
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{2, -1, 0}}));
    EXPECT_EQ(buffer->nodes, (std::vector<std::int32_t>{1, 2}));

    // Two start nodes: both seeded, neither treated as the start node, so the
    // unexpandable node 2 leads nowhere and node 0's value-7 link is skipped.
    npc.events.clear();
    EXPECT_EQ(m.request_route(npc.client, 2, 0, 0, 1, -1, std::nullopt, buffer), true);
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{3, -1, 0}}));
}

TEST(NpcRouteSearch, MoreThanFourHundredEntriesReportTheFailureTwice) {
    // A hub linked to 450 nodes and a goal nothing leads to: the hub's
    // expansion fills the table and meets one more link.
    NpcNodeGraph g;
    const int side = 451;
    std::vector<NpcNodeLink> spokes;
    for (int i = 1; i < side; ++i) spokes.push_back({i, 0});
    g.nodes.push_back(node_at(0, 0, 0, spokes));
    for (int i = 1; i < side; ++i)
        g.nodes.push_back(node_at(float(i), 1, 0, {{i + 1 < side ? i + 1 : 1, 0}}));
    g.nodes.push_back(node_at(-500, 500, 0));
    NpcRegionGroups regions = one_region(g);
    NpcRouteManager m(&g, &regions);
    Traces traces;
    traces.install(m);
    Npc npc(1);
    auto buffer = buffer_of();
    EXPECT_EQ(m.request_route(npc.client, 0, -1, 0, side, -1, std::nullopt, buffer), true);
    EXPECT_EQ(traces.labels, (std::vector<std::string>{"event 3, 00162f70", "event 3, 001631a8"}));
    EXPECT_EQ(npc.events, (std::vector<NpcPathEvent>{{3, -1, 0}, {3, -1, 0}}));
    EXPECT_EQ(m.entry_count, 0);

    // A route longer than its buffer is refused rather than written past it.
    Npc walker(2);
    auto small = buffer_of(5);
    EXPECT_EQ(
        error_of([&] { m.request_route(walker.client, 1, -1, 0, 10, -1, std::nullopt, small); }),
        "NPC route: a route of more nodes than the buffer holds (the original writes past "
        "its array)");
}

// A peer's path requests for one NPC, held back by a lossy link, arrive
// together: the NPC's head request is being worked on, and every later one
// updates the single request waiting behind it, so one NPC never takes more
// than two of the sixteen records however often it asks in a frame.
TEST(NpcRouteManager, AnNpcAskingAgainAndAgainInAFrameHoldsTwoRecords) {
    NpcNodeGraph g;
    g.nodes = {node_at(0, 0, 0, {{1, 0}}), node_at(10, 0, 0, {{0, 0}})};
    NpcRegionGroups regions = one_region(g);
    NpcRouteManager m(&g, &regions);
    Npc npc(7);
    Npc other(8);
    auto buffer = buffer_of();
    auto other_buffer = buffer_of();
    EXPECT_EQ(m.request_route(other.client, 0, -1, -1, 1, -1, std::nullopt, other_buffer), true);
    EXPECT_EQ(m.request_route(npc.client, 0, -1, -1, 1, -1, std::nullopt, buffer), true);
    // Its first request waits behind the other NPC's head: updated in place.
    EXPECT_EQ(m.request_route(npc.client, 1, -1, -1, 0, -1, std::nullopt, buffer), std::nullopt);
    EXPECT_EQ(m.pending.size(), 2u);
    Traces traces;
    traces.install(m);
    NpcPlayerSlotQuery players{0, std::nullopt, [](std::int32_t) { return std::nullopt; }};
    m.update(players);  // the other NPC's request is answered: the NPC's is the head
    ASSERT_FALSE(m.pending.empty());
    const std::size_t head = m.pending.front();
    ASSERT_EQ(m.requests[head].client_id, npc.client->id);
    const std::size_t free_before = m.free_requests.size();
    for (int i = 0; i < 40; ++i) {
        const std::int32_t to = i % 2;
        const std::optional<bool> asked =
            m.request_route(npc.client, 1 - to, -1, -1, to, -1, std::nullopt, buffer);
        EXPECT_EQ(asked, i == 0 ? std::optional<bool>(true) : std::nullopt) << i;
    }
    EXPECT_EQ(m.free_requests.size(), free_before - 1);
    ASSERT_EQ(m.pending.size(), 2u);
    EXPECT_EQ(m.pending.front(), head);
    // The one behind the head holds the last request's destination.
    EXPECT_EQ(m.requests[m.pending[1]].destination_node, 1);
}

TEST(NpcRouteManager, RequestsQueueAndRunOut) {
    NpcNodeGraph g;
    g.nodes = {node_at(0, 0, 0, {{1, 0}}), node_at(10, 0, 0, {{0, 0}})};
    NpcRegionGroups regions = one_region(g);
    NpcRouteManager m(&g, &regions);

    // Standing on the destination: a one-node route at once.
    Npc here(50);
    auto buffer = buffer_of();
    EXPECT_EQ(m.request_route(here.client, 1, -1, 0, 1, -1, std::nullopt, buffer), true);
    EXPECT_EQ(here.events, (std::vector<NpcPathEvent>{{2, -1, 0}}));
    EXPECT_EQ(buffer->nodes, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(buffer->point, (NpcVec4{10, 0, 0, 1}));

    // Start region -1 equals the node destination's -1: queued.
    std::vector<std::unique_ptr<Npc>> npcs;
    std::vector<std::shared_ptr<NpcRouteBuffer>> buffers;
    for (int i = 0; i < 16; ++i) {
        npcs.push_back(std::make_unique<Npc>(i));
        buffers.push_back(buffer_of());
        ASSERT_EQ(
            m.request_route(npcs.back()->client, 0, -1, -1, 1, -1, std::nullopt, buffers.back()),
            true);
    }
    EXPECT_EQ(m.pending.size(), 16u);
    // A second request of an NPC whose first waits behind the head updates it.
    EXPECT_EQ(m.request_route(npcs[3]->client, 1, -1, -1, 0, -1, std::nullopt, buffers[3]),
              std::nullopt);
    EXPECT_EQ(m.requests[m.pending[3]].destination_node, 0);
    // The head's NPC gets a second record: there is none left.
    Npc extra(99);
    EXPECT_EQ(error_of([&] {
                  m.request_route(npcs[0]->client, 1, -1, -1, 0, -1, std::nullopt, buffers[0]);
              }),
              "NPC route: no free request (001642e0 returns null)");

    // One request a frame; a gone NPC's request is dropped with its trace.
    Traces traces;
    traces.install(m);
    NpcPlayerSlotQuery players{0, std::nullopt, [](std::int32_t) { return std::nullopt; }};
    m.update(players);
    EXPECT_EQ(npcs[0]->events, (std::vector<NpcPathEvent>{{2, -1, 0}}));
    EXPECT_EQ(buffers[0]->nodes, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(m.pending.size(), 15u);
    npcs[1]->client->alive = [] { return false; };
    m.update(players);
    EXPECT_TRUE(npcs[1]->events.empty());
    EXPECT_TRUE(traces.labels.empty());  // it had not started
    EXPECT_EQ(m.free_requests.size(), 2u);
    // Releasing an NPC's requests.
    m.release_requests(5);
    EXPECT_EQ(m.pending.size(), 13u);
    EXPECT_FALSE(m.head_request_waiting(5));
    EXPECT_TRUE(m.head_request_waiting(2));
    EXPECT_EQ(m.find_queued_request(4, 1), m.pending[2]);
    EXPECT_EQ(error_of([&] { m.update(NpcPlayerSlotQuery{}); }),
              "NPC route: the manager's update needs the player slots (003fb8d0)");
}

TEST(NpcRegionGroups, RegionAtPicksTheNearerNodeOfOverlappingBoxes) {
    NpcNodeGraph g;
    // Region 0: nodes at x 0 and 10; region 1: nodes at x 8 and 20.
    g.nodes = {node_at(0, 0, 0), node_at(10, 0, 0), node_at(8, 0, 0, {}, 0x08, 1),
               node_at(20, 0, 0, {}, 0x01, 1)};
    NpcRegionGroups r;
    r.groups = {{0, 1}, {2, 3}};
    EXPECT_EQ(r.region_at(g, {8.8f, 0, 0, 1}, -1, std::nullopt, "test"), 1);  // node 2 nearer
    EXPECT_EQ(r.region_at(g, {9.5f, 0, 0, 1}, -1, std::nullopt, "test"), 0);
    EXPECT_EQ(r.region_at(g, {8.8f, 0, 0, 1}, 0, std::nullopt, "test"), 0);  // the hint holds it
    EXPECT_EQ(r.region_at(g, {13, 0, 0, 1}, -1, std::nullopt, "test"), 1);   // in box 1 only
    // Equal distances (nodes 1 and 2 both 1.0 away): the earlier region keeps it.
    EXPECT_EQ(r.region_at(g, {9, 0, 0, 1}, -1, std::nullopt, "x"), 0);
    EXPECT_EQ(r.region_at(g, {9, 0, 0, 1}, 1, std::nullopt, "x"), 1);  // unless hinted
    EXPECT_EQ(r.region_at(g, {100, 0, 0, 1}, -1, std::nullopt, "x"), -1);
    EXPECT_EQ(error_of([&] {
                  r.region_at(g, {0, 0, 0, 1}, 2, std::nullopt, "x");
              }),
              "NPC route: region 2 outside the groups");
    // A first region without a Nav or Path node needs the caller's value.
    g.nodes[0].flags = g.nodes[1].flags = 0x01;
    NpcRegionGroups plain;
    plain.groups = {{0, 1}, {2, 3}};
    EXPECT_EQ(plain.region_at(g, {9, 0, 0, 1}, -1, 1.0f, "x"), 0);
    EXPECT_EQ(error_of([&] {
                  plain.region_at(g, {9, 0, 0, 1}, -1, std::nullopt, "");
              }),
              "NPC route: 0015d790 with a first region without a Nav or Path node compares the "
              "caller's f20, which this call site does not host (unnamed caller)");
    // No groups at all: -1 for every position, whatever the hint.
    NpcRegionGroups none;
    EXPECT_EQ(none.region_at(g, {0, 0, 0, 1}, 0, std::nullopt, "x"), -1);
}

PopulationNode pop_node(std::uint32_t id) {
    PopulationNode n;
    n.id = id;
    n.value_a = 1;
    n.value_b = 0xFFFFFFFFu;
    n.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return n;
}

TEST(ReadGrpSections, StructPackedGroups) {
    Population p = test::minimal_population();
    for (std::uint32_t i = 0; i < 5; ++i) p.nodes.push_back(pop_node(0x10000u + i));
    struct Case {
        std::vector<std::uint8_t> payload;
        std::uint32_t count;
        std::string error;
    };
    std::vector<std::uint8_t> outside = test::kGrpTwoGroups;
    outside[24] = 5;  // the last index equals the node count
    std::vector<std::uint8_t> top_bit = test::kGrpTwoGroups;
    top_bit[27] = 0x80;
    const Case cases[] = {
        {test::kGrpTwoGroups, 2, ""},
        {{}, 0, ""},
        {test::kGrpOneNodeTooLong, 2, "GRP: a group larger than its section"},
        {outside, 2, "GRP: a node index outside the node collection"},
        {top_bit, 2, "GRP: a node index outside the node collection"},
        {test::kGrpTwoGroups, 3, "GRP: truncated section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Population expected = p;
        // Another section follows, so the file holds bytes past the group.
        const bool last = c.error == "GRP: truncated section";
        std::vector<test::SectionBytes> extra = {{"GRP", c.count, c.payload}};
        if (!last) extra.push_back({"BUG", 0, {}});
        const std::vector<std::uint8_t> bytes = test::pop_file_of(expected, extra);
        const Population loaded = load_population(bytes);
        if (c.error.empty()) {
            const auto groups = read_grp_sections(bytes, loaded);
            EXPECT_EQ(groups.size(), c.count);
            if (c.count == 2) {
                EXPECT_EQ(groups, (std::vector<std::vector<std::uint32_t>>{{0, 1, 2}, {3, 4}}));
            }
        } else {
            EXPECT_EQ(error_of([&] { read_grp_sections(bytes, loaded); }), c.error);
        }
    }
    EXPECT_TRUE(read_grp_sections(test::pop_file_of(p), p).empty());
}

// Another tag four bytes after "GRP:" ends its section inside its own header
// (the scan takes any aligned tag): the section is refused before its sizes
// are taken as room for a group of billions of nodes.
TEST(ReadGrpSections, SectionEndingInsideItsHeader) {
    Population p = test::minimal_population();
    for (std::uint32_t i = 0; i < 5; ++i) p.nodes.push_back(pop_node(0x10000u + i));
    std::vector<std::uint8_t> payload = {0xF0, 0xFF, 0xFF, 0xFF};  // one group of 0xFFFFFFF0 nodes
    payload.resize(64, 0);
    std::vector<std::uint8_t> bytes = test::pop_file_of(p, {{"GRP", 1, payload}, {"BUG", 0, {}}});
    Population loaded = load_population(bytes);
    const auto grp = std::find_if(loaded.sections.begin(), loaded.sections.end(),
                                  [](const PopulationSection& s) { return s.tag == "GRP"; });
    ASSERT_NE(grp, loaded.sections.end());
    grp->end = grp->start + 4;
    EXPECT_EQ(error_of([&] { read_grp_sections(bytes, loaded); }), "GRP: groups beyond the section");
}

}  // namespace tovik::npc_route_manager_test
