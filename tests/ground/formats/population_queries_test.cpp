/*
 * Tests how population records become NPC spawn placements and node yaws. The spawn tests take a
 * fresh population from two_npcs, resolve one NPC by index and, on success, pass the result on to
 * npc_spawn_matrix. Records are changed in memory and do not go through the loader, so the
 * resolver itself has to catch bad indices and coordinates. The yaw tests build bare nodes with
 * node_with and compare accepted results by bit pattern, which leaves no tolerance.
 */
#include "population.h"
#include "population_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;

Population two_npcs() {
    Population p = test::rich_population();
    // NPC 0: own position, basis rows (0,3,4), (2,0,0), (0,0,5); NPC 1 starts
    // at node 1.
    p.nodes[1].position = {-4, 5.5f, 6};
    return p;
}

TEST(PopulationQueries, NpcSpawnFromOwnPositionOrStartNode) {
    const Population p = two_npcs();
    const NpcSpawn own = resolve_npc_spawn(p, 0);
    EXPECT_EQ(own.npc_id, p.npcs[0].id);
    EXPECT_FALSE(own.from_node);
    EXPECT_EQ(own.position, (PopulationVec3{1, 2, 3}));
    // Each row is divided by its own length: (0,3,4) has length 5 and gives (0, 0.6, 0.8), while
    // (2,0,0) gives (1,0,0).
    EXPECT_EQ(own.basis, (PopulationBasis{0, 0.6f, 0.8f, 1, 0, 0, 0, 0, 1}));

    const NpcSpawn at_node = resolve_npc_spawn(p, 1);
    EXPECT_TRUE(at_node.from_node);
    EXPECT_EQ(at_node.position, (PopulationVec3{-4, 5.5f, 6}));

    // The basis fills three rows that each end in 0, and the position fills the fourth row, which
    // ends in 1.
    EXPECT_EQ(npc_spawn_matrix(at_node),
              (std::array<float, 16>{0, 0.6f, 0.8f, 0, 1, 0, 0, 0, 0, 0, 1, 0, -4, 5.5f, 6, 1}));
}

TEST(PopulationQueries, NpcSpawnErrors) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(Population&)> change;
        std::uint64_t index;
        std::string message;
    };
    // With two NPCs, 2 is the first bad index; the largest 64-bit index would slip past a check
    // that adds one to it. The overlong row measures 3e38 x sqrt(2), about 4.2e38, more than the
    // largest float (3.4e38), so it fails even if the squares are summed in double.
    const Case cases[] = {
        {"index past the NPCs", [](Population&) {}, 2, "NPC spawn index is outside population"},
        {"huge index", [](Population&) {}, ~std::uint64_t{0},
         "NPC spawn index is outside population"},
        {"start node past the nodes", [](Population& p) { p.npcs[1].start_node = 2; }, 1,
         "NPC spawn node is outside population"},
        {"infinite own position", [](Population& p) { p.npcs[0].position.y = kInf; }, 0,
         "Nonfinite NPC spawn position"},
        {"NaN node position", [](Population& p) { p.nodes[1].position.z = std::nanf(""); }, 1,
         "Nonfinite NPC spawn position"},
        {"zero basis row", [](Population& p) { p.npcs[0].basis = {1, 0, 0, 0, 0, 0, 0, 0, 1}; }, 0,
         "Invalid NPC spawn basis column"},
        {"row too long for a float",
         [](Population& p) { p.npcs[0].basis = {1, 0, 0, 0, 1, 0, 3e38f, 3e38f, 0}; }, 0,
         "Invalid NPC spawn basis column"},
    };
    for (const auto& c : cases) {
        Population p = two_npcs();
        c.change(p);
        EXPECT_EQ(error_of([&] { resolve_npc_spawn(p, c.index); }), c.message) << c.name;
    }
}

PopulationNode node_with(float a, float b) {
    PopulationNode node;
    node.basis[3] = a;
    node.basis[4] = b;
    return node;
}

TEST(PopulationQueries, NodeYawRejectsNonfiniteRows) {
    for (auto [a, b] : {std::pair{std::nanf(""), 1.0f},
                        std::pair{0.0f, -std::numeric_limits<float>::infinity()}}) {
        EXPECT_EQ(error_of([&] { node_yaw(node_with(a, b)); }), "Node yaw: nonfinite basis row");
    }
    // Squares that flush to zero leave the largest float as the scale, which
    // carries the cosine far outside [-1, 1].
    EXPECT_EQ(error_of([] { node_yaw(node_with(1e-20f, 1e-20f)); }), "acosf outside [-1, 1]");
}

TEST(PopulationQueries, NodeYawIsExactToTheBit) {
    const float subnormal = std::bit_cast<float>(0x00000005u);
    // The console arccosine of 0 is 0x3FC90FDA (1.5707963), one unit below
    // the float nearest pi/2; of -1 it is 0x40490FDA, one unit below pi.
    const float acos_zero = std::bit_cast<float>(0x3FC90FDAu);
    struct Case {
        float a, b;
        float yaw;
    };
    // A first value of -1 gives the arccosine itself, while 0 or 1 gives a full turn minus it:
    // (1,0) yields 6.2831855 - 1.5707963 = 4.7123890. For (0,1) that is the whole turn, which the
    // cutoff makes 0.
    const Case cases[] = {
        {0, 1, 0.0f},
        {-1, 0, acos_zero},
        {1, 0, 4.7123890f},
        {0, -1, 3.1415930f},  // the console arccosine of -1 is one unit below pi
        {0, 0, 4.7123890f},
        {0.05f, 1, 0.0f},  // 6.2 and above become 0
        {subnormal, -1, 3.1415930f},
        {-subnormal, 1, 0.0f},
        {-3, 0, acos_zero},  // scale does not matter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(node_yaw(node_with(c.a, c.b))),
                  std::bit_cast<std::uint32_t>(c.yaw))
            << c.a << "," << c.b;
    }
}

}  // namespace
}  // namespace tovik
