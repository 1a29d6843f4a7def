/*
 * Moves an NPC along its path one leg at a time, either over a stored route or from node to node
 * along a chain. start_route or apply_reset chooses the first leg, advance measures progress and,
 * when set_signal has raised a request, moves on through route_step or the next chain link. Every
 * new leg passes through set_target, which sets direction, lengths and next node. Progress is
 * reported to the host as numbered path events. The route buffer is shared with the route manager
 * and stores its nodes goal first, so the route index counts down.
 */
#include "npc_path_follower.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "host_slot.h"
#include "npc_path_math.h"
#include "npc_route_manager.h"

namespace tovik {
namespace {

void emit(const NpcPathHost& host, std::uint8_t kind, std::int32_t value) {
    host_slot(host.path_events, "NpcPathHost", "path_events")(NpcPathEvent{kind, value, 0});
}

NpcVec4 translation(const NpcPathHost& host) {
    return host_slot(host.actor_translation, "NpcPathHost", "actor_translation")();
}

void set_flag(std::uint8_t& flags, std::uint8_t bit, bool on) {
    flags = static_cast<std::uint8_t>(on ? (flags | bit) : (flags & ~bit));
}

}  // namespace

// The nodes run from goal to start, so the back is the start node and the front the goal. An empty
// buffer leaves both at their defaults.
NpcNetPath route_summary(const NpcRouteBuffer& buffer) {
    NpcNetPath path;
    if (!buffer.nodes.empty()) {
        path.start_node = buffer.nodes.back();
        path.goal_node = buffer.nodes.front();
    }
    path.ends_at_point = buffer.end_node < 0 ? 1 : 0;
    if (buffer.point_valid != 0)
        path.point = {buffer.point[0], buffer.point[1], buffer.point[2], 1.0f};
    return path;
}

void NpcPathFollower::reset(std::int32_t capacity, std::int32_t node) {
    current_node = node;
    route_capacity = capacity;
    // This lets go of the shared buffer without clearing it, so another holder keeps its contents.
    // resume_route later makes a new one with the capacity stored here.
    route.reset();
    flags = static_cast<std::uint8_t>((flags & ~(kChainMode | kOnChainNode | kNotGrounded)) | 0x78);
    next_node = previous_node = mode_node = region = -1;
    direction = {};
}

// A negative index clears only the current node; node_point, region and the chain flag keep their
// last values, which path_height and patrol_region go on using.
void NpcPathFollower::set_node(const NpcNodeGraph& graph, std::int32_t index) {
    current_node = index;
    if (index < 0) return;
    const NpcPathNode& n = graph.node(index);
    node_point = graph.node_position(index);
    if (n.region >= 0) region = n.region;
    set_flag(flags, kOnChainNode, (n.flags & kNpcNodeChain) != 0);
}

// Between nodes the current node is -1, because advance has moved it to previous_node, so the node
// last left is the answer.
std::optional<std::int32_t> NpcPathFollower::known_node() const {
    if (current_node >= 0) return current_node;
    if (previous_node >= 0) return previous_node;
    return std::nullopt;
}

// False means there is no leg to walk: the NPC is already at the node, or set_target found it too
// near. Callers then try the next node or finish.
bool NpcPathFollower::set_next_node(const NpcNodeGraph& graph, std::int32_t index,
                                    const NpcPathHost& host) {
    if (index == current_node) return false;
    return set_target(graph, graph.node_position(index), index, host);
}

// Starts a leg towards a point. From (0, 0, 0) to (6, 8, 0) the length is 10 and the direction
// (0.6, 0.8, 0). A length of 2 or less returns false and keeps the old target, but next_node has
// already moved on, so the following leg starts from the skipped node.
bool NpcPathFollower::set_target(const NpcNodeGraph& graph, const NpcVec4& point,
                                 std::int32_t index, const NpcPathHost& host) {
    NpcVec4 start;
    if (next_node < 0) {
        start = translation(host);
    } else {
        start = graph.node_position(next_node);
        // The old next node counts as reached and becomes the current one. This must come before
        // the link search below, which looks from the current node.
        set_node(graph, next_node);
    }
    const float dx = sub_flush_denormal(point[0], start[0]);
    const float dy = sub_flush_denormal(point[1], start[1]);
    const float dz = sub_flush_denormal(point[2], start[2]);
    if (dx != 0.0f || dy != 0.0f || dz != 0.0f) {
        const float length = npc_length3(dx, dy, dz);
        direction = {div_flush_denormal(dx, length), div_flush_denormal(dy, length),
                     div_flush_denormal(dz, length), direction[3]};
        remaining = segment_length = length;
    } else {
        direction = {dx, dy, dz, direction[3]};
        remaining = segment_length = 0.0f;
    }
    // Event 7 carries the value of the link being taken. The node's own links take precedence over
    // the added ones, and -1 is sent when neither list has the link or one end is not a node.
    if (index != next_node) {
        std::int32_t value = -1;
        if (current_node >= 0 && index >= 0) {
            bool found = false;
            for (const NpcNodeLink& link : graph.node(current_node).links) {
                if (link.target == index) {
                    value = link.value;
                    found = true;
                    break;
                }
            }
            const auto at = static_cast<std::size_t>(current_node);
            if (!found && at < graph.extra_links.size()) {
                for (const NpcNodeLink& link : graph.extra_links[at]) {
                    if (link.target == index) {
                        value = link.value;
                        break;
                    }
                }
            }
        }
        emit(host, 7, value);
        next_node = index;
    }
    if (remaining <= 2.0f) return false;
    target = point;
    return true;
}

void NpcPathFollower::apply_reset(const NpcNodeGraph& graph, const NpcPathHost& host,
                                  NpcRouteManager* routes) {
    // The pending part runs once per reset, while the route is resumed on every call.
    if ((flags & kResetPending) != 0) {
        flags = static_cast<std::uint8_t>(flags & ~kResetPending);
        if (current_node < 0) {
            target = node_point = translation(host);
        } else {
            set_node(graph, current_node);
            target = node_point;
            const NpcPathNode& n = graph.node(current_node);
            if ((n.flags & kNpcNodeChain) != 0) {
                flags |= kChainMode | kOnChainNode;
                const std::int32_t chain = graph.first_chain_link(current_node);
                if (chain >= 0) {
                    // With next_node set to the current node, set_target measures the leg from
                    // that node; left at -1 it would measure from the actor's position.
                    next_node = current_node;
                    const bool ok = set_next_node(graph, chain, host);
                    set_flag(flags, kFinished, !ok);
                    flags = static_cast<std::uint8_t>(flags & ~kAdvanceRequest);
                    if (ok) emit(host, 4, -1);
                }
            }
            if (n.region >= 0) region = n.region;
        }
    }
    resume_route(routes);
}

// Turns a level into a single request on its rising edge. The calls false, true, true, false from
// a low level leave the request at 0, 1, 0, 0, so a request not used before the next call is
// dropped.
void NpcPathFollower::set_signal(bool level) {
    if (level == ((flags & kSignalLevel) != 0)) {
        flags = static_cast<std::uint8_t>(flags & ~kAdvanceRequest);
        return;
    }
    set_flag(flags, kAdvanceRequest, level);
    set_flag(flags, kSignalLevel, level);
}

void NpcPathFollower::advance(const NpcNodeGraph& graph, const NpcPathHost& host) {
    const NpcVec4 p = translation(host);
    if (finished()) return;
    remaining = npc_distance3(target, p);
    if (current_node >= 0) {
        const NpcVec4 n = graph.node_position(current_node);
        const float dx = sub_flush_denormal(n[0], p[0]);
        const float dy = sub_flush_denormal(n[1], p[1]);
        const float dz = sub_flush_denormal(n[2], p[2]);
        const float sq = add_flush_denormal(
            add_flush_denormal(mul_flush_denormal(dx, dx), mul_flush_denormal(dy, dy)),
            mul_flush_denormal(dz, dz));
        // The squared distance is compared, so the node is left once the actor is more than 2
        // units away, the same distance below which set_target starts no leg.
        if (sq > 4.0f) {
            previous_node = current_node;
            current_node = -1;
        }
    }
    // Everything above only measures; a new leg starts solely on a request, which is cleared first
    // so that it counts once.
    if ((flags & kAdvanceRequest) == 0) return;
    flags = static_cast<std::uint8_t>(flags & ~kAdvanceRequest);
    if ((flags & kChainMode) == 0) {
        set_flag(flags, kFinished, !route_step(graph, host));
        return;
    }
    const std::int32_t chain = graph.first_chain_link(next_node);
    // At the end of the chain, event 6 names the last node. Without the hold flag the NPC then
    // stands at no current node, although node_point still holds its position.
    if (chain < 0) {
        const std::int32_t end = next_node;
        set_node(graph, end);
        flags |= kFinished;
        emit(host, 6, end);
        if ((graph.node(end).flags & kNpcNodeChainHold) == 0) current_node = -1;
        return;
    }
    // The reached node is reported before set_next_node replaces next_node with the one after it.
    emit(host, 5, next_node);
    const bool ok = set_next_node(graph, chain, host);
    set_flag(flags, kFinished, !ok);
    region = graph.node(next_node).region;
    if (host.route_report && route && route->active) {
        // set_target has just made the reached node the current one, so the list runs from the
        // node ahead back to the one behind, in the goal-first order of a route.
        route->nodes = {chain, current_node, previous_node};
        host.route_report(*route);
    }
}

float NpcPathFollower::path_height(const NpcNodeGraph& graph, bool was_grounded, bool hold) const {
    if (current_node >= 0 && !hold) return graph.node(current_node).position[2];
    if (previous_node >= 0 && next_node >= 0) {
        // Height follows the distance covered: with a segment of 10, 4 remaining, target z 5 and
        // node z 0 the result is (6 * 5 + 4 * 0) / 10 = 3. The limit keeps an actor well off the
        // leg from being extrapolated; that case, hold and a grounded actor take the lower end
        // instead.
        if (!was_grounded && remaining <= add_flush_denormal(segment_length, 1.0f) && !hold) {
            const float along =
                mul_flush_denormal(sub_flush_denormal(segment_length, remaining), target[2]);
            const float back = mul_flush_denormal(remaining, node_point[2]);
            return div_flush_denormal(add_flush_denormal(along, back), segment_length);
        }
        return std::fmin(target[2], node_point[2]);
    }
    return node_point[2];
}

// Both ends are set together so that path_height gives z between nodes, whether it interpolates or
// takes the lower end.
void NpcPathFollower::set_heights(float z) {
    target[2] = z;
    node_point[2] = z;
}

void NpcPathFollower::resume_route(NpcRouteManager* routes) {
    if (!route) {
        route = std::make_shared<NpcRouteBuffer>();
        route->capacity = route_capacity;
    }
    // Nodes left from before the deactivation are dropped here; the rebuild works from the two
    // ends that deactivate_route saved.
    if (!route->active) {
        route->active = 1;
        route->nodes.clear();
    }
    if (route->rebuild_start < 0) return;
    if (routes == nullptr) {
        throw std::runtime_error(
            "NPC route: 00160f60 rebuilds a deactivated route (0015f3d0) without the route manager "
            "(003caa50)");
    }
    // The rebuild's answer comes as a path event; its result is not used.
    routes->rebuild_route(route->rebuild_start, route->rebuild_goal, route);
}

// The ends are saved before the nodes are cleared, since resume_route needs them to ask for the
// same route again. An empty route stores -1, which tells it that there is nothing to rebuild.
void NpcPathFollower::deactivate_route() {
    if (!route) return;
    if (route->nodes.empty()) {
        route->rebuild_start = -1;
    } else {
        route->rebuild_start = route->nodes.back();
        route->rebuild_goal = route->nodes.front();
    }
    if (route->active) {
        route->active = 0;
        route->nodes.clear();
    }
}

// Starts the next leg of the route and returns false once its end is reached. With nodes {9, 4, 2}
// and index 3 the steps lead to 2, 4 and 9, then to the end node or free point, where the index
// becomes -1.
bool NpcPathFollower::route_step(const NpcNodeGraph& graph, const NpcPathHost& host) {
    if (!route) throw std::runtime_error("NPC route: the route step without a route buffer");
    if (!route->point_valid) {
        throw std::runtime_error(
            "NPC route: the route step on a buffer no route was written to (its +0 and the "
            "follower's +48 are heap content)");
    }
    bool ok = false;
    // Nodes that set_next_node refuses are passed within the same call, each still reported with
    // event 5, so close nodes do not cost a signal each.
    while (route_index > 0 && !ok) {
        if (next_node >= 0) emit(host, 5, next_node);
        --route_index;
        if (static_cast<std::size_t>(route_index) >= route->nodes.size()) {
            throw std::runtime_error("NPC route: the route index " + std::to_string(route_index) +
                                     " is past the route buffer's nodes");
        }
        ok = set_next_node(graph, route->nodes[static_cast<std::size_t>(route_index)], host);
    }
    if (ok) return true;
    // The end node is left out because event 6 reports it below.
    if (next_node >= 0 && next_node != route->end_node) emit(host, 5, next_node);
    if (route_index >= 0) {
        --route_index;
        // A negative end node means the route ends at a free point, which is approached with node
        // index -1.
        ok = route->end_node < 0 ? set_target(graph, route->point, -1, host)
                                 : set_next_node(graph, route->end_node, host);
        if (ok) return true;
    }
    set_node(graph, route->end_node);
    emit(host, 6, current_node);
    return false;
}

// Handles arrival at a node the current leg was not heading for. With route {9, 4, 2}, heading for
// 2 and told of 4, the index becomes 1, event 5 reports 4 and the next leg leads to 9. A node not
// on the route only becomes the current node.
void NpcPathFollower::reach_route_node(const NpcNodeGraph& graph, std::int32_t node,
                                       const NpcPathHost& host) {
    if (!finished() && node != next_node && node != current_node) {
        if (!route)
            throw std::runtime_error(
                "NPC route: 0015ffd0 reads the route buffer +74 +28 through null");
        for (std::size_t i = 0; i < route->nodes.size(); ++i) {
            if (route->nodes[i] != node) continue;
            route_index = static_cast<std::int32_t>(i);
            next_node = node;
            set_flag(flags, kFinished, !route_step(graph, host));
            break;
        }
    }
    set_node(graph, node);
}

bool NpcPathFollower::start_route(const NpcNodeGraph& graph, const NpcPathHost& host) {
    if (!route) throw std::runtime_error("NPC route: the route start without a route buffer");
    if (host.route_report) host.route_report(*route);
    if ((flags & kChainMode) != 0) {
        set_flag(flags, kChainMode, false);
        set_node(graph, -1);
    }
    const auto count = static_cast<std::int32_t>(route->nodes.size());
    // One past the start node, because route_step lowers the index before it reads.
    route_index = count;
    // Already on the route's first link: go on along it instead of turning back.
    if (count >= 2 && route->nodes[static_cast<std::size_t>(count - 1)] == previous_node &&
        route->nodes[static_cast<std::size_t>(count - 2)] == next_node) {
        route_index = count - 1;
    }
    // Cleared after the comparison above, which still needs it. The first leg now starts from the
    // actor's position, and no event 5 is sent for the abandoned node.
    next_node = -1;
    mode_node = route->end_node;
    const bool r = route_step(graph, host);
    set_flag(flags, kFinished, !r);
    return r;
}

// Replaces the route with a single step over the current node's value 7 link and returns 2, the
// kind of event it sends. Without a current node, such a link or an active route, nothing changes
// and the caller's value is returned.
std::uint8_t NpcPathFollower::route_to_value7_link(
    const NpcNodeGraph& graph, std::uint8_t passed,
    const std::function<void(const NpcPathEvent&)>& path_events) {
    if (current_node < 0) return passed;
    const std::int32_t link_target = graph.link_with_value(current_node, 7);
    if (link_target < 0) return passed;
    if (!route) {
        throw std::runtime_error(
            "NPC route: 0015fe80 without a route buffer (the original reads +74 +20 of null)");
    }
    if (!route->active) return passed;
    route->nodes.assign(1, link_target);
    route->point = graph.node_position(link_target);
    route->point_valid = 1;
    route->end_node = link_target;
    if (!path_events) {
        throw std::runtime_error(
            "NPC route: 0015fe80's path event 2 (003c9420, transport 1) is not hosted");
    }
    path_events(NpcPathEvent{2, -1, 0});
    return 2;
}

// Tells where a node lies relative to the current leg: 0 not on the route, 1 the node just behind,
// 2 the one headed for or further ahead, 3 passed earlier. With {9, 4, 2, 7} and index 1, node 2
// gives 1, nodes 4 and 9 give 2, and node 7 gives 3.
std::int32_t NpcPathFollower::route_node_position(std::int32_t node) const {
    if (!route) {
        throw std::runtime_error("NPC route: 001600a0 reads the route buffer +74 +28 through null");
    }
    const auto it = std::find(route->nodes.begin(), route->nodes.end(), node);
    if (it == route->nodes.end()) return 0;
    const auto i = static_cast<std::int32_t>(it - route->nodes.begin());
    if (i == route_index + 1) return 1;
    if (i > route_index + 1) return 3;
    return 2;
}

// This is the straight line to the route's point, not the length along its nodes; without a buffer
// the answer is 0.
float NpcPathFollower::distance_to_route_point(const NpcVec4& point) const {
    if (!route) return 0.0f;
    if (!route->point_valid) {
        throw std::runtime_error(
            "NPC route: 00160130 reads the route buffer's point before any route (heap content)");
    }
    return npc_distance3(point, route->point);
}

// The last known region is used when there is one. Only an NPC on a chain with no region walks the
// links ahead of its current node to find one.
std::int32_t NpcPathFollower::patrol_region(const NpcNodeGraph& graph) const {
    std::int32_t result = region;
    if (result >= 0 || (flags & kChainMode) == 0 || current_node < 0) return result;
    std::int32_t n = current_node;
    std::int32_t steps = 0;
    while (result < 0) {
        // More steps than nodes means that some node came up twice. A chain such as 5, 6, 7, 6
        // never returns to 5, so the test for the starting node alone would not end the loop.
        if (++steps > graph.node_count()) {
            throw std::runtime_error(
                "NPC node search: 001612d0 walks a patrol cycle that does not return to the hold "
                "node (the original never ends)");
        }
        n = graph.first_chain_link(n);
        if (n < 0 || n == current_node) break;
        const std::int32_t r = graph.node(n).region;
        if (r != 0) result = r;
    }
    return result;
}

}  // namespace tovik
