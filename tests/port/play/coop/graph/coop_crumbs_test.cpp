/*
 * Checks how one traversal of the player becomes a chain of graph nodes and links for the partner,
 * and how a walking trail grows from the chain's goal until it meets the level's graph.
 * coop_install_crumb reuses or adds nodes, links them by kind and joins them to nearby level
 * nodes; unsuitable geometry comes back as installed false with a reason, while misuse or a full
 * graph throws. coop_restart_trail then takes the chain, and coop_add_walking_node extends it
 * until a join, a long step or the node limit closes the trail.
 */
#include "coop_crumbs.h"

#include <gtest/gtest.h>

#include "coop_test_level.h"
#include "error_text.h"

namespace coop_crumbs_test {
namespace {

using tovik::CoopCrumbChain;
using tovik::CoopLinkType;
using tovik::CoopPartnerTuning;
using tovik::CoopTraversal;
using tovik::NpcVec4;
using tovik::test::coop_links_text;
using tovik::test::coop_point;
using tovik::test::CoopTestLevel;
using tovik::test::error_of;

CoopTraversal crumb_traversal(CoopLinkType kind, NpcVec4 start, NpcVec4 end) {
    CoopTraversal t;
    t.kind = kind;
    t.start = start;
    t.end = end;
    return t;
}

// A level with one linked pair of floor nodes.
struct CrumbLevel {
    CoopTestLevel level;
    std::int32_t a = -1, b = -1;
    std::uint32_t next_id = tovik::kCoopFirstBreadcrumbId;
    CoopPartnerTuning tuning;
    std::string reason;

    CrumbLevel(NpcVec4 pa, NpcVec4 pb) {
        a = level.add_node(pa[0], pa[1], pa[2]);
        b = level.add_node(pb[0], pb[1], pb[2]);
        level.link(a, b);
    }
    CoopCrumbChain install(const CoopTraversal& t, std::vector<std::int32_t> remembered = {}) {
        // The base is 0 until reserve() has run. Reserving once, at the first install, keeps nodes
        // from earlier installs above the base, where their links go to their own lists.
        if (level.base() == 0) level.reserve();
        CoopCrumbChain chain;
        const auto host = level.host();
        tovik::coop_install_crumb(chain, level.graph, level.base(), level.base(), t, tuning, host,
                                  next_id, remembered, reason);
        return chain;
    }
    NpcVec4 at(std::int32_t node) const { return level.graph.node_position(node); }
};

TEST(CoopCrumbInstall, AClimbShorterThanALinkNeedsALanding) {
    CrumbLevel l(coop_point(-3, 0, 0), coop_point(-8, 0, 0));
    // The 1.9 from start to end is under the link minimum of 2.0. The refusal leaves no node
    // behind and uses up no id.
    CoopTraversal t =
        crumb_traversal(CoopLinkType::climb, coop_point(0, 0, 0), coop_point(0, 0, 1.9f));
    CoopCrumbChain chain = l.install(t);
    EXPECT_FALSE(chain.installed);
    EXPECT_EQ(l.reason, "the traversal is shorter than a link");
    EXPECT_EQ(l.level.graph.node_count(), 2);

    t.has_landing = true;
    t.landing = coop_point(0, 2.4f, 1.8f);  // 3.0 from the start
    chain = l.install(t);
    ASSERT_TRUE(chain.installed);
    ASSERT_EQ(chain.nodes.size(), 2u);
    // With a landing the climb ends there, not at its end point. The landing is 1.8 above the
    // level nodes, over join_height 1.5, so the top joins nothing.
    EXPECT_EQ(l.at(chain.goal_node), t.landing);
    EXPECT_EQ(chain.start_node, chain.nodes[0]);
    EXPECT_EQ(chain.joins, (std::vector<std::int32_t>{l.a, l.b}));
    EXPECT_FALSE(chain.end_joined);
    EXPECT_EQ(chain.links_added, 5u);  // the climb, and each join both ways
    EXPECT_EQ(coop_links_text(l.level.graph, chain.nodes[0]), "3:4 0:2 1:2");
    EXPECT_EQ(coop_links_text(l.level.graph, chain.nodes[1]), "");
    EXPECT_EQ(l.level.graph.nodes[2].id_word, 0x80010001u);
    EXPECT_EQ(l.level.graph.nodes[3].id_word, 0x80010002u);
    EXPECT_EQ(l.level.graph.nodes[3].flags, 0x80u);
}

TEST(CoopCrumbInstall, ALadderSnapsOutOfAnAwkwardStartOrReusesANearNode) {
    {
        // The start is 1.6 from a: too near for a link of 2.0, yet too far for a to be reused. The
        // new node is moved out to 2.06 so that the join is long enough. At 1.0, in the block
        // below, the ladder starts from a itself.
        CrumbLevel l(coop_point(0, 0, 0), coop_point(-5, 0, 0));
        const CoopCrumbChain chain = l.install(
            crumb_traversal(CoopLinkType::ladder, coop_point(1.6f, 0, 0), coop_point(1.6f, 0, 5)));
        ASSERT_TRUE(chain.installed);
        ASSERT_EQ(chain.nodes.size(), 2u);
        EXPECT_NEAR(tovik::coop_distance(l.at(chain.nodes[0]), l.at(l.a)), 2.06f, 1e-5f);
        EXPECT_EQ(chain.joins, (std::vector<std::int32_t>{l.a, l.b}));
        EXPECT_EQ(coop_links_text(l.level.graph, chain.nodes[0]), "3:3 0:2 1:2");
    }
    {
        CrumbLevel l(coop_point(0, 0, 0), coop_point(-5, 0, 0));
        const CoopCrumbChain chain = l.install(
            crumb_traversal(CoopLinkType::ladder, coop_point(1.0f, 0, 0), coop_point(1.0f, 0, 5)));
        ASSERT_TRUE(chain.installed);
        EXPECT_EQ(chain.nodes, (std::vector<std::int32_t>{l.a, 2}));
        EXPECT_EQ(chain.start_node, l.a);
        EXPECT_EQ(chain.joins[0], l.a);
        // The level node's own list is untouched; its extra list takes the ladder.
        EXPECT_EQ(l.level.graph.nodes[0].links.size(), 1u);
        EXPECT_EQ(l.level.graph.extra_links[0].front(), (tovik::NpcNodeLink{2, 3}));
    }
}

TEST(CoopCrumbInstall, ACrawlWithEveryPathPointNearTheExitIsPlaceEntryExit) {
    CrumbLevel l(coop_point(-6, 0, 0), coop_point(-11, 0, 0));
    CoopTraversal t =
        crumb_traversal(CoopLinkType::crawl, coop_point(0, 0, 0), coop_point(5, 0, 0));
    t.standing_places = {coop_point(-3, 0, 0), coop_point(-1, 0, 0)};
    // These points are 1.5 and 0.6 from the exit, under the link minimum, so neither becomes a
    // node and the entry links straight to the exit.
    t.path = {coop_point(3.5f, 0, 0), coop_point(4.4f, 0, 0)};
    const CoopCrumbChain chain = l.install(t);
    ASSERT_TRUE(chain.installed);
    ASSERT_EQ(chain.nodes.size(), 3u);
    EXPECT_EQ(l.at(chain.nodes[0]), coop_point(-3, 0, 0));
    EXPECT_EQ(l.at(chain.nodes[1]), coop_point(0, 0, 0));
    EXPECT_EQ(l.at(chain.nodes[2]), coop_point(5, 0, 0));
    // The entry reaches the standing place and the exit by crawl links. Both pieces run both ways,
    // which makes 4 links, and joining the place to a and b, 3.0 and 8.0 away, adds 4 more.
    EXPECT_EQ(coop_links_text(l.level.graph, chain.nodes[1]), "2:8 4:8");
    EXPECT_EQ(chain.links_added, 8u);

    t.standing_places = {coop_point(-1, 0, 0)};
    EXPECT_FALSE(l.install(t).installed);
    EXPECT_EQ(l.reason, "no standing place before the crawl's entry");
    t.standing_places = {coop_point(-3, 0, 0)};
    t.end = coop_point(1, 0, 0);
    t.path.clear();
    EXPECT_FALSE(l.install(t).installed);
    EXPECT_EQ(l.reason, "the crawl is shorter than a link");
}

TEST(CoopCrumbInstall, ADropIsOneWalkLinkDown) {
    CrumbLevel l(coop_point(0, 0, 5), coop_point(-5, 0, 5));
    const CoopCrumbChain chain =
        l.install(crumb_traversal(CoopLinkType::drop, coop_point(2, 0, 5), coop_point(4, 0, 0)));
    ASSERT_TRUE(chain.installed);
    EXPECT_EQ(chain.nodes, (std::vector<std::int32_t>{l.a, 2}));
    // The drop link runs one way, and the level nodes lie 5 above the landing, out of join height,
    // so the lower node has no links.
    EXPECT_EQ(coop_links_text(l.level.graph, 2), "");
    // Own list, then the extra list: the drop and the start join.
    EXPECT_EQ(coop_links_text(l.level.graph, l.a), "1:2 2:2 1:2");
}

TEST(CoopCrumbInstall, TheTrailPrefixWalksBackAtMostTwentyFourPlaces) {
    struct Case {
        const char* what;
        int places;
        float gap;  // before the oldest place
        const char* reason;
    };
    const Case cases[] = {
        {"too many places", 30, 0.0f,
         "no node within 10.000000 on a clear line of the player's last 24 standing places"},
        {"places run out", 10, 0.0f,
         "no node within 10.000000 on a clear line of the player's trail"},
        {"a gap in the trail", 30, 7.0f, "the player's trail breaks before a join"},
    };
    for (const Case& c : cases) {
        CrumbLevel l(coop_point(100, 0, 0), coop_point(105, 0, 0));
        CoopTraversal t =
            crumb_traversal(CoopLinkType::climb, coop_point(0, 0, 0), coop_point(0, 0, 3));
        for (int k = c.places; k >= 1; --k) {
            // The gap shifts the fourth-newest place and all older ones. The step from -6.6 to
            // -15.8 is then 9.2, more than trail_step, 6.0.
            const float gap = k > 3 ? c.gap : 0.0f;
            t.standing_places.push_back(coop_point(-2.2f * k - gap, 0, 0));
        }
        EXPECT_FALSE(l.install(t).installed) << c.what;
        EXPECT_EQ(l.reason, c.reason) << c.what;
        EXPECT_EQ(l.level.graph.node_count(), 2) << c.what;
    }
}

TEST(CoopCrumbInstall, ThePrefixJoinsWhereTheTrailMeetsTheGraph) {
    CrumbLevel l(coop_point(-20, 0, 0), coop_point(-25, 0, 0));
    CoopTraversal t =
        crumb_traversal(CoopLinkType::climb, coop_point(0, 0, 0), coop_point(0, 0, 3));
    for (int k = 6; k >= 1; --k) t.standing_places.push_back(coop_point(-2.5f * k, 0, 0));
    const CoopCrumbChain chain = l.install(t);
    ASSERT_TRUE(chain.installed);
    // -2.5 .. -10.0: the place at -10.0 is the first within 10.0 of node a.
    ASSERT_EQ(chain.nodes.size(), 6u);
    EXPECT_EQ(l.at(chain.nodes[0]), coop_point(-10, 0, 0));
    // start_node is where the climb begins, not the first node of the prefix: four standing places
    // come before it, oldest first.
    EXPECT_EQ(chain.start_node, chain.nodes[4]);
    EXPECT_EQ(chain.joins, (std::vector<std::int32_t>{l.a}));
}

TEST(CoopCrumbInstall, AGraphWithoutReservedRoomIsFull) {
    CrumbLevel l(coop_point(-3, 0, 0), coop_point(-8, 0, 0));
    // Without reserve(), and with spare capacity given back, no slot is free. Growing the array
    // could move the nodes, so the install throws instead.
    l.level.graph.nodes.shrink_to_fit();
    CoopCrumbChain chain;
    const auto host = l.level.host();
    EXPECT_EQ(
        error_of([&] {
            tovik::coop_install_crumb(
                chain, l.level.graph, 2, 2,
                crumb_traversal(CoopLinkType::climb, coop_point(0, 0, 0), coop_point(0, 0, 3)),
                l.tuning, host, l.next_id, {}, l.reason);
        }),
        "Coop breadcrumbs: the node graph is full (2 nodes; reserve node_capacity before the "
        "route manager links the graph)");
    // The graph is still full here, yet the error is about the jump, so the kind is checked before
    // the room.
    EXPECT_EQ(error_of([&] {
                  tovik::coop_install_crumb(
                      chain, l.level.graph, 2, 2,
                      crumb_traversal(CoopLinkType::jump, coop_point(0, 0, 0), coop_point(0, 0, 3)),
                      l.tuning, host, l.next_id, {}, l.reason);
              }),
              "Coop breadcrumbs: no link type for a jump");
}

// A climb whose top joins nothing, with the walking trail started from it.
struct TrailLevel : CrumbLevel {
    tovik::CoopTrail trail;
    CoopCrumbChain chain;
    // The level nodes lie 3 below the climb's top, outside join_height 1.5, so the trail starts
    // out open.
    TrailLevel() : CrumbLevel(coop_point(-3, 0, 0), coop_point(-8, 0, 0)) {}
    // A test must add its own level nodes before this call, because the first install reserves the
    // graph and fixes the base.
    void start() {
        chain =
            install(crumb_traversal(CoopLinkType::climb, coop_point(0, 0, 0), coop_point(0, 0, 3)));
        tovik::coop_restart_trail(trail, chain);
    }
    tovik::CoopWalkingStep walk(float x, float y) {
        tovik::CoopWalkingStep step;
        const auto host = level.host();
        tovik::coop_add_walking_node(step, trail, level.graph, level.base(), level.base(),
                                     coop_point(x, y, 3), tuning, host, next_id, {});
        return step;
    }
};

TEST(CoopWalkingTrail, NodesEveryTrailSpacingAndNoSeventeenth) {
    TrailLevel l;
    l.start();
    ASSERT_TRUE(l.trail.active);
    EXPECT_EQ(l.trail.last_node, l.chain.goal_node);
    // 2.1 is under trail_spacing, 2.2. A sample at exactly 2.2 makes a node and links it to the
    // chain's goal, node 3.
    EXPECT_FALSE(l.walk(2.1f, 0).added);
    const tovik::CoopWalkingStep first = l.walk(2.2f, 0);
    EXPECT_TRUE(first.added);
    EXPECT_EQ(coop_links_text(l.level.graph, first.node), "3:2");
    // The samples are 2.5 apart, so each adds a node. The 16th reaches max_walking_nodes and
    // closes the trail in the same call.
    for (int k = 2; k <= 16; ++k) {
        const tovik::CoopWalkingStep step = l.walk(2.2f + 2.5f * (k - 1), 0);
        EXPECT_TRUE(step.added) << k;
        EXPECT_EQ(step.closed, k == 16) << k;
    }
    EXPECT_EQ(l.trail.walking_nodes, 16u);
    const int count = l.level.graph.node_count();
    EXPECT_FALSE(l.walk(60, 0).added);
    EXPECT_EQ(l.level.graph.node_count(), count);
}

TEST(CoopWalkingTrail, JoinsALevelNodeButNeverItsOwnNodes) {
    TrailLevel l;
    // This node is about 11.2 from the climb's top, so the chain doesn't join it and the trail
    // stays open. From (5, 0) it is about 7.1 away, within join_radius 10.0. j2 gives it the link
    // a candidate needs.
    const auto j = l.level.add_node(10, 5, 3);
    const auto j2 = l.level.add_node(10, 25, 3);
    l.level.link(j, j2);
    l.start();
    const tovik::CoopWalkingStep step = l.walk(5, 0);
    EXPECT_TRUE(step.added);
    EXPECT_EQ(step.joins, (std::vector<std::int32_t>{j}));
    EXPECT_TRUE(step.closed);
    EXPECT_FALSE(l.trail.active);
    EXPECT_EQ(coop_links_text(l.level.graph, step.node),
              std::to_string(l.chain.goal_node) + ":2 " + std::to_string(j) + ":2");
}

TEST(CoopWalkingTrail, ALongStepClosesTheTrailAndAFullGraphThrows) {
    TrailLevel l;
    l.start();
    // 6.5 exceeds trail_step, 6.0, so the trail ends instead of linking across the gap.
    const tovik::CoopWalkingStep step = l.walk(6.5f, 0);
    EXPECT_FALSE(step.added);
    EXPECT_TRUE(step.closed);

    TrailLevel full;
    full.start();
    // Fills the reserved room with copies. The check before each push matters: a push past the
    // capacity would reallocate the array and open new slots.
    while (tovik::coop_graph::free_slots(full.level.graph) > 0) {
        full.level.graph.nodes.push_back(full.level.graph.nodes.back());
    }
    tovik::CoopWalkingStep misuse;
    const auto host = full.level.host();
    EXPECT_EQ(error_of([&] {
                  // The counts 3 and 2 are reported although the graph is full, so their order is
                  // checked before the room.
                  tovik::coop_add_walking_node(misuse, full.trail, full.level.graph, 3, 2,
                                               coop_point(2.5f, 0, 3), full.tuning, host,
                                               full.next_id, {});
              }),
              "Coop breadcrumbs: the node counts are out of order");
    const std::string count = std::to_string(full.level.graph.node_count());
    EXPECT_EQ(error_of([&] { full.walk(2.5f, 0); }),
              "Coop breadcrumbs: the node graph is full (" + count + " nodes)");
}

}  // namespace
}  // namespace coop_crumbs_test
