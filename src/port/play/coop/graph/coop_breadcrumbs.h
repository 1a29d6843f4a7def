#pragma once
// The breadcrumb graph: where the player went and the NPC graph does not
// reach (climbs, ladders, crawls, drops, open floor) is recorded as extra
// nodes and links inside the level's own NpcNodeGraph, so the route manager
// walks a partner along the player's trail with no change of its own.
//
// Node ranges of the shared vector: [0, base) the level's NOD nodes (their
// own lists are never touched; added links go to their extra lists),
// [base, scan) the co-op overlay, [scan, count) breadcrumbs appended in play.
// The route manager holds references into the vector, so breadcrumbs never
// grow it past the capacity reserved at level load.

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "npc_node_graph.h"

namespace tovik {

// What the player did between two places.
enum class CoopLinkType : std::uint8_t {
    none = 0,
    climb = 1,
    climb_down = 2,
    crawl = 3,
    ladder = 4,
    drop = 5,
    buddy_climb = 6,
    jump = 7,
    walk_bridge = 8,
};

// Link types of the NPC graph that breadcrumbs use or avoid.
inline constexpr std::int32_t kCoopWalkLink = 2;
inline constexpr std::int32_t kCoopLadderLink = 3;
inline constexpr std::int32_t kCoopClimbLink = 4;
inline constexpr std::int32_t kCoopNeverFollowedLink = 7;
inline constexpr std::int32_t kCoopCrawlLink = 8;
inline constexpr std::int32_t kCoopClimbDownLink = 11;

// Every co-op node carries the Nav flag; route walks also expand chain nodes.
inline constexpr std::uint32_t kCoopNavFlag = 0x80;
inline constexpr std::uint32_t kCoopChainFlag = 0x08;
// Nodes are kept this far apart, so no link falls below the 2.0 minimum.
inline constexpr float kCoopLinkSpacing = 2.05f;
inline constexpr float kCoopShortestLink = 2.0f;
// Breadcrumb IDs sit above the co-op overlay's IDs.
inline constexpr std::uint32_t kCoopFirstBreadcrumbId = 0x80010001u;

// "none", "climb", ...; "?" for any other value.
const char* coop_link_type_name(std::uint8_t kind);
inline const char* coop_link_type_name(CoopLinkType kind) {
    return coop_link_type_name(static_cast<std::uint8_t>(kind));
}
// The link type a crumb of that kind creates; -1 when none is made.
std::int32_t coop_link_code(std::uint8_t kind);
inline std::int32_t coop_link_code(CoopLinkType kind) {
    return coop_link_code(static_cast<std::uint8_t>(kind));
}

// One traversal of the player, as the detector reports it.
struct CoopTraversal {
    CoopLinkType kind = CoopLinkType::none;
    std::vector<NpcVec4> standing_places;  // oldest first
    NpcVec4 start{};
    std::vector<NpcVec4> path;  // sampled along a crawl
    NpcVec4 end{};
    NpcVec4 landing{};
    bool has_landing = false;
    std::uint32_t start_frame = 0;
    std::uint32_t end_frame = 0;
    float height_change = 0.0f;
};

// The play session's two tests, bound each frame.
struct CoopBreadcrumbHost {
    // True when a partner walks straight between the points.
    std::function<bool(const NpcVec4& from, const NpcVec4& to)> clear_line;
    // The route manager's region at the point; negative for none.
    std::function<std::int32_t(const NpcVec4& point)> region;
};

struct CoopPartnerTuning {
    float trail_spacing = 2.2f;
    float down_height = 0.8f;
    std::uint32_t settle_frames = 6;
    std::uint32_t landing_frames = 30;
    float jump_distance = 5.0f;
    std::uint64_t standing_places = 96;
    float join_radius = 10.0f;
    float join_height = 1.5f;
    std::uint64_t max_joins = 2;
    std::uint64_t trail_search_places = 24;
    float trail_step = 6.0f;
    float cover_radius = 3.0f;
    float snap_min = 0.6f;
    float snap_window = 0.6f;
    float route_factor = 3.0f;
    float route_slack = 15.0f;
    float arrival_radius = 1.5f;
    float arrival_height = 1.0f;
    std::uint32_t crumb_timeout_frames = 1200;
    std::uint32_t resend_frames = 150;
    float progress_distance = 0.5f;
    std::uint32_t max_resends = 2;
    std::uint64_t max_pending = 8;
    std::uint64_t max_walking_nodes = 16;
    std::uint64_t node_capacity = 4096;
    float bridge_shortcut = 8.0f;
    float bridge_shortcut_height = 2.5f;
    std::uint64_t bridge_places = 40;
    std::uint64_t bridge_node_margin = 256;
    float bridge_stuck_seconds = 3.0f;
    std::uint32_t bridge_retry_frames = 300;
};

// Straight 3-D distance, and the distance in x and y only.
float coop_distance(const NpcVec4& a, const NpcVec4& b);
float coop_horizontal_distance(const NpcVec4& a, const NpcVec4& b);

// Whether an existing link already does what a crumb for the traversal would.
bool coop_traversal_covered(const NpcNodeGraph& graph, const CoopTraversal& traversal,
                            const CoopPartnerTuning& tuning);
// Whether the partner's own navigation already gets from the traversal's
// start to where the player ended up. Needs the clear line test.
bool coop_partner_route_exists(const NpcNodeGraph& graph, const CoopTraversal& traversal,
                               const CoopPartnerTuning& tuning, const CoopBreadcrumbHost& host);
// Disables (target -1) the typed links between the nodes of a given-up
// crumb; returns how many. Walk-typed crumbs disable nothing.
std::uint64_t coop_disable_typed_links(NpcNodeGraph& graph, const std::vector<std::int32_t>& nodes,
                                       std::uint8_t kind);

// Level load, with partner and breadcrumbs on: reserves room for
// `node_capacity` breadcrumb nodes and gives every NOD node an extra link
// list. Must run before the route manager links the graph.
void coop_reserve_breadcrumb_room(NpcNodeGraph& graph, std::int32_t base,
                                  const CoopPartnerTuning& tuning);

// What the crumb and walk bridge builders share.
namespace coop_graph {

// Throws "Coop breadcrumbs: the node counts are out of order" unless
// base <= scan <= node count.
void check_node_counts(const NpcNodeGraph& graph, std::int32_t base, std::int32_t scan);
// Throws "Coop breadcrumbs: the host's clear line and region tests are not
// linked" unless both are bound.
void check_host_tests(const CoopBreadcrumbHost& host);
inline NpcVec4 node_point(const NpcNodeGraph& graph, std::int32_t index) {
    const auto& p = graph.nodes[static_cast<std::size_t>(index)].position;
    return {p[0], p[1], p[2], 1.0f};
}
bool has_links(const NpcNodeGraph& graph, std::int32_t index);
// Nav flag, a region and at least one link.
bool usable_node(const NpcNodeGraph& graph, std::int32_t index);
void grow_extra_links(NpcNodeGraph& graph, std::int32_t base);
std::uint64_t free_slots(const NpcNodeGraph& graph);
// Appends a breadcrumb node; the caller has checked the free slots.
std::int32_t append_node(NpcNodeGraph& graph, const NpcVec4& at, std::int32_t region,
                         std::uint32_t& next_id);
// Adds a link a -> b to a's list (its extra list below base); with
// `unless_present` nothing is added when one with that target and type
// exists. Throws "Coop breadcrumbs: a link not longer than 2.0" for a short
// one. Returns whether a link was added.
bool add_link(NpcNodeGraph& graph, std::int32_t base, std::int32_t a, std::int32_t b,
              std::int32_t type, bool unless_present = true);
// The join candidates of `p` from [0, scan) and the remembered nodes, in the
// order they are taken, each on a clear line from p; at most `limit`, with
// `skip` nodes left out.
std::vector<std::int32_t> join_candidates(const NpcNodeGraph& graph, std::int32_t scan,
                                          const NpcVec4& p, const CoopPartnerTuning& tuning,
                                          const CoopBreadcrumbHost& host,
                                          const std::vector<std::int32_t>& remembered,
                                          const std::function<bool(std::int32_t)>& skip,
                                          std::uint64_t limit);
// The nodes of [0, scan), then the remembered ones, each once, whose height
// is within `height` of p and that lie in the square of half side `half`
// around it: the pool the searches near one point pick from.
std::vector<std::int32_t> nodes_near(const NpcNodeGraph& graph, std::int32_t scan,
                                     const std::vector<std::int32_t>& remembered, const NpcVec4& p,
                                     float half, float height);
// The join candidate rule over such a pool.
std::vector<std::int32_t> join_candidates_among(const NpcNodeGraph& graph,
                                                const std::vector<std::int32_t>& pool,
                                                const NpcVec4& p, const CoopPartnerTuning& tuning,
                                                const CoopBreadcrumbHost& host,
                                                const std::function<bool(std::int32_t)>& skip,
                                                std::uint64_t limit);
// Appends `node` unless already listed.
void add_unique(std::vector<std::int32_t>& list, std::int32_t node);
bool contains(const std::vector<std::int32_t>& list, std::int32_t node);
// True when b lies outside the square of half side `half` around a in x or
// y: then its distance from a is above `half` too, so the searches skip it
// before taking a square root.
inline bool outside_square(const NpcVec4& a, const NpcVec4& b, float half) {
    return std::fabs(a[0] - b[0]) > half || std::fabs(a[1] - b[1]) > half;
}
// A radius as the failure texts print it ("%f").
std::string fixed_text(float value);

}  // namespace coop_graph

}  // namespace tovik
