#pragma once
// The co-op benchmarks' large graph: nodes scattered at random over a square
// and a height range, each linked to the next as a ring, all plain nodes.

#include <cstddef>
#include <cstdint>
#include <random>

#include "npc_node_graph.h"

namespace tovik {

inline NpcNodeGraph coop_bench_ring_graph(int nodes, std::uint32_t seed, float half_extent,
                                          float height) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> across(-half_extent, half_extent);
    std::uniform_real_distribution<float> up(0.0f, height);
    NpcNodeGraph graph;
    graph.nodes.resize(static_cast<std::size_t>(nodes));
    for (int i = 0; i < nodes; ++i) {
        NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        node.position = {across(random), across(random), up(random)};
        node.flags = 0x80;
        node.links = {{(i + 1) % nodes, 2}};
    }
    return graph;
}

}  // namespace tovik
