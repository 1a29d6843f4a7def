#pragma once
// Connections a partner needs where the level's own path nodes leave a gap
// (a crawl, a ladder, a climb): overlay nodes appended to the level's node
// graph and links between them and the level's nodes, for partner routes
// only. A link that starts at a level node goes into that node's co-op
// extra link list, so the link lists the level's NPCs walk stay as loaded.
// Overlay IDs are above 0x80000000; level node IDs must not be.
//
// Error texts of coop_build_overlay (std::runtime_error; the graph is then
// partly extended and must not be used for partner routes):
//   "Coop overlay: NOD node <ID> uses an overlay ID"
//   "Coop overlay: node ID <ID> is not an overlay ID"
//   "Coop overlay: node <ID> twice"
//   "Coop overlay: link type <code>"
//   "Coop overlay: no node <ID>"
//   "Coop overlay: a link between two NOD nodes"
//   "Coop overlay: link <from> -> <to> is not longer than 2.0"
//   "Coop overlay: link to node <ID> of no region"

#include <cstdint>
#include <string_view>
#include <vector>

#include "npc_node_graph.h"

namespace tovik {

inline constexpr std::uint32_t kCoopOverlayIdBase = 0x80000000u;

struct CoopOverlayNode {
    std::uint32_t id = 0;
    float x = 0;
    float y = 0;
    float z = 0;
    std::int32_t region = -1;
};

struct CoopOverlayLink {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::int32_t code = 2;
};

struct CoopOverlay {
    std::vector<CoopOverlayNode> nodes;
    std::vector<CoopOverlayLink> links;
};

// "TORONTO1" and "TORONTO2" (exact texts) have overlays; null otherwise.
const CoopOverlay* coop_overlay_for_level(std::string_view level);

// Appends the overlay to `graph`; answers the first overlay node's index
// (the level node count).
std::int32_t coop_build_overlay(NpcNodeGraph& graph, const CoopOverlay& overlay);

}  // namespace tovik
