/*
 * Builds a chain of walk nodes along the player's trail and links it into the node graph, and
 * prints the texts that go with it. The builder picks an entry place, thins the trail into bridge
 * points, finds existing nodes to join at both ends, and only then changes the graph. Everything
 * that can refuse comes before the first append, which is what keeps a refused graph unchanged.
 * Refusals return the freshly reset result with a reason.
 */
#include "coop_walk_bridge.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace tovik {

CoopCrumbChain& coop_build_walk_bridge(
    CoopCrumbChain& result, NpcNodeGraph& graph, std::int32_t base, std::int32_t scan,
    const std::vector<NpcVec4>& trail_places, const NpcVec4& partner, const NpcVec4& destination,
    std::int32_t route_start, const CoopPartnerTuning& tuning, const CoopBreadcrumbHost& host,
    std::uint32_t& next_id, const std::vector<std::int32_t>& remembered, std::string& reason) {
    result = CoopCrumbChain{};
    coop_graph::check_host_tests(host);
    coop_graph::check_node_counts(graph, base, scan);
    const float s = kCoopLinkSpacing;

    std::vector<NpcVec4> places = trail_places;
    // If the trail already ends within link spacing of the destination, its last place stands in
    // for it. With an empty trail the destination is the only place.
    if (places.empty() || coop_distance(places.back(), destination) >= s) {
        places.push_back(destination);
    }

    // Enter the trail at the newest place the partner can see.
    std::size_t i = places.size();
    bool entered = false;
    // Runs from newest to oldest, so the bridge skips as much of the trail as it can. After the
    // break, i is the entry index used below; without a hit it has wrapped around, so it must not
    // be used.
    while (i-- > 0) {
        const NpcVec4& p = places[i];
        if (coop_horizontal_distance(p, partner) <= tuning.join_radius &&
            std::fabs(p[2] - partner[2]) <= tuning.join_height && host.clear_line(partner, p)) {
            entered = true;
            break;
        }
    }
    if (!entered) {
        reason = "no place of the player's trail (" + std::to_string(trail_places.size()) +
                 " places) within " + coop_graph::fixed_text(tuning.join_radius) +
                 " of the partner on a clear line";
        return result;
    }

    std::vector<NpcVec4> bridge{places[i]};
    // The bridge may stop early, at a gap longer than trail_step or at bridge_places points, and
    // is still laid; its last point is then short of the destination.
    while (i + 1 < places.size() && bridge.size() < tuning.bridge_places) {
        if (coop_distance(places[i], places[i + 1]) > tuning.trail_step) break;
        // Shortcut to the farthest place in sight, not the first one.
        std::size_t farthest = i + 1;
        for (std::size_t j = i + 2; j < places.size(); ++j) {
            if (coop_distance(places[j - 1], places[j]) > tuning.trail_step ||
                coop_distance(places[i], places[j]) > tuning.bridge_shortcut ||
                std::fabs(places[j][2] - places[i][2]) > tuning.bridge_shortcut_height)
                break;
            if (host.clear_line(places[i], places[j])) farthest = j;
        }
        // A place too close to the last point is left out, yet i still advances, so the loop
        // always ends.
        if (coop_distance(places[farthest], bridge.back()) >= s) bridge.push_back(places[farthest]);
        i = farthest;
    }

    std::vector<std::int32_t> start_joins;
    const bool has_start = route_start >= 0 && route_start < graph.node_count();
    if (has_start) {
        const NpcVec4 node = coop_graph::node_point(graph, route_start);
        // A first point closer to the route start node than link spacing would make too short a
        // link. It is dropped if the second point is far enough away; otherwise there is nothing
        // to bridge.
        if (coop_distance(bridge.front(), node) < s) {
            if (bridge.size() >= 2 && coop_distance(bridge[1], node) >= s) {
                bridge.erase(bridge.begin());
            } else {
                reason = "the player is at the partner's route start node";
                return result;
            }
        }
        // The route start node is allowed twice the join radius, but still needs a clear line.
        if (coop_horizontal_distance(bridge.front(), node) <= 2.0f * tuning.join_radius &&
            host.clear_line(node, bridge.front())) {
            start_joins.push_back(route_start);
        }
    }
    // The predicate reports the route start node as already joined, so it is not listed twice.
    for (const std::int32_t j : coop_graph::join_candidates(
             graph, scan, bridge.front(), tuning, host, remembered,
             [&](std::int32_t n) { return coop_graph::contains(start_joins, n); },
             tuning.max_joins)) {
        start_joins.push_back(j);
    }
    // Without a join at the start the partner could not get onto the bridge, so this refuses. A
    // missing join at the end does not; it only leaves end_joined false.
    if (start_joins.empty()) {
        reason =
            "nothing joins the bridge's start (the partner's route start node " +
            (has_start ? std::to_string(graph.nodes[static_cast<std::size_t>(route_start)].id_word)
                       : std::string("none")) +
            " is not on a clear line within " + coop_graph::fixed_text(2.0f * tuning.join_radius) +
            ")";
        return result;
    }
    std::vector<std::int32_t> end_joins;
    for (const std::int32_t j : coop_graph::join_candidates(
             graph, scan, bridge.back(), tuning, host, remembered, nullptr, tuning.max_joins)) {
        // A node joined at the start is not joined again at the end, which matters most for a
        // bridge of one point, where both ends are the same node.
        if (!coop_graph::contains(start_joins, j)) end_joins.push_back(j);
    }

    // Room is required in advance so that the appends do not reallocate graph.nodes. With 1000
    // nodes, 12 bridge points and a margin of 8, the capacity must be at least 1020.
    if (graph.nodes.capacity() < graph.nodes.size() + bridge.size() + tuning.bridge_node_margin) {
        reason = "the node graph has no room (" + std::to_string(graph.node_count()) + " of " +
                 std::to_string(graph.nodes.capacity()) + " nodes)";
        return result;
    }
    coop_graph::grow_extra_links(graph, base);

    // A point for which the host knows no region takes over the previous one. If the first join
    // with a region has 15 and the host answers -1, 6, -1, the nodes get 15, 6, 6.
    std::int32_t region = -1;
    for (const std::int32_t j : start_joins) {
        if (graph.nodes[static_cast<std::size_t>(j)].region >= 0) {
            region = graph.nodes[static_cast<std::size_t>(j)].region;
            break;
        }
    }
    for (const NpcVec4& p : bridge) {
        const std::int32_t r = host.region(p);
        if (r >= 0) region = r;
        result.nodes.push_back(coop_graph::append_node(graph, p, region, next_id));
    }
    // links_added counts only links that add_link reports as added. Three nodes with two start
    // joins and one end join give at most 4 + 4 + 2 = 10.
    auto both_ways = [&](std::int32_t a, std::int32_t b) {
        if (coop_graph::add_link(graph, base, a, b, kCoopWalkLink)) ++result.links_added;
        if (coop_graph::add_link(graph, base, b, a, kCoopWalkLink)) ++result.links_added;
    };
    for (std::size_t k = 0; k + 1 < result.nodes.size(); ++k) {
        both_ways(result.nodes[k], result.nodes[k + 1]);
    }
    for (const std::int32_t j : start_joins) both_ways(j, result.nodes.front());
    for (const std::int32_t j : end_joins) both_ways(result.nodes.back(), j);
    result.joins = start_joins;
    result.joins.insert(result.joins.end(), end_joins.begin(), end_joins.end());
    result.end_joined = !end_joins.empty();
    result.start_node = result.nodes.front();
    result.goal_node = result.nodes.back();
    // Set last: callers tell a laid bridge from a refused one by this flag.
    result.installed = true;
    return result;
}

void coop_write_point(std::ostream& out, const NpcVec4& p) {
    out << p[0] << ", " << p[1] << ", " << p[2];
}

// Returns the stream so that it can stand inside a longer output expression.
std::ostream& coop_write_place(std::ostream& out, const NpcVec4& p) {
    out << '(';
    coop_write_point(out, p);
    return out << ')';
}

void coop_write_route_answer(std::ostream& out, const std::optional<bool>& answer) {
    if (answer) {
        out << (*answer ? 1 : 0);
    } else {
        out << "unset";
    }
}

// Ends with the same partner and player places as the line for a laid bridge, so the two can be
// compared in a log.
void coop_log_walk_bridge_refused(std::ostream& out, std::uint32_t frame, const std::string& why,
                                  const std::string& failure, const NpcVec4& partner,
                                  const NpcVec4& player) {
    out << "Coop breadcrumbs (port-only) walk bridge at frame " << frame << " (" << why
        << "): not installed (" << failure << "); partner (";
    coop_write_point(out, partner);
    out << "), player (";
    coop_write_point(out, player);
    out << ")\n";
}

}  // namespace tovik
