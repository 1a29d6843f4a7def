// Random graphs with co-op extra links and many equal distances: every Nav
// node query's answer is checked against a brute-force Python model.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "coop_nav_queries.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace coop_nav_reference_test {
namespace {

using tovik::CoopPoint;
using tovik::NpcNodeGraph;
using tovik::NpcNodeLink;

// The count comes first, so a reader knows how many target and value pairs follow.
void write_links(std::ofstream& out, const std::vector<NpcNodeLink>& links) {
    out << links.size();
    for (const NpcNodeLink& link : links) out << ' ' << link.target << ' ' << link.value;
}

// Serves lists of int, bool and float alike. The cast turns bools into 0 or 1 and cuts floats
// toward zero; an empty list leaves just the line end.
template <class List>
void write_list(std::ofstream& out, const List& list) {
    for (const auto value : list) out << ' ' << static_cast<int>(value);
    out << '\n';
}

// Writes 60 graphs, each followed by twelve rounds of six queries with the C++ answers after "->",
// and lets the script compare them all at the end.
TEST(CoopNavReference, QueriesAgreeWithABruteForceModel) {
    std::mt19937 random(199);
    // Both ends are included, so pick(0, 3) can give four different values.
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    tovik::test::TempDir dir;
    const auto path = dir.path() / "nav_queries.txt";
    {
        // The stream lives in its own block, so the file is flushed and closed before the script
        // reads it.
        std::ofstream out(path);
        // Repeated entries raise the odds: type 2 is drawn three times in seven, type 8 twice.
        const std::int32_t codes[] = {2, 2, 2, 3, 7, 8, 8};
        const std::uint32_t flags[] = {0x80, 0x80, 0x88, 0x08, 0x00};
        for (int g = 0; g < 60; ++g) {
            NpcNodeGraph graph;
            // Zero is allowed, so empty graphs are asked about too.
            const int count = pick(0, 24);
            for (int i = 0; i < count; ++i) {
                tovik::NpcPathNode node;
                // Whole numbers on a small grid: many exact ties.
                node.position = {static_cast<float>(pick(-6, 6)), static_cast<float>(pick(-6, 6)),
                                 static_cast<float>(pick(0, 2) * 2)};
                node.flags = flags[pick(0, 4)];
                for (int k = pick(0, 3); k > 0; --k) {
                    // Targets run from -1 to count, one step outside the graph at either end, so
                    // the queries must cope with links that lead nowhere.
                    node.links.push_back({pick(-1, count), codes[pick(0, 6)]});
                }
                graph.nodes.push_back(node);
            }
            // The overlay's and breadcrumbs' links of the level's first nodes.
            graph.extra_links.resize(static_cast<std::size_t>(count / 2));
            for (auto& extra : graph.extra_links) {
                for (int k = pick(0, 2); k > 0; --k) extra.push_back({pick(0, count), codes[pick(0, 6)]});
            }
            out << "G\n";
            for (const auto& node : graph.nodes) {
                out << "N " << node.position[0] << ' ' << node.position[1] << ' ' << node.position[2]
                    << ' ' << node.flags << ' ';
                write_links(out, node.links);
                out << '\n';
            }
            for (std::size_t i = 0; i < graph.extra_links.size(); ++i) {
                out << "E " << i << ' ';
                write_links(out, graph.extra_links[i]);
                out << '\n';
            }
            for (int q = 0; q < 12; ++q) {
                // Halves between -3 and 3 fall on nodes and midway between them, which makes equal
                // distances common. Halves are also exact in the decimal text written below.
                const CoopPoint at{static_cast<float>(pick(-6, 6)) / 2, static_cast<float>(pick(-6, 6)) / 2,
                                   static_cast<float>(pick(0, 4)), 1};
                const float height = static_cast<float>(pick(0, 3));
                const float minimum = static_cast<float>(pick(0, 4)) / 2;
                const std::uint32_t partners = static_cast<std::uint32_t>(pick(0, 3));
                const float spacing = static_cast<float>(pick(0, 6)) / 2;
                const std::string where = std::to_string(at[0]) + ' ' + std::to_string(at[1]) + ' ' +
                                          std::to_string(at[2]) + ' ' + std::to_string(height);
                out << "Q nearest " << where << ' ' << minimum << " ->";
                // No node is written as -1, which cannot be mistaken for an index. The one-element
                // vector just lets write_list print it.
                write_list(out, std::vector<std::int32_t>{
                                    tovik::coop_nearest_nav_node(graph, at, height, minimum).value_or(-1)});
                out << "Q spread " << where << ' ' << minimum << ' ' << partners << ' ' << spacing << " ->";
                write_list(out, tovik::coop_spread_nav_nodes(graph, at, height, minimum, partners, spacing));
                // Both -1 and count are outside the graph; in an empty graph both possible starts
                // are.
                const std::int32_t start = pick(-1, count);
                const bool coop = pick(0, 1) == 1;
                // The result is used twice, for the reach line and as input to the dest query, so
                // the dest line repeats start and coop to let the model derive the same set.
                const tovik::CoopReachableNodes reachable = tovik::coop_reachable_nodes(graph, start, coop);
                out << "Q reach " << start << ' ' << coop << " ->";
                write_list(out, reachable.bits);
                // Goes below zero and past the node count, to cover limits that admit no node and
                // limits that exclude none.
                const std::int64_t limit = pick(-1, count + 2);
                out << "Q dest " << start << ' ' << coop << ' ' << limit << ' ' << where << ' '
                    << partners << ' ' << spacing << " ->";
                write_list(out, tovik::coop_reachable_destinations(graph, reachable, limit, at, height,
                                                                   partners, spacing));
                // Beside the player, kept from the other partners; the level's
                // collision is not part of the model (no blocked test).
                const tovik::CoopPlaceRanges ranges{static_cast<float>(pick(2, 8)), minimum, 2.0f};
                // Components are -1, 0 or 1, so the direction may be diagonal or have no length.
                const std::array<float, 2> first{static_cast<float>(pick(-1, 1)), static_cast<float>(pick(-1, 1))};
                // The first direction turned a quarter: (1, 0) gives (0, 1). The file carries only
                // the first, so the model has to apply the same turn.
                const std::array<float, 2> second{-first[1], first[0]};
                const std::vector<CoopPoint> others{{static_cast<float>(pick(-6, 6)), static_cast<float>(pick(-6, 6)), 0, 1}};
                const tovik::CoopPlaceBeside place =
                    tovik::coop_place_beside(ranges, graph, at, first, second, height, {}, others);
                out << "Q beside " << where << ' ' << ranges.maximum << ' ' << ranges.minimum << ' '
                    << ranges.side << ' ' << first[0] << ' ' << first[1] << ' ' << others[0][0] << ' '
                    << others[0][1] << " ->";
                // Scaling by 4 before the cut to int keeps quarters exact and drops finer digits:
                // x = -2.5 is written as -10, and 1.9142 as 7. Small rounding differences between
                // the two sides thus rarely show.
                write_list(out, std::vector<float>{static_cast<float>(place.kind), static_cast<float>(place.node),
                                                   place.point[0] * 4, place.point[1] * 4});
                const std::int32_t node = pick(-1, count);
                out << "Q crawl " << node << " ->";
                write_list(out, std::vector<bool>{tovik::coop_crawl_only_node(graph, node)});
            }
        }
    }
    const std::string failure =
        tovik::test::run_python_reference(TOVIK_NAV_QUERIES_REFERENCE_SCRIPT, "\"" + path.string() + "\"");
    // Without python3 there is no model to compare with, so the test is skipped and not failed.
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace coop_nav_reference_test
