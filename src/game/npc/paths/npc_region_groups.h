#pragma once
// The level's regions of path nodes, read from the GRP section of the
// population file, and the walk that tells which region a position lies in
// (a position inside two regions' boxes goes to the region whose nearest
// Nav or Path node is closer).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "npc_node_graph.h"

namespace tovik {

struct Population;

struct NpcRegionGroups {
    std::vector<std::vector<std::uint32_t>> groups;
    // Per region: min x, y, z, 1 then max x, y, z, 1, widened by 2.0.
    std::vector<std::array<NpcVec4, 2>> bounds;
    bool bounds_built = false;

    std::int32_t region_count() const { return static_cast<std::int32_t>(groups.size()); }
    void build_bounds(const NpcNodeGraph& graph);
    // The console's 0015d790. `fallback` stands in for the caller's value the
    // console compares when the first containing region has no 0x88 node;
    // without it that case fails naming `caller`.
    std::int32_t region_at(const NpcNodeGraph& graph, const NpcVec4& position, std::int32_t hint,
                           std::optional<float> fallback, std::string_view caller);
    // (node, squared distance); node -1 when none of the region qualifies.
    std::pair<std::int32_t, float> nearest_node_in_region(const NpcNodeGraph& graph,
                                                          std::int32_t region,
                                                          const NpcVec4& position,
                                                          std::uint32_t mask,
                                                          std::int32_t excluded) const;
};

// The groups of the file's GRP section (none without one).
std::vector<std::vector<std::uint32_t>> read_grp_sections(std::span<const std::uint8_t> bytes,
                                                          const Population& population);

// A level whose groups do not reach a region its path nodes name is refused
// when it loads: an NPC's searches in that region would look up a group the
// level does not have, in the middle of its play. Nothing is checked for a
// level without groups.
void check_node_regions(const NpcNodeGraph& graph, const NpcRegionGroups& regions);

}  // namespace tovik
