/*
 * Builds the overlays of extra nodes and links into small level graphs and checks the resulting
 * lists one by one. Overlay nodes are appended after the level's own, so existing indices stay
 * valid. An overlay node keeps its links in its own list, while links from a level node go to
 * extra_links, which leaves the NPC links as they were. The last test feeds in overlays and graphs
 * that contradict themselves and compares the error texts.
 */
#include "coop_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coop_fixture.h"
#include "error_text.h"

namespace coop_overlay_test {
namespace {

using tovik::CoopOverlay;
using tovik::NpcNodeGraph;
using tovik::NpcNodeLink;
using tovik::test::coop_graph;
using tovik::test::CoopNodeSpec;
using tovik::test::error_of;

// The lowest ID an overlay node may have: overlay IDs have the top bit set, and 0x80000000 itself
// is refused below.
constexpr std::uint32_t kOne = 0x80000001u;

// The level nodes the TORONTO1 overlay links to, each with its own NPC link.
NpcNodeGraph toronto1_level() {
    // The nodes differ in ID and position only; flags, region 15 and the one link are shared.
    const auto node = [](std::uint32_t id, float x, float y, float z) {
        return CoopNodeSpec{x, y, z, 0x80, {{0, 2}}, 15, id};
    };
    // The order fixes the indices 0 to 5 that the tests expect. No overlay link names the last
    // node, ID 77, so its extra list must stay empty.
    return coop_graph({node(135974, -30.0f, 117.7f, 0.85f), node(135975, -30.0f, 120.0f, 0.85f),
                       node(135889, -57.0f, 100.0f, 18.0f), node(136131, -412.0f, -95.0f, 0.8f),
                       node(136134, -415.0f, -99.6f, 0.8f), node(77, 0, 0, 0)});
}

TEST(CoopOverlay, LevelsAreMatchedByExactName) {
    // These assertions end the test on a null result, before the lines below dereference it.
    ASSERT_NE(tovik::coop_overlay_for_level("TORONTO1"), nullptr);
    ASSERT_NE(tovik::coop_overlay_for_level("TORONTO2"), nullptr);
    EXPECT_EQ(tovik::coop_overlay_for_level("TORONTO1")->nodes.size(), 24u);
    EXPECT_EQ(tovik::coop_overlay_for_level("TORONTO1")->links.size(), 51u);
    EXPECT_EQ(tovik::coop_overlay_for_level("TORONTO2")->nodes.size(), 1u);
    EXPECT_EQ(tovik::coop_overlay_for_level("TORONTO2")->links.size(), 6u);
    // Other case, a shorter name, a longer name, another level and an empty name all give null.
    for (const char* other : {"toronto1", "TORONTO", "TORONTO12", "UKRAINE", ""}) {
        EXPECT_EQ(tovik::coop_overlay_for_level(other), nullptr) << other;
    }
}

TEST(CoopOverlay, Toronto1AppendsNodesAndLinksWithoutTouchingTheNpcLinks) {
    NpcNodeGraph graph = toronto1_level();
    // Copied before the build, which changes the graph in place.
    const NpcNodeGraph before = graph;
    // The return value is the index of the first overlay node, equal to the old node count.
    // Overlay node #k is therefore at 5 + k: #1 at 6, #4 at 9, #14 at 19.
    const std::int32_t first = tovik::coop_build_overlay(graph, *tovik::coop_overlay_for_level("TORONTO1"));
    EXPECT_EQ(first, 6);
    ASSERT_EQ(graph.node_count(), 30);
    for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(graph.nodes[i].links, before.nodes[i].links) << i;
    // #1's own list: both level nodes, then #2, in record order.
    EXPECT_EQ(graph.nodes[6].links, (std::vector<NpcNodeLink>{{0, 2}, {1, 2}, {7, 2}}));
    EXPECT_EQ(graph.nodes[6].flags, 0x80u);
    EXPECT_EQ(graph.nodes[6].region, 15);
    EXPECT_EQ(graph.nodes[6].id_word, kOne);
    // One extra list for each level node and none for the 24 overlay nodes.
    ASSERT_EQ(graph.extra_links.size(), 6u);
    EXPECT_EQ(graph.extra_links[0], (std::vector<NpcNodeLink>{{6, 2}}));
    EXPECT_EQ(graph.extra_links[2], (std::vector<NpcNodeLink>{{15, 2}}));
    EXPECT_TRUE(graph.extra_links[5].empty());
    EXPECT_EQ(graph.nodes[9].links, (std::vector<NpcNodeLink>{{8, 2}, {10, 4}}));  // #4: the climb
    EXPECT_EQ(graph.nodes[11].links, (std::vector<NpcNodeLink>{{12, 3}}));          // #6: the ladder
    EXPECT_EQ(graph.nodes[19].links, (std::vector<NpcNodeLink>{{18, 8}, {20, 8}}));  // #14: the crawl
}

TEST(CoopOverlay, Toronto2LinksItsNodeBothWays) {
    const auto node = [](std::uint32_t id, float x) {
        return CoopNodeSpec{x, -249.1f, 5.42f, 0x80, {{0, 2}}, 158, id};
    };
    NpcNodeGraph graph = coop_graph({node(202169, -130), node(202170, -140), node(202171, -145)});
    EXPECT_EQ(tovik::coop_build_overlay(graph, *tovik::coop_overlay_for_level("TORONTO2")), 3);
    // The six links are three in each direction: the new node's own list leads to all three level
    // nodes, and each of them leads back through its extra list.
    EXPECT_EQ(graph.nodes[3].links, (std::vector<NpcNodeLink>{{2, 2}, {1, 2}, {0, 2}}));
    EXPECT_EQ(graph.extra_links, (std::vector<std::vector<NpcNodeLink>>{{{3, 2}}, {{3, 2}}, {{3, 2}}}));
}

TEST(CoopOverlay, InconsistenciesAreRefused) {
    // IDs 10, 11 and 12 stand at x = 0, 10 and 2; the last has region -1. Each call returns a
    // fresh graph, so no case sees what another has added.
    const auto graph_of = [] {
        return coop_graph({{0, 0, 0, 0x80, {{0, 2}}, 3, 10}, {10, 0, 0, 0x80, {{0, 2}}, 3, 11},
                           {2, 0, 0, 0x80, {{0, 2}}, -1, 12}});
    };
    struct Case {
        std::vector<tovik::CoopOverlayNode> nodes;
        std::vector<tovik::CoopOverlayLink> links;
        const char* error;
    };
    // Nodes are given as ID, position and region, links as from, to and type. In the length case
    // the nodes are at x = 5 and 7, exactly 2.0 apart, which is still refused. In the region cases
    // the distances are 3 and 5, so the missing region is the sole reason.
    const Case cases[] = {
        {{{0x80000000u, 5, 0, 0, 1}}, {}, "Coop overlay: node ID 2147483648 is not an overlay ID"},
        {{{kOne, 5, 0, 0, 1}, {kOne, 6, 0, 0, 1}}, {}, "Coop overlay: node 2147483649 twice"},
        {{{kOne, 5, 0, 0, 1}}, {{10, kOne, 5}}, "Coop overlay: link type 5"},
        {{{kOne, 5, 0, 0, 1}}, {{99, kOne, 2}}, "Coop overlay: no node 99"},
        {{{kOne, 5, 0, 0, 1}}, {{kOne, 98, 2}}, "Coop overlay: no node 98"},
        {{{kOne, 5, 0, 0, 1}}, {{10, 11, 2}}, "Coop overlay: a link between two NOD nodes"},
        {{{kOne, 5, 0, 0, 1}, {kOne + 1, 7, 0, 0, 1}},
         {{kOne, kOne + 1, 2}},
         "Coop overlay: link 2147483649 -> 2147483650 is not longer than 2.0"},
        {{{kOne, 5, 0, 0, 1}}, {{kOne, 12, 8}}, "Coop overlay: link to node 12 of no region"},
        {{{kOne, 5, 0, 0, -1}}, {{10, kOne, 3}}, "Coop overlay: link to node 2147483649 of no region"},
    };
    for (const Case& c : cases) {
        NpcNodeGraph graph = graph_of();
        EXPECT_EQ(error_of([&] { tovik::coop_build_overlay(graph, {c.nodes, c.links}); }), c.error);
    }
    NpcNodeGraph taken = graph_of();
    // A level node whose ID has the top bit set would clash with the overlay's range, so the build
    // is refused even though no overlay node uses that ID.
    taken.nodes[1].id_word = 0x80000005u;
    EXPECT_EQ(error_of([&] { tovik::coop_build_overlay(taken, {{{kOne, 5, 0, 0, 1}}, {}}); }),
              "Coop overlay: NOD node 2147483653 uses an overlay ID");
    EXPECT_EQ(taken.node_count(), 3);  // refused before any node is added
}

}  // namespace
}  // namespace coop_overlay_test
