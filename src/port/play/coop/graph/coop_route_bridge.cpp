/*
 * Decides whether a partner gets a walk bridge to the player, has it built, queues it as a crumb
 * and logs the outcome. Two cheap tests against the partner's record come first, and only if both
 * pass does coop_build_walk_bridge run. Refusals from the tests and from the builder meet at the
 * chain.installed check, so they are counted and logged alike.
 */
#include "coop_route_bridge.h"

#include <cmath>
#include <ostream>

#include "coop_walk_bridge.h"

namespace tovik {

bool find_partner_route_bridge(const CoopRouteBridgeRequest& request,
                               const CoopBreadcrumbGraph& level, const std::string& reason,
                               std::ostream& out) {
    if (!request.breadcrumbs_on) return false;
    // The request is const, but record, queue and next_id are references in it, so the caller's
    // objects change. Frame and valid are written before any test, so a refused attempt is
    // recorded too.
    CoopBridgeRecord& record = request.record;
    record.frame = request.frame;
    record.valid = true;
    const std::int32_t start = request.route_start ? request.route_start() : -1;

    std::string failure;
    CoopCrumbChain chain;
    // A start of -1 never matches here, so a cleared record.node blocks nothing.
    if (start >= 0 && start == record.node) {
        failure = "a bridge from this route start node found no route";
    } else if (record.has_end_place &&
               coop_horizontal_distance(record.end_place, request.player) < 2.0f &&
               std::fabs(record.end_place[2] - request.player[2]) < 1.0f) {
        failure = "the last bridge led here already";
    } else {
        coop_build_walk_bridge(chain, level.graph, level.base, level.scan, request.standing_places,
                               request.partner, request.player, start, level.tuning, level.host,
                               request.next_id, request.queue.remembered, failure);
    }
    if (!chain.installed) {
        ++record.count;
        coop_log_walk_bridge_refused(out, request.frame, reason, failure, request.partner,
                                     request.player);
        return false;
    }

    ++record.count;
    // Taken from the chain's goal node, not from the player: a bridge may end short of the player.
    record.end_place = level.graph.node_position(chain.goal_node);
    record.has_end_place = true;
    record.node = -1;
    request.queue.push(level.tuning,
                       coop_crumb_of_chain(CoopLinkType::walk_bridge, chain, request.frame));
    // Done once the bridge is in the graph and queued, so that requests made before it existed do
    // not linger.
    if (request.forget_route_requests) request.forget_route_requests();

    out << "Coop breadcrumbs (port-only) walk bridge " << record.count << " at frame "
        << request.frame << " (" << reason << "): " << chain.nodes.size() << " nodes ("
        << level.graph.node(chain.nodes.front()).id_word << " ...), " << chain.links_added
        << " links (type 2), joins";
    for (const std::int32_t j : chain.joins) out << " " << level.graph.node(j).id_word;
    out << ", route start ";
    if (start >= 0 && start < level.graph.node_count()) {
        out << level.graph.node(start).id_word;
    } else {
        out << "none";
    }
    out << ", goal " << level.graph.node(chain.goal_node).id_word << " at (";
    coop_write_point(out, record.end_place);
    out << "); partner (";
    coop_write_point(out, request.partner);
    out << "), player (";
    coop_write_point(out, request.player);
    out << ")\n";
    return true;
}

}  // namespace tovik
