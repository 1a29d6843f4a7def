#pragma once
// Crumbs and the walking trail. A crumb is the piece of graph that lets a
// partner repeat one traversal of the player: a chain of new nodes from a
// node the partner can reach, along where the player stood, across the
// traversal with typed links (or a walk link for a drop), to where the
// player ended up. When the far end joins nothing, the walking trail drops a
// walk node every few steps after it until the trail meets the graph.

#include <cstdint>
#include <string>
#include <vector>

#include "coop_breadcrumbs.h"

namespace tovik {

struct CoopCrumbChain {
    std::vector<std::int32_t> nodes;  // walking order: trail prefix, traversal, goal
    std::int32_t start_node = -1;     // first node of the traversal part
    std::int32_t goal_node = -1;
    std::vector<std::int32_t> joins;  // existing nodes the chain was joined to
    std::uint64_t links_added = 0;
    bool end_joined = false;
    bool installed = false;
};

struct CoopTrail {
    bool active = false;
    std::int32_t last_node = -1;
    std::uint64_t walking_nodes = 0;
    std::vector<std::int32_t> nodes;  // the chain it continues, then each walking node
};

struct CoopWalkingStep {
    std::int32_t node = -1;
    bool added = false;
    std::vector<std::int32_t> joins;
    bool closed = false;
};

// Builds the crumb of a traversal into the graph. The remembered nodes (the
// crumb queue's) are join candidates besides [0, scan). A traversal the
// player's movement makes impossible is not installed: `reason` says why and
// the graph is unchanged. Misuse throws.
CoopCrumbChain& coop_install_crumb(CoopCrumbChain& result, NpcNodeGraph& graph, std::int32_t base,
                                   std::int32_t scan, const CoopTraversal& traversal,
                                   const CoopPartnerTuning& tuning, const CoopBreadcrumbHost& host,
                                   std::uint32_t& next_id,
                                   const std::vector<std::int32_t>& remembered,
                                   std::string& reason);

// One frame of the walking trail with the player in no special movement.
CoopWalkingStep& coop_add_walking_node(CoopWalkingStep& result, CoopTrail& trail,
                                       NpcNodeGraph& graph, std::int32_t base, std::int32_t scan,
                                       const NpcVec4& player, const CoopPartnerTuning& tuning,
                                       const CoopBreadcrumbHost& host, std::uint32_t& next_id,
                                       const std::vector<std::int32_t>& remembered);

// Starts the trail from an installed chain whose end joined nothing.
void coop_restart_trail(CoopTrail& trail, const CoopCrumbChain& chain);

}  // namespace tovik
