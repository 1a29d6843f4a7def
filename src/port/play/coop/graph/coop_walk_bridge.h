#pragma once
// Walk bridges: a chain of walk nodes laid when a partner is stuck and no
// crumb helps, from a place near the partner forward along where the player
// stood to the player (or to a commanded place), joined at its start to the
// partner's route start node and nodes near it, and at its end to nodes near
// its last place.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_crumbs.h"

namespace tovik {

// `trail_places` oldest first (empty for a go-there order); `route_start`
// -1 when the partner has none. A bridge that cannot be laid leaves the
// graph unchanged with `reason` set; misuse throws.
CoopCrumbChain& coop_build_walk_bridge(
    CoopCrumbChain& result, NpcNodeGraph& graph, std::int32_t base, std::int32_t scan,
    const std::vector<NpcVec4>& trail_places, const NpcVec4& partner, const NpcVec4& destination,
    std::int32_t route_start, const CoopPartnerTuning& tuning, const CoopBreadcrumbHost& host,
    std::uint32_t& next_id, const std::vector<std::int32_t>& remembered, std::string& reason);

// The line of a bridge the route-bridge step did not lay.
void coop_log_walk_bridge_refused(std::ostream& out, std::uint32_t frame, const std::string& why,
                                  const std::string& failure, const NpcVec4& partner,
                                  const NpcVec4& player);

// x, y, z separated by ", ", as the co-op lines print places.
void coop_write_point(std::ostream& out, const NpcVec4& p);
// The same in parentheses.
std::ostream& coop_write_place(std::ostream& out, const NpcVec4& p);
// A route request's answer as a number, or "unset" when it gave none.
void coop_write_route_answer(std::ostream& out, const std::optional<bool>& answer);

}  // namespace tovik
