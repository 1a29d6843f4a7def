#pragma once
// Route-start bridges: when a partner cannot reach the player over the node
// graph, a walk bridge from near the partner along the player's recent
// standing places is queued as a crumb. The request keeps a record so the
// same hopeless case is not asked twice.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "coop_crumb_queue.h"

namespace tovik {

// One per partner.
struct CoopBridgeRecord {
    std::uint32_t frame = 0;  // of the last attempt
    bool valid = false;
    // A route start node from which a bridge is known to lead nowhere; -1
    // after a bridge was laid.
    std::int32_t node = -1;
    NpcVec4 end_place{};  // the goal of the last bridge laid
    bool has_end_place = false;
    std::uint32_t last_engaged_frame = 0;
    std::int32_t count = 0;  // attempts, laid or refused
};

struct CoopRouteBridgeRequest {
    bool breadcrumbs_on = true;
    std::uint32_t frame = 0;
    NpcVec4 partner{};
    NpcVec4 player{};
    const std::vector<NpcVec4>& standing_places;
    CoopBridgeRecord& record;
    CoopCrumbQueue& queue;
    std::uint32_t& next_id;
    // The node the partner's routes start from (-1 none).
    std::function<std::int32_t()> route_start;
    // Forgets the partner's follow point, pending MoveToNode and point route.
    std::function<void()> forget_route_requests;
};

// True when a bridge was laid and queued; every attempt is one line.
bool find_partner_route_bridge(const CoopRouteBridgeRequest& request,
                               const CoopBreadcrumbGraph& level, const std::string& reason,
                               std::ostream& out);

}  // namespace tovik
