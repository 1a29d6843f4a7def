#pragma once
// Small node graphs and host tests for the co-op partner tests: level nodes
// with the Nav flag and a region, walls that block the clear line test, and
// the breadcrumb room reserved as the level loader does.

#include <cstdint>
#include <string>
#include <vector>

#include "coop_breadcrumbs.h"

namespace tovik::test {

struct CoopTestLevel {
    NpcNodeGraph graph;
    // Walls as segments in x, y: a clear line crossing one is blocked.
    struct Wall {
        float x0, y0, x1, y1;
    };
    std::vector<Wall> walls;
    std::int32_t region = 0;  // the host's answer everywhere
    std::int32_t clear_line_calls = 0;

    // A Nav node with region 0, no links yet; returns its index.
    std::int32_t add_node(float x, float y, float z, std::uint32_t id = 0);
    // Walk links both ways (own lists: the level's nodes).
    void link(std::int32_t a, std::int32_t b, std::int32_t type = kCoopWalkLink);
    void one_way(std::int32_t a, std::int32_t b, std::int32_t type);
    // Reserves the breadcrumb room with base = scan = the node count.
    void reserve(const CoopPartnerTuning& tuning = {});
    std::int32_t base() const { return base_; }
    CoopBreadcrumbHost host();

private:
    std::int32_t base_ = 0;
};

NpcVec4 coop_point(float x, float y, float z);
// The node's links (own, then extra) as "target:type" words.
std::string coop_links_text(const NpcNodeGraph& graph, std::int32_t node);

}  // namespace tovik::test
