// Random graphs and player trails against a brute-force numpy float32 model
// of the join rules (coop_join_rules_reference.py): the same join
// candidates, coverage answers and new links of a walking node.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "coop_crumbs.h"
#include "coop_test_level.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace coop_join_rules_reference_test {
namespace {

using tovik::CoopLinkType;
using tovik::NpcVec4;
using tovik::test::coop_point;
using tovik::test::CoopTestLevel;

// Writes the float's bit pattern as eight hex digits, so the model gets the exact float32 with no
// decimal rounding: 1.0f becomes 3f800000. Sixteen bytes hold the digits and the terminating zero.
std::string join_rules_word(float v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", std::bit_cast<std::uint32_t>(v));
    return text;
}

// Only x, y and z are written; the fourth component is left out.
std::string join_rules_point(const NpcVec4& p) {
    return join_rules_word(p[0]) + " " + join_rules_word(p[1]) + " " + join_rules_word(p[2]);
}

// Each round builds a level, writes it as text, then writes every question together with the C++
// answer. The script runs once, after all 400 cases are collected.
TEST(CoopJoinRulesReference, RandomGraphsMatchTheModel) {
    std::mt19937 random(20026);
    std::uniform_real_distribution<float> across(-15.0f, 15.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float heights[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f};
    const tovik::CoopPartnerTuning tuning;
    std::ostringstream cases;
    for (int k = 0; k < 400; ++k) {
        CoopTestLevel level;
        const int n = 5 + int(random() % 40);
        for (int i = 0; i < n; ++i) {
            // The order in which these arguments are drawn is up to the compiler, so the same seed
            // may give other graphs elsewhere. That does no harm, because the model reads the
            // values from the file and never draws its own.
            level.add_node(across(random), across(random), heights[random() % 6]);
            auto& node = level.graph.nodes.back();
            if (random() % 5 == 0) node.flags = 0x08;
            if (random() % 5 == 0) node.region = -1;
        }
        // Nodes below base may get extra links, those from base on have none. Both ends occur:
        // with n = 10, base runs from 0 to 10.
        const int base = int(random() % (n + 1));
        level.graph.extra_links.resize(static_cast<std::size_t>(base));
        const std::int32_t types[] = {2, 3, 4, 7, 8, 11};
        for (int l = 0; l < n * 2; ++l) {
            const std::int32_t a = std::int32_t(random() % n);
            // About one link in ten has the target -1. The others point at a real node, and
            // nothing keeps out self links or repeats.
            const std::int32_t b = random() % 10 == 0 ? -1 : std::int32_t(random() % n);
            const tovik::NpcNodeLink link{b, types[random() % 6]};
            // The second draw happens only for nodes below base; about half of their links go to
            // the extra list.
            if (a < base && random() % 2 == 0) {
                level.graph.extra_links[static_cast<std::size_t>(a)].push_back(link);
            } else {
                level.graph.nodes[static_cast<std::size_t>(a)].links.push_back(link);
            }
        }
        for (int w = int(random() % 4); w > 0; --w) {
            level.walls.push_back({across(random), across(random), across(random), across(random)});
        }
        // Ranges from base to n inclusive: n = 10 and base = 4 give 4 to 10. The + 1 also keeps
        // the divisor from being zero when base equals n.
        const std::int32_t scan = base + std::int32_t(random() % (n - base + 1));
        std::vector<std::int32_t> remembered;
        // Up to five entries from -1 to n + 1, so indices outside the graph and repeats are among
        // them.
        for (int r = int(random() % 6); r > 0; --r)
            remembered.push_back(std::int32_t(random() % (n + 3)) - 1);
        // Spare capacity lets up to eight nodes be appended without moving the vector's storage.
        level.graph.nodes.reserve(level.graph.nodes.size() + 8);

        cases << "case\n";
        // The graph is written before any question is asked, since the walking step at the end of
        // the case can add a node to it.
        for (std::int32_t i = 0; i < n; ++i) {
            const auto& node = level.graph.nodes[static_cast<std::size_t>(i)];
            cases << "node " << join_rules_point(level.graph.node_position(i)) << " " << node.flags
                  << " " << node.region << " " << node.links.size();
            for (const auto& l : node.links) cases << " " << l.target << " " << l.value;
            const auto* extra =
                i < base ? &level.graph.extra_links[static_cast<std::size_t>(i)] : nullptr;
            // A node without an extra list still writes the count 0, so that all node lines read
            // the same way.
            cases << " " << (extra ? extra->size() : 0);
            if (extra) {
                for (const auto& l : *extra) cases << " " << l.target << " " << l.value;
            }
            cases << "\n";
        }
        for (const auto& w : level.walls) {
            cases << "wall " << join_rules_word(w.x0) << " " << join_rules_word(w.y0) << " "
                  << join_rules_word(w.x1) << " " << join_rules_word(w.y1) << "\n";
        }
        cases << "scan " << scan << "\nremembered";
        for (const auto r : remembered) cases << " " << r;
        cases << "\n";

        const auto host = level.host();
        for (int q = 0; q < 4; ++q) {
            const NpcVec4 p = coop_point(across(random), across(random), heights[random() % 6]);
            cases << "joins " << join_rules_point(p);
            // The indices follow the question on the same line, in the order returned; no
            // candidates leave the line without any.
            for (const auto j : tovik::coop_graph::join_candidates(
                     level.graph, scan, p, tuning, host, remembered, nullptr, tuning.max_joins)) {
                cases << " " << j;
            }
            cases << "\n";
        }
        for (int q = 0; q < 4; ++q) {
            tovik::CoopTraversal t;
            // Kinds 0 to 9 are drawn evenly, independent of the link types in the graph.
            t.kind = static_cast<CoopLinkType>(random() % 10);
            t.start = coop_point(across(random), across(random), heights[random() % 6]);
            t.end = coop_point(across(random), across(random), heights[random() % 6]);
            t.has_landing = random() % 2 == 0;
            t.landing = coop_point(across(random), across(random), heights[random() % 6]);
            // The landing is written even when has_landing is false, which keeps the number of
            // fields fixed; the 0 or 1 before it tells whether it counts.
            cases << "covered " << int(t.kind) << " " << join_rules_point(t.start) << " "
                  << join_rules_point(t.end) << " " << (t.has_landing ? 1 : 0) << " "
                  << join_rules_point(t.landing) << " "
                  << (tovik::coop_traversal_covered(level.graph, t, tuning) ? 1 : 0) << "\n";
        }
        // One walking node from a random node of the trail.
        tovik::CoopTrail trail;
        // The trail is filled by hand to look like one that has visited a single node, so
        // last_node and the list must agree.
        trail.active = true;
        trail.last_node = std::int32_t(random() % n);
        trail.nodes = {trail.last_node};
        const NpcVec4 from = level.graph.node_position(trail.last_node);
        const float angle = unit(random) * 6.2831853f;
        const float step = 1.0f + unit(random) * 6.0f;
        // The player stands 1 to 7 units from the node at the node's own height. Draws of 0.5 and
        // 0.5 give half a turn and a step of 4, so x falls by 4 and y hardly changes.
        const NpcVec4 player =
            coop_point(from[0] + step * std::cos(angle), from[1] + step * std::sin(angle), from[2]);
        tovik::CoopWalkingStep result;
        std::uint32_t id = tovik::kCoopFirstBreadcrumbId;
        // This must stay the last question of the case: it may change the graph, and the answers
        // above belong to the graph as written.
        tovik::coop_add_walking_node(result, trail, level.graph, base, scan, player, tuning, host,
                                     id, remembered);
        cases << "walk " << trail.nodes.front() << " " << join_rules_point(player) << " ";
        // Three outcomes are told apart: a node was added, with its closed flag and link targets;
        // nothing was added but the trail closed; or neither.
        if (result.added) {
            cases << "added " << result.node << " " << (result.closed ? 1 : 0) << " links";
            for (const auto& l : level.graph.nodes[static_cast<std::size_t>(result.node)].links) {
                cases << " " << l.target;
            }
        } else {
            cases << (result.closed ? "closed" : "none");
        }
        cases << "\n";
    }
    tovik::test::TempDir dir;
    const auto path = dir.path() / "join_rules_cases.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(path) << cases.str();
    const std::string failure = tovik::test::run_python_reference(TOVIK_COOP_JOIN_RULES_SCRIPT,
                                                                  "\"" + path.string() + "\"");
    // A text beginning with "no python3" skips the test; otherwise anything but an empty text is a
    // failure.
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace coop_join_rules_reference_test
