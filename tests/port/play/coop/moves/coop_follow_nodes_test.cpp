// The follow decision's one-pass searches against the separate scans they
// stand for: the nearest Nav node, and the plain and spaced follow searches
// as a straightforward scan makes them (kept here as the reference, written
// the long way: every node's root taken, no square passed over), over random
// graphs with ties, crawl-only and non-Nav nodes, co-op extra links, and nodes
// whose roots fall either side of the near distance by the last bit.

#include "coop_follow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace coop_follow_nodes_test {
namespace {

using tovik::CoopPoint;
using tovik::NpcNodeGraph;
using tovik::NpcNodeLink;
using tovik::NpcPathNode;

// True only if there is at least one link and all of them, own and extra, are crawl links. A node
// without links is therefore not crawl-only, and one walking link among the extras is enough to
// make it false.
bool reference_crawl_only(const NpcNodeGraph& graph, std::int32_t i) {
    const auto at = static_cast<std::size_t>(i);
    bool any = false;
    for (const NpcNodeLink& link : graph.nodes[at].links) {
        if (link.value != tovik::kCoopCrawlLink) return false;
        any = true;
    }
    // The extra links may cover fewer nodes than the graph has, so the index is checked before
    // use.
    if (at < graph.extra_links.size()) {
        for (const NpcNodeLink& link : graph.extra_links[at]) {
            if (link.value != tovik::kCoopCrawlLink) return false;
            any = true;
        }
    }
    return any;
}

// Only the node's own links count here: extra links can't turn a node without own links into a Nav
// node.
bool reference_nav(const NpcNodeGraph& graph, std::int32_t i) {
    const NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
    return (node.flags & 0x80u) != 0 && !node.links.empty();
}

// Makes up to three passes. The first scan finds both the nearest node on the partner's side
// within `near` and the nearest at the player's level at all; the former wins. A second scan,
// deeper below the player, is made only if the level node lies beyond `far`. The result is empty
// if no node at the level qualifies, even when a deeper one would.
template <typename Filter>
std::optional<std::int32_t> reference_search(const NpcNodeGraph& graph, const CoopPoint& player,
                                             const CoopPoint& partner, float near, float height,
                                             float far, const Filter& rejected) {
    const auto qualifies = [&](std::int32_t i) {
        return !reference_crawl_only(graph, i) && !rejected(i);
    };
    std::optional<std::int32_t> near_best;
    float near_distance = 0;
    std::optional<std::int32_t> level_best;
    float level_distance = 0;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const auto& p = graph.nodes[static_cast<std::size_t>(i)].position;
        // The height limit is inclusive: with a height of 3, a node exactly 3 above or below the
        // player still counts.
        if (std::fabs(p[2] - player[2]) > height || !reference_nav(graph, i)) continue;
        const float dx = p[0] - player[0];
        const float dy = p[1] - player[1];
        const float d = std::sqrt(dx * dx + dy * dy);
        // Not negative means on the partner's side, with nodes square to that direction included.
        // If the partner stands on the player's spot the product is 0 for every node, so none is
        // ruled out.
        const float dot = dx * (partner[0] - player[0]) + dy * (partner[1] - player[1]);
        if (!qualifies(i)) continue;
        // The strict comparison keeps the lower index when distances tie, which the grid cases
        // provoke.
        if (!level_best || d < level_distance) {
            level_best = i;
            level_distance = d;
        }
        // The root itself is compared with `near`, not the square with its square. The two can
        // differ in the last bit, and for a negative `near` the square would let nodes in.
        if (dot >= 0 && d <= near && (!near_best || d < near_distance)) {
            near_best = i;
            near_distance = d;
        }
    }
    if (near_best) return near_best;
    if (!level_best || level_distance <= far) return level_best;
    std::optional<std::int32_t> deep_best;
    float deep_distance = 0;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const auto& p = graph.nodes[static_cast<std::size_t>(i)].position;
        // The band is lopsided: with the player at 0 and a height of 3 it runs from -6 up to 3.
        if (p[2] < player[2] - 2.0f * height || p[2] > player[2] + height ||
            !reference_nav(graph, i))
            continue;
        const float dx = p[0] - player[0];
        const float dy = p[1] - player[1];
        const float dz = p[2] - player[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Here a tie goes to the later index, the opposite of the first scan, and the distance
        // includes the height. A node at (0, 30, -6) thus loses to an equally distant one after
        // it.
        if (d <= far && (!deep_best || d <= deep_distance) && qualifies(i)) {
            deep_best = i;
            deep_distance = d;
        }
    }
    return deep_best ? deep_best : level_best;
}

struct Case {
    const char* name;
    std::uint32_t seed;
    int nodes;
    float extent;  // nodes over [-extent, extent] across
    float grid;    // > 0: positions snapped to it, so distances tie
    float ring;    // > 0: nodes at this distance across from the player, to the last bit
    float near;
    float height;
    float far;
    int others;
    float spacing;
};

// All draws come from one generator, in a fixed order. An added, dropped or moved draw changes
// this graph and those of all later trials of the case.
NpcNodeGraph random_graph(const Case& c, std::mt19937& random) {
    std::uniform_real_distribution<float> across(-c.extent, c.extent);
    // Reaches past both height bands, which end at -2 and +1 times the height, so some nodes are
    // out of reach for either scan.
    std::uniform_real_distribution<float> up(-3.0f * c.height, 2.0f * c.height);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::uniform_int_distribution<int> kind(0, 9);
    const int edge_start = std::uniform_int_distribution<int>(0, 40)(random);
    NpcNodeGraph graph;
    graph.nodes.resize(static_cast<std::size_t>(c.nodes));
    // Covers only the first half of the nodes, so the lookups also meet indexes that have no
    // entry.
    graph.extra_links.resize(static_cast<std::size_t>(c.nodes / 2));
    for (int i = 0; i < c.nodes; ++i) {
        NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        float x = across(random);
        float y = across(random);
        float z = up(random);
        if (c.grid > 0) {
            x = std::round(x / c.grid) * c.grid;
            y = std::round(y / c.grid) * c.grid;
            z = std::round(z / c.grid) * c.grid;
        }
        if (c.ring > 0) {
            // The edge: node 0 nearest but behind the player, the rest just
            // off (ring, 0) with squares a half unit in the last place apart,
            // so one lands on the largest square whose root is the ring.
            const float j = static_cast<float>(edge_start + i);
            // Node 0 is about 1.12 from the player but behind it, so it is the answer only if no
            // ring node passes the `near` test. An error of one bit at the boundary can therefore
            // change the chosen node.
            x = i == 0 ? -1.0f : c.ring;
            y = i == 0 ? 0.5f : c.ring * std::sqrt(j) * 0.000172633f;
            z = 0;
        }
        node.position = {x, y, z};
        // On the ring every node gets the Nav flag and a walking link, so distance and side alone
        // decide.
        const int k = c.ring > 0 ? 9 : kind(random);
        node.flags = k == 0 ? 0x08u : 0x80u;
        const int next = (i + 1) % c.nodes;
        if (k == 1) {
            // No own link: not a Nav node.
        } else if (k == 2 || k == 3) {
            node.links = {{next, tovik::kCoopCrawlLink}};
        } else {
            node.links = {{next, 2}};
        }
        // Co-op links: a walk one undoes a crawl-only node, a crawl one keeps it.
        if (static_cast<std::size_t>(i) < graph.extra_links.size() && k >= 2 && k <= 4)
            graph.extra_links[static_cast<std::size_t>(i)] = {
                {next, k == 2 ? 2 : tovik::kCoopCrawlLink}};
    }
    return graph;
}

// The last cases aim at the limits: -1 squares to 1, 1e30 squares past the float range, and a
// spacing of 50 over a field 10 wide crowds every node, which forces the plain answer.
const Case kCases[] = {
    {"sparse", 11, 200, 60, 0, 0, 6, 3, 40, 0, 2.5f},
    {"sparse_spaced", 12, 200, 60, 0, 0, 6, 3, 40, 2, 2.5f},
    {"dense_grid_ties", 13, 400, 12, 1, 0, 6, 3, 40, 3, 2.5f},
    {"half_grid_ties", 14, 300, 10, 0.5f, 0, 6, 2, 40, 1, 3},
    {"far_only_deep", 15, 150, 200, 0, 0, 6, 3, 40, 2, 2.5f},
    {"far_deep_grid", 16, 200, 80, 2, 0, 6, 3, 20, 3, 4},
    {"ring_at_near", 17, 6, 1, 0, 6, 6, 3, 40, 0, 2.5f},
    {"ring_at_near_spaced", 18, 6, 1, 0, 6, 6, 3, 40, 2, 1},
    {"ring_odd_near", 19, 6, 1, 0, 5.3f, 5.3f, 3, 40, 2, 1},
    {"zero_near", 20, 200, 8, 1, 0, 0, 3, 40, 2, 2.5f},
    {"negative_near", 21, 200, 8, 1, 0, -1, 3, 40, 1, 2.5f},
    {"huge_near", 22, 200, 100, 0, 0, 1e30f, 3, 40, 1, 2.5f},
    {"crowded_everywhere", 23, 100, 5, 0, 0, 6, 3, 40, 3, 50},
};

TEST(CoopFollowNodes, OnePassAnswersAsTheSeparateScans) {
    for (const Case& c : kCases) {
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<float> across(-c.extent, c.extent);
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(::testing::Message() << c.name << " trial " << trial);
            const NpcNodeGraph graph = random_graph(c, random);
            // Drawn inside braces, where the order of evaluation is fixed from left to right, so x
            // is drawn before y.
            const CoopPoint player = c.ring > 0
                                         ? CoopPoint{0, 0, 0, 1}
                                         : CoopPoint{across(random) / 4, across(random) / 4, 0, 1};
            const CoopPoint partner = c.ring > 0 ? CoopPoint{20, 0, 0, 1}
                                                 : CoopPoint{player[0] + across(random),
                                                             player[1] + across(random), 0, 1};
            std::vector<CoopPoint> others;
            for (int n = 0; n < c.others; ++n) {
                // Puts the other partner either at a random spot or exactly over a node, where the
                // distance is 0 and the node is sure to be crowded.
                others.push_back(
                    graph.nodes[static_cast<std::size_t>((trial * 7 + n * 13) % c.nodes)]
                                .position[0] < 0
                        ? CoopPoint{across(random), across(random), 0, 1}
                        : CoopPoint{graph.nodes[static_cast<std::size_t>((trial + n) % c.nodes)]
                                        .position[0],
                                    graph.nodes[static_cast<std::size_t>((trial + n) % c.nodes)]
                                        .position[1],
                                    0, 1});
            }
            const tovik::CoopFollowNodes nodes = tovik::coop_follow_nodes(
                graph, player, partner, c.near, c.height, c.far, others, c.spacing);

            // The nearest node is checked against the library's own separate search; the plain and
            // spaced answers are checked against the reference scan above.
            EXPECT_EQ(nodes.nearest, tovik::coop_nearest_nav_node(graph, player, c.height, 0.0f));
            const auto none = [](std::int32_t) { return false; };
            const std::optional<std::int32_t> plain =
                reference_search(graph, player, partner, c.near, c.height, c.far, none);
            EXPECT_EQ(nodes.plain, plain);
            EXPECT_EQ(
                tovik::coop_partner_follow_node(graph, player, partner, c.near, c.height, c.far),
                plain);
            std::optional<std::int32_t> spaced = plain;
            if (!others.empty()) {
                // Spacing is measured across only, with height ignored, and a node at exactly the
                // spacing counts as crowded.
                const auto crowded = [&](std::int32_t i) {
                    const auto& p = graph.nodes[static_cast<std::size_t>(i)].position;
                    return std::any_of(others.begin(), others.end(), [&](const CoopPoint& o) {
                        const float dx = p[0] - o[0];
                        const float dy = p[1] - o[1];
                        return std::sqrt(dx * dx + dy * dy) <= c.spacing;
                    });
                };
                spaced = reference_search(graph, player, partner, c.near, c.height, c.far, crowded);
                // If the filter leaves no node, the plain answer stands, so crowding alone never
                // leaves a partner without a node.
                if (!spaced) spaced = plain;
            }
            EXPECT_EQ(nodes.spaced, spaced);
            EXPECT_EQ(tovik::coop_partner_follow_node_spaced(graph, player, partner, c.near,
                                                             c.height, c.far, others, c.spacing),
                      spaced);
        }
    }
}

}  // namespace
}  // namespace coop_follow_nodes_test
