#pragma once
// Where a partner can be sent: queries over the level's node graph (with the
// co-op overlay and breadcrumb nodes it may hold) and line tests against the
// level's collision. A Nav node has flag 0x80 and at least one own link;
// partners are only ever sent to Nav nodes. Node scans run in index order
// and a strictly nearer node replaces the best, so the lower index wins a
// tie. Horizontal distances use x and y only; points are (x, y, z, 1).
// Everything here is a pure function of its arguments.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "coop_breadcrumbs.h"
#include "npc_node_graph.h"

namespace tovik {

struct NpcLosWorld;
class HotboxRegistry;

using CoopPoint = std::array<float, 4>;


// The answer for a segment (from, to) hitting the level; may be empty.
using CoopBlockedTest = std::function<bool(const CoopPoint& from, const CoopPoint& to)>;

// The square of the horizontal distance; its square root is the distance
// to the last bit, so a scan can pass over a node whose square is larger
// than the best one's without taking the root.
inline float coop_horizontal_square(const CoopPoint& a, const CoopPoint& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    return dx * dx + dy * dy;
}
// coop_horizontal_distance (the root of this square) is in coop_breadcrumbs.h.
CoopPoint coop_node_point(const NpcNodeGraph& graph, std::int32_t index);

bool coop_nav_node(const NpcNodeGraph& graph, std::int32_t index);
inline bool coop_nav_record(const NpcPathNode& node) {
    return (node.flags & kCoopNavFlag) != 0 && !node.links.empty();
}
// Every own and co-op extra link of the node has code 8, and it has one.
bool coop_crawl_only_node(const NpcNodeGraph& graph, std::int32_t index);
// The same for an index known to be inside the graph.
bool coop_crawl_only_at(const NpcNodeGraph& graph, std::size_t index);
// A link of `code` among the node's own and co-op extra links.
bool coop_node_has_link(const NpcNodeGraph& graph, std::int32_t index, std::int32_t code);

std::optional<std::int32_t> coop_nearest_nav_node(const NpcNodeGraph& graph,
                                                  const CoopPoint& position, float height,
                                                  float minimum);

std::vector<std::int32_t> coop_spread_nav_nodes(const NpcNodeGraph& graph,
                                                const CoopPoint& position, float height,
                                                float minimum, std::uint32_t count, float spacing);

struct CoopReachableNodes {
    std::vector<bool> bits;  // one per node; empty when the start was invalid
};

CoopReachableNodes coop_reachable_nodes(const NpcNodeGraph& graph, std::int32_t start,
                                        bool with_coop_links);

std::vector<std::int32_t> coop_reachable_destinations(const NpcNodeGraph& graph,
                                                      const CoopReachableNodes& reachable,
                                                      std::int64_t index_limit,
                                                      const CoopPoint& target, float height,
                                                      std::uint32_t count, float spacing);

struct CoopPlaceRanges {
    float maximum = 0;
    float minimum = 0;
    float side = 0;
};

struct CoopPlaceBeside {
    CoopPoint point{0, 0, 0, 1};
    std::int32_t kind = 2;  // 0 at a node, 1 beside the player, 2 the player's own spot
    std::int32_t node = -1;
    bool has_node = false;
};

CoopPlaceBeside coop_place_beside(const CoopPlaceRanges& ranges, const NpcNodeGraph& graph,
                                  const CoopPoint& player, const std::array<float, 2>& first,
                                  const std::array<float, 2>& second, float height,
                                  const CoopBlockedTest& blocked,
                                  const std::vector<CoopPoint>& others);

// A segment blocked at 0.3 and at 1.0 above both ends; with floor: the drop
// from 1.0 above `to` to 0.5 below it hits the level.
bool coop_walk_blocked(const CoopBlockedTest& blocked, const CoopPoint& from, const CoopPoint& to);
bool coop_has_floor(const CoopBlockedTest& blocked, const CoopPoint& at);

// A zero-length segment is never blocked.
bool coop_segment_blocked(const NpcLosWorld& world, const CoopPoint& from, const CoopPoint& to);
// Hidden when the segments to the place raised by 0.3, 1.0 and 1.7 are all
// blocked.
bool coop_place_hidden_from(const NpcLosWorld& world, const CoopPoint& from, const CoopPoint& place);

}  // namespace tovik
