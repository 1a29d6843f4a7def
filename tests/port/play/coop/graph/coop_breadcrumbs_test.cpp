/*
 * Exercises the graph side of the coop partner's breadcrumbs: link codes, tuning defaults, node
 * and link insertion, join candidates, coverage, route search and link disabling. Tests that need
 * a graph build their own level, so no state passes between them. Level nodes are added first,
 * then reserve() fixes the base index and makes room; from then on add_link stores links of nodes
 * below the base in extra_links instead of the node's own list. Expected results rest on the
 * default tuning, so a changed default can push a case across its limit.
 */
#include "coop_breadcrumbs.h"

#include <gtest/gtest.h>

#include "coop_test_level.h"
#include "error_text.h"

namespace coop_breadcrumbs_test {
namespace {

using tovik::CoopLinkType;
using tovik::CoopPartnerTuning;
using tovik::CoopTraversal;
using tovik::NpcNodeGraph;
using tovik::test::coop_links_text;
using tovik::test::coop_point;
using tovik::test::CoopTestLevel;
using tovik::test::error_of;
namespace coop_graph = tovik::coop_graph;

// A kind can have a name and still no link code: buddy climb and jump yield -1. Drop and walk
// bridge share code 2, so a code can't be turned back into a kind. Values past the last kind fall
// back to "?" and -1.
TEST(CoopLinkTypes, NamesAndLinkTypesOfEveryKind) {
    struct Case {
        std::uint8_t kind;
        const char* name;
        std::int32_t link;
    };
    const Case cases[] = {
        {0, "none", -1},       {1, "climb", 4}, {2, "climb down", 11},  {3, "crawl", 8},
        {4, "ladder", 3},      {5, "drop", 2},  {6, "buddy climb", -1}, {7, "jump", -1},
        {8, "walk bridge", 2}, {9, "?", -1},    {255, "?", -1},
    };
    for (const Case& c : cases) {
        // Widened to int for the failure message, because a std::uint8_t would be streamed as a
        // character.
        EXPECT_STREQ(tovik::coop_link_type_name(c.kind), c.name) << int{c.kind};
        EXPECT_EQ(tovik::coop_link_code(c.kind), c.link) << int{c.kind};
    }
}

// Worked distances and frame counts in the tests rest on these numbers; with resend_frames at 150,
// for example, a stalled crumb sent at frame 100 is sent again at frame 250.
TEST(CoopBreadcrumbGraph, TuningDefaults) {
    const CoopPartnerTuning t;
    EXPECT_FLOAT_EQ(t.trail_spacing, 2.2f);
    EXPECT_FLOAT_EQ(t.down_height, 0.8f);
    EXPECT_EQ(t.settle_frames, 6u);
    EXPECT_EQ(t.landing_frames, 30u);
    EXPECT_FLOAT_EQ(t.jump_distance, 5.0f);
    EXPECT_EQ(t.standing_places, 96u);
    EXPECT_FLOAT_EQ(t.join_radius, 10.0f);
    EXPECT_FLOAT_EQ(t.join_height, 1.5f);
    EXPECT_EQ(t.max_joins, 2u);
    EXPECT_EQ(t.trail_search_places, 24u);
    EXPECT_FLOAT_EQ(t.trail_step, 6.0f);
    EXPECT_FLOAT_EQ(t.cover_radius, 3.0f);
    EXPECT_FLOAT_EQ(t.snap_min, 0.6f);
    EXPECT_FLOAT_EQ(t.snap_window, 0.6f);
    EXPECT_FLOAT_EQ(t.route_factor, 3.0f);
    EXPECT_FLOAT_EQ(t.route_slack, 15.0f);
    EXPECT_FLOAT_EQ(t.arrival_radius, 1.5f);
    EXPECT_FLOAT_EQ(t.arrival_height, 1.0f);
    EXPECT_EQ(t.crumb_timeout_frames, 1200u);
    EXPECT_EQ(t.resend_frames, 150u);
    EXPECT_FLOAT_EQ(t.progress_distance, 0.5f);
    EXPECT_EQ(t.max_resends, 2u);
    EXPECT_EQ(t.max_pending, 8u);
    EXPECT_EQ(t.max_walking_nodes, 16u);
    EXPECT_EQ(t.node_capacity, 4096u);
    EXPECT_FLOAT_EQ(t.bridge_shortcut, 8.0f);
    EXPECT_FLOAT_EQ(t.bridge_shortcut_height, 2.5f);
    EXPECT_EQ(t.bridge_places, 40u);
    EXPECT_EQ(t.bridge_node_margin, 256u);
    EXPECT_FLOAT_EQ(t.bridge_stuck_seconds, 3.0f);
    EXPECT_EQ(t.bridge_retry_frames, 300u);
}

// Appending must not reallocate nodes, or pointers into the array would dangle. Two level nodes
// plus node_capacity 4096 give the minimum capacity, and there is one extra list for each node
// present at reserve(). The address is taken after reserve(), so a reallocation in the loop would
// show.
TEST(CoopBreadcrumbGraph, ReservedRoomKeepsTheNodesInPlaceAndGivesNodNodesExtraLists) {
    CoopTestLevel level;
    level.add_node(0, 0, 0);
    level.add_node(5, 0, 0);
    level.reserve();
    EXPECT_GE(level.graph.nodes.capacity(), 2u + 4096u);
    EXPECT_EQ(level.graph.extra_links.size(), 2u);
    const tovik::NpcPathNode* first = level.graph.nodes.data();
    std::uint32_t id = tovik::kCoopFirstBreadcrumbId;
    for (int i = 0; i < 4096; ++i) {
        coop_graph::append_node(level.graph, coop_point(float(i), 9, 0), -1, id);
    }
    EXPECT_EQ(level.graph.nodes.data(), first);
    EXPECT_EQ(level.graph.nodes[2].id_word, 0x80010001u);
    EXPECT_EQ(level.graph.nodes[2].flags, 0x80u);
    EXPECT_EQ(id, 0x80010001u + 4096u);
}

// The base index decides where a link is stored: nodes 0 and 1 existed at reserve() and use
// extra_links, while node 2 came later and uses its own list. A link that is too short throws
// before anything is stored.
TEST(CoopBreadcrumbGraph, LinksBelowTwoThrowAndLandInTheRightList) {
    CoopTestLevel level;
    const auto a = level.add_node(0, 0, 0);
    const auto b = level.add_node(2, 0, 0);
    level.reserve();  // base 2
    const auto c = level.add_node(5, 0, 0);
    const auto d = level.add_node(1.99f, 0, 0);
    // Exactly 2.0 passes; the NOD node's link goes to its extra list.
    EXPECT_TRUE(coop_graph::add_link(level.graph, level.base(), a, b, 2));
    // A link with the same target and value is refused with false, not with an error. A different
    // value makes a separate link, and false as the last argument lets the exact duplicate in.
    EXPECT_FALSE(coop_graph::add_link(level.graph, level.base(), a, b, 2));
    EXPECT_TRUE(coop_graph::add_link(level.graph, level.base(), a, b, 3));
    EXPECT_TRUE(coop_graph::add_link(level.graph, level.base(), a, b, 2, false));
    EXPECT_TRUE(level.graph.nodes[0].links.empty());
    EXPECT_EQ(coop_links_text(level.graph, a), "1:2 1:3 1:2");
    // Above base the node's own list takes it.
    EXPECT_TRUE(coop_graph::add_link(level.graph, level.base(), c, a, 2));
    EXPECT_EQ(coop_links_text(level.graph, c), "0:2");
    EXPECT_EQ(error_of([&] { coop_graph::add_link(level.graph, level.base(), a, d, 2); }),
              "Coop breadcrumbs: a link not longer than 2.0");
    EXPECT_EQ(coop_links_text(level.graph, a), "1:2 1:3 1:2");
}

TEST(CoopBreadcrumbGraph, NodeCountsAndHostTestsAreChecked) {
    CoopTestLevel level;
    level.add_node(0, 0, 0);
    level.add_node(5, 0, 0);
    // The first count may not exceed the second, as 2 and 1 do here, and the second may not exceed
    // the graph's two nodes, as 3 does below.
    EXPECT_EQ(error_of([&] { coop_graph::check_node_counts(level.graph, 2, 1); }),
              "Coop breadcrumbs: the node counts are out of order");
    EXPECT_EQ(error_of([&] { coop_graph::check_node_counts(level.graph, 1, 3); }),
              "Coop breadcrumbs: the node counts are out of order");
    EXPECT_EQ(error_of([&] { coop_graph::check_node_counts(level.graph, 2, 2); }), "");
    tovik::CoopBreadcrumbHost host = level.host();
    host.region = nullptr;
    EXPECT_EQ(error_of([&] { coop_graph::check_host_tests(host); }),
              "Coop breadcrumbs: the host's clear line and region tests are not linked");
    CoopTraversal climb;
    climb.kind = CoopLinkType::climb;
    host.clear_line = nullptr;
    EXPECT_EQ(error_of([&] {
                  tovik::coop_partner_route_exists(level.graph, climb, CoopPartnerTuning{}, host);
              }),
              "Coop breadcrumbs: the host's clear line test is not linked");
}

// Candidates around the origin come nearest first, and a tie goes to the lower index: extra_only
// at 3.0, then far_left and far_right at 4.0. A node needs a link in either list, a region, a
// clear line and a distance from the trail spacing of 2.2 up to the join radius of 10.0, so close
// at 2.0 and anchor at 30.0 drop out.
TEST(CoopBreadcrumbGraph, JoinCandidatesFollowTheRule) {
    CoopTestLevel level;
    const auto far_left = level.add_node(-4, 0, 0);   // 4.0, tie with far_right
    const auto far_right = level.add_node(4, 0, 0);   // 4.0
    const auto extra_only = level.add_node(0, 3, 0);  // links only in the extra list
    const auto bare = level.add_node(0, -1, 0);       // no links at all
    const auto close = level.add_node(0, 2.0f, 0);    // below the spacing in 3-D
    const auto high = level.add_node(1, 1, 1.6f);     // above the height tolerance
    const auto no_region = level.add_node(3, 0, 0);
    const auto anchor = level.add_node(30, 0, 0);
    level.link(far_left, anchor);
    level.link(far_right, anchor);
    level.link(close, anchor);
    level.link(high, anchor);
    level.link(no_region, anchor);
    level.graph.nodes[static_cast<std::size_t>(no_region)].region = -1;
    level.reserve();
    level.graph.extra_links[static_cast<std::size_t>(extra_only)].push_back({anchor, 2});
    (void)bare;
    const auto host = level.host();
    const CoopPartnerTuning tuning;
    auto candidates = [&](std::uint64_t limit) {
        return coop_graph::join_candidates(level.graph, level.graph.node_count(),
                                           coop_point(0, 0, 0), tuning, host, {}, nullptr, limit);
    };
    EXPECT_EQ(candidates(8), (std::vector<std::int32_t>{extra_only, far_left, far_right}));
    EXPECT_EQ(candidates(2), (std::vector<std::int32_t>{extra_only, far_left}));
    // A wall between the point and a candidate passes over it.
    level.walls.push_back({-0.5f, 2.5f, 0.5f, 2.5f});
    // The limit counts accepted candidates. The wall at y = 2.5 hides extra_only at y = 3, so
    // far_right moves up into second place instead of the list shrinking to one.
    EXPECT_EQ(candidates(2), (std::vector<std::int32_t>{far_left, far_right}));
}

CoopTraversal coop_traversal(CoopLinkType kind, tovik::NpcVec4 start, tovik::NpcVec4 end) {
    CoopTraversal t;
    t.kind = kind;
    t.start = start;
    t.end = end;
    return t;
}

// A traversal is covered when links with its own code start and end within cover_radius, 3.0, of
// its ends. In the first case the start is 1.0 from bottom and the end sqrt(5), about 2.24, from
// top. The ladder case has the same points but fails on the code, 3 against 4.
TEST(CoopBreadcrumbGraph, CoverageByExistingTypedLinks) {
    CoopTestLevel level;
    const auto bottom = level.add_node(0, 0, 0);
    const auto top = level.add_node(0, 1, 4);
    const auto far_top = level.add_node(20, 1, 4);
    const auto crawl_in = level.add_node(40, 0, 0);
    const auto crawl_mid = level.add_node(43, 0, 0);
    const auto crawl_mid2 = level.add_node(50, 0, 0);
    const auto crawl_out = level.add_node(53, 0, 0);
    level.one_way(bottom, top, tovik::kCoopClimbLink);
    // No link bridges 43 to 50, so no single link spans the whole crawl: the first piece matches
    // its entry and the second its exit.
    level.one_way(crawl_in, crawl_mid, tovik::kCoopCrawlLink);
    level.one_way(crawl_mid2, crawl_out, tovik::kCoopCrawlLink);
    (void)far_top;
    const CoopPartnerTuning tuning;
    struct Case {
        const char* what;
        CoopTraversal t;
        bool covered;
    };
    // The end is 20 away from top, but the landing is about 1.1 from it and is matched in place of
    // the end.
    CoopTraversal landing =
        coop_traversal(CoopLinkType::climb, coop_point(1, 0, 0), coop_point(20, 1, 4));
    landing.has_landing = true;
    landing.landing = coop_point(0.5f, 2, 4);
    const Case cases[] = {
        {"climb near both ends",
         coop_traversal(CoopLinkType::climb, coop_point(1, 0, 0), coop_point(2, 2, 4)), true},
        {"climb ending far",
         coop_traversal(CoopLinkType::climb, coop_point(1, 0, 0), coop_point(20, 1, 4)), false},
        {"climb with a landing near the link's end", landing, true},
        {"ladder over a climb link",
         coop_traversal(CoopLinkType::ladder, coop_point(1, 0, 0), coop_point(2, 2, 4)), false},
        {"a jump has no link type",
         coop_traversal(CoopLinkType::jump, coop_point(1, 0, 0), coop_point(2, 2, 4)), false},
        {"crawl over two pieces",
         coop_traversal(CoopLinkType::crawl, coop_point(40, 1, 0), coop_point(53, 1, 0)), true},
        {"crawl out far",
         coop_traversal(CoopLinkType::crawl, coop_point(40, 1, 0), coop_point(60, 1, 0)), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::coop_traversal_covered(level.graph, c.t, tuning), c.covered) << c.what;
    }
    // A disabled link covers nothing.
    level.graph.nodes[static_cast<std::size_t>(bottom)].links[0].target = -1;
    EXPECT_FALSE(tovik::coop_traversal_covered(level.graph, cases[0].t, tuning));
}

TEST(CoopBreadcrumbGraph, RouteTestBoundAndNeverFollowedLinks) {
    // start (0,0) -> a (0,0) -> b (10,0) -> goal (10,0): bound 3 * 10 + 15 = 45.
    CoopTestLevel level;
    const auto a = level.add_node(0, 1, 0);
    const auto b = level.add_node(10, 1, 0);
    level.one_way(a, b, tovik::kCoopWalkLink);
    level.one_way(b, a, tovik::kCoopWalkLink);
    const CoopPartnerTuning tuning;
    const auto host = level.host();
    CoopTraversal t =
        coop_traversal(CoopLinkType::climb, coop_point(0, 0, 0), coop_point(10, 0, 0));
    EXPECT_TRUE(tovik::coop_partner_route_exists(level.graph, t, tuning, host));

    // Cost exactly the bound: 1 (source) + 10 + 1 (to the goal) = 12 with a
    // bound of 3 * d + slack chosen to be 12.
    CoopPartnerTuning exact = tuning;
    // A zero factor takes the distance out of the bound, leaving the slack: 0 * 10 + 12 = 12. A
    // cost equal to the bound passes, and 11.99 is already too little.
    exact.route_factor = 0.0f;
    exact.route_slack = 12.0f;
    EXPECT_TRUE(tovik::coop_partner_route_exists(level.graph, t, exact, host));
    exact.route_slack = 11.99f;
    EXPECT_FALSE(tovik::coop_partner_route_exists(level.graph, t, exact, host));

    level.graph.nodes[static_cast<std::size_t>(a)].links[0].value = tovik::kCoopNeverFollowedLink;
    EXPECT_FALSE(tovik::coop_partner_route_exists(level.graph, t, tuning, host));

    // A crawl is never routed, even along a link.
    level.graph.nodes[static_cast<std::size_t>(a)].links[0].value = tovik::kCoopWalkLink;
    // The link is restored first, so the graph is the one that passed as a climb and the kind
    // alone causes the refusal.
    t.kind = CoopLinkType::crawl;
    EXPECT_FALSE(tovik::coop_partner_route_exists(level.graph, t, tuning, host));
}

TEST(CoopBreadcrumbGraph, RouteTestEndpointsNeedALinkAndAClearLine) {
    CoopTestLevel level;
    const auto a = level.add_node(0, 1, 0);
    const auto b = level.add_node(10, 1, 0);
    level.reserve();
    const CoopPartnerTuning tuning;
    const auto host = level.host();
    const CoopTraversal t =
        coop_traversal(CoopLinkType::drop, coop_point(0, 0, 0), coop_point(10, 0, 0));
    EXPECT_FALSE(tovik::coop_partner_route_exists(level.graph, t, tuning, host));
    // Links in the extra lists alone make them endpoints.
    level.graph.extra_links[static_cast<std::size_t>(a)].push_back({b, 2});
    level.graph.extra_links[static_cast<std::size_t>(b)].push_back({a, 2});
    EXPECT_TRUE(tovik::coop_partner_route_exists(level.graph, t, tuning, host));
    // The wall at y = 0.5 crosses the line from the start (0, 0) to a at (0, 1) and leaves the
    // goal's side open. One blocked end is enough to lose the route.
    level.walls.push_back({-1, 0.5f, 1, 0.5f});
    EXPECT_FALSE(tovik::coop_partner_route_exists(level.graph, t, tuning, host));
}

TEST(CoopBreadcrumbGraph, DisablingTheTypedLinksOfAGivenUpCrumb) {
    CoopTestLevel level;
    const auto a = level.add_node(0, 0, 0);
    const auto b = level.add_node(0, 0, 4);
    const auto c = level.add_node(0, 3, 4);
    const auto outside = level.add_node(5, 0, 0);
    level.one_way(a, b, tovik::kCoopClimbLink);
    level.one_way(a, outside, tovik::kCoopClimbLink);
    level.one_way(b, c, tovik::kCoopWalkLink);
    const std::vector<std::int32_t> crumb{a, b, c, 99};
    // Drop has the same code as a plain walk link, and b to c is such a link inside the crumb.
    // Returning 0 here, and for the walk bridge below, keeps ordinary walking links from being
    // cut. Index 99 lies outside the graph and is skipped.
    EXPECT_EQ(tovik::coop_disable_typed_links(level.graph, crumb,
                                              static_cast<std::uint8_t>(CoopLinkType::drop)),
              0u);
    EXPECT_EQ(tovik::coop_disable_typed_links(level.graph, crumb,
                                              static_cast<std::uint8_t>(CoopLinkType::walk_bridge)),
              0u);
    EXPECT_EQ(tovik::coop_disable_typed_links(level.graph, crumb,
                                              static_cast<std::uint8_t>(CoopLinkType::climb)),
              1u);
    // The disabled link keeps its slot and value while its target becomes -1, so the other entries
    // don't shift. The climb to outside survives because that node is not in the crumb.
    EXPECT_EQ(coop_links_text(level.graph, a), "-1:4 3:4");
    EXPECT_EQ(coop_links_text(level.graph, b), "2:2");
}

}  // namespace
}  // namespace coop_breadcrumbs_test
