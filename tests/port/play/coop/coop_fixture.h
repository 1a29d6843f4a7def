#pragma once
// Small node graphs and hotbox worlds for the partner logic's tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "hotbox_registry.h"
#include "npc_node_graph.h"

namespace tovik::test {

struct CoopNodeSpec {
    float x = 0;
    float y = 0;
    float z = 0;
    std::uint32_t flags = 0x80;
    std::vector<NpcNodeLink> links;
    std::int32_t region = 1;
    std::uint32_t id = 0;
};

// Nodes in order; a Nav node needs flag 0x80 and one own link.
NpcNodeGraph coop_graph(const std::vector<CoopNodeSpec>& nodes);
// A Nav node with one walk link to `to`.
CoopNodeSpec coop_nav(float x, float y, float z = 0, std::int32_t to = 0);

// A usable box (enabled and armed) of `type` and `id` over [min, max].
Hotbox coop_box(std::int32_t type, std::int32_t id, std::array<float, 3> min,
                std::array<float, 3> max, bool linked = false);

}  // namespace tovik::test
