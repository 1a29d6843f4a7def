/*
 * Turns one pending partner command into order state and NPC controller calls, and ends an attack
 * order once its target is down. A command is taken from its slot, its role applied, and its
 * destination node or target resolved before the shared order state is asked to accept it. A
 * refusal returns there; an accepted order then goes through a switch that sets movement, hold,
 * target and log text together. The fire permission is passed on last, because role, order and
 * team post can each affect it. The host is reached through named slots, and the same order state
 * is read by the later attack check.
 */
#include "coop_partner_orders.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <ostream>
#include <sstream>

#include "coop_command_menu.h"
#include "coop_host_slot.h"
#include "coop_walk_bridge.h"
#include "coop_nav_queries.h"
#include "coop_roles.h"

namespace tovik {

namespace {

// Horizontal distance within which the partner counts as standing at the destination node already.
constexpr float kGoThereNodeRadius = 1.5f;
constexpr std::uint32_t kGoTherePhaseInterval = 60;
// Compared strictly: a regroup from exactly 30 away is handled as a plain follow, without the walk
// back.
constexpr float kRegroupWalkDistance = 30.0f;
constexpr float kGoThereSpacing = 2.5f;

template <typename Slot>
const Slot& orders_slot(const Slot& slot, const char* name) {
    // The host calls in this file go through here, so an unlinked slot is reported with this owner
    // text and the slot's own name.
    return coop_host_slot(slot, "Coop partner orders", name);
}

std::string orders_hex(std::uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Any value above 1 reads as "go there", so a new move order needs its own word here.
const char* orders_move_word(std::uint8_t move) {
    return move == 0 ? "follow" : move == 1 ? "hold" : "go there";
}

const char* orders_fire_word(std::uint8_t fire) {
    return fire == 0 ? "automatic" : fire == 1 ? "weapons free" : "hold fire";
}

// The horizontal direction from the player along the level: the distance
// to the first hit less 1.0, or 30 without one.
std::optional<CoopPoint> orders_along_the_level(const CoopPartnerOrderHost& host,
                                                const CoopPoint& player, float hx, float hy) {
    // Written as a negated comparison so that a NaN length is rejected along with a heading too
    // short to normalise.
    const float length = std::sqrt(hx * hx + hy * hy);
    if (!(length > 0.01f)) return std::nullopt;
    const float ux = hx / length;
    const float uy = hy / length;
    // The ray starts 1.0 above the player's position; its second argument is a displacement of
    // length 30, not an end point, hence the fourth component 0.
    const CoopPoint from{player[0], player[1], player[2] + 1.0f, 1.0f};
    const std::optional<CoopPoint> hit =
        orders_slot(host.line_of_sight, "line of sight")(from, {30.0f * ux, 30.0f * uy, 0.0f, 0.0f});
    float d = 30.0f;
    // A hit 12 away gives a place 11 away; a hit closer than 1.0 gives 0, the player's own spot,
    // instead of one behind the player.
    if (hit) d = std::max(0.0f, coop_horizontal_distance(player, *hit) - 1.0f);
    return CoopPoint{player[0] + ux * d, player[1] + uy * d, player[2], 1.0f};
}

}  // namespace

// Gives nothing without a valid camera or a usable horizontal heading. The heading starts as
// camera to player and is replaced by the aim direction only when the aim ray hits nothing.
std::optional<CoopGoTherePlace> coop_go_there_aim_point(const CoopPartnerOrderHost& host,
                                                        const PlayCameraRecord& camera,
                                                        const CoopPoint& player, bool aim_view) {
    if (!camera.valid) return std::nullopt;
    const CoopPoint& c = camera.position;
    float hx = player[0] - c[0];
    float hy = player[1] - c[1];
    const CoopPoint& v = camera.direction;
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (aim_view && length > 0.01f) {
        const float dx = v[0] / length, dy = v[1] / length, dz = v[2] / length;
        // Projects the point 1.0 above the player onto the aim line, so the ray starts level with
        // the player and skips geometry between camera and player. With the camera 4 behind and
        // aiming straight ahead, t is 4. The lower bound 0 keeps the start from falling behind the
        // camera.
        const float t = std::max(0.0f, (player[2] + 1.0f - c[2]) * dz + (player[1] - c[1]) * dy +
                                           (player[0] - c[0]) * dx);
        const CoopPoint start{c[0] + t * dx, c[1] + t * dy, c[2] + t * dz, 1.0f};
        const auto& los = orders_slot(host.line_of_sight, "line of sight");
        if (const std::optional<CoopPoint> hit = los(start, {60.0f * dx, 60.0f * dy, 60.0f * dz, 0.0f})) {
            // Backs off 0.5 along the aim and rises 0.5, so the downward ray does not start in the
            // surface just hit. For an aim straight down, that is 1.0 above the hit.
            const CoopPoint front{(*hit)[0] - 0.5f * dx, (*hit)[1] - 0.5f * dy,
                                  (*hit)[2] - 0.5f * dz + 0.5f, 1.0f};
            const std::optional<CoopPoint> floor = los(front, {0.0f, 0.0f, -20.0f, 0.0f});
            // Without a floor within 20 below, the player's height stands in.
            return CoopGoTherePlace{{front[0], front[1], floor ? (*floor)[2] : player[2], 1.0f}, true};
        }
        // An aim that is almost vertical has no horizontal heading to offer, so the
        // camera-to-player one stays.
        if (std::sqrt(dx * dx + dy * dy) > 0.01f) {
            hx = dx;
            hy = dy;
        }
    }
    const std::optional<CoopPoint> place = orders_along_the_level(host, player, hx, hy);
    if (!place) return std::nullopt;
    return CoopGoTherePlace{*place, false};
}

// Answers true only for an order that was accepted and carried out; an empty slot and a refused
// order both answer false.
bool coop_take_command(const CoopPartnerJobs& jobs, const CoopPartnerOrderHost& host,
                       const CoopFollowSettings& follow, std::optional<PartnerCommand>& slot,
                       const CoopOrderFrame& now, CoopOrderState state) {
    if (!slot) return false;
    const PartnerCommand command = *slot;
    // Emptied before anything can fail, so a refused command is used up and not tried again on the
    // next call.
    slot.reset();
    std::ostream& out = jobs.out;
    CoopPartnerOrders& orders = state.orders;
    const NpcNodeGraph& graph = jobs.graph;

    // The role is applied ahead of the order and stays changed even if the order is refused below.
    // The level task fields wait for acceptance.
    if (command.role) {
        const std::uint8_t old_role = orders.role;
        coop_apply_role(orders, *command.role);
        out << "Coop partner (port-only) role \"" << coop_role_word(*command.role) << "\" at frame "
            << now.frame << " (was " << coop_role_word(old_role) << ")\n";
    }

    std::int32_t node = -1;
    std::optional<CoopGoTherePlace> place;
    // Stays -1 when the command names its own node, so the later comparison with the route start
    // cannot match by accident.
    std::int32_t route_start = -1;
    if (command.order == kCoopOrderGoThere) {
        // A node inside the graph is taken as it is; any other value falls through to the camera's
        // aim.
        if (command.node >= 0 && command.node < graph.node_count()) {
            node = command.node;
            place = CoopGoTherePlace{coop_node_point(graph, node), false};
        } else {
            place = coop_go_there_aim_point(host, now.camera, now.player, command.shoulder != 0);
            if (place && command.shoulder != 0) {
                out << "Coop partner (port-only) go-there in the aim view at frame " << now.frame
                    << ": "
                    << (place->aim_hit ? "the aim line meets the level at ("
                                       : "no hit on the aim line: along it, level, to (")
                    << place->place[0] << ", " << place->place[1] << ", " << place->place[2] << ")\n";
            }
            if (place) {
                route_start = coop_partner_route_start(jobs);
                // Asks for enough nodes to give each addressee a different one. Addressee 2
                // requests three and takes index 2; if only two come back, it takes index 1, the
                // last.
                const std::uint32_t count = static_cast<std::uint32_t>(command.addressee + 1);
                std::vector<std::int32_t> candidates = coop_reachable_destinations(
                    graph, coop_reachable_nodes(graph, route_start, true), graph.node_count(),
                    place->place, follow.height_tolerance, count, kGoThereSpacing);
                if (candidates.empty()) {
                    // Fallback when no reachable node qualifies: this search is not given the
                    // reachable set, so its result need not be on a route from the partner.
                    candidates = coop_spread_nav_nodes(graph, place->place, follow.height_tolerance,
                                                       0.0f, count, kGoThereSpacing);
                }
                if (!candidates.empty()) {
                    const std::size_t pick = std::min<std::size_t>(
                        static_cast<std::size_t>(command.addressee), candidates.size() - 1);
                    node = candidates[pick];
                }
            }
        }
    }
    // Stays 0 for a target that is unknown, dying (2) or dead (3), which leaves an attack order
    // nothing to accept.
    std::uint64_t target = 0;
    if (command.order == kCoopOrderAttack && command.target != 0) {
        const std::optional<std::int32_t> life =
            orders_slot(host.enemy_life_state, "enemy lookup")(command.target);
        if (life && *life != 2 && *life != 3) target = command.target;
    }

    // Read before the order is applied, since applying it can clear the target and the comparison
    // below needs both values.
    const std::uint64_t old_target = orders.attack_target;
    if (!coop_apply_order(orders, command.order, target, node)) {
        out << "Coop partner (port-only) order \"" << coop_order_word(command.order)
            << "\" refused at frame " << now.frame << ": ";
        if (command.order == kCoopOrderGoThere) {
            out << (place ? "no Nav node near the place" : "no game camera");
        } else {
            out << (command.target != 0 ? "the R1 pick is not a live enemy" : "no R1 pick");
        }
        out << '\n';
        return false;
    }

    // The hold's release writes a line of its own (a deferred release); it
    // follows the order's line instead of splitting it.
    std::ostringstream release_lines;
    // Same jobs with another stream: the hold is shared by reference, so releasing through this
    // copy changes the partner's real hold.
    const CoopPartnerJobs release{jobs.graph, jobs.host,   jobs.hold,    jobs.frame,
                                  jobs.partner, jobs.height_tolerance, release_lines};
    const float d = coop_horizontal_distance(now.partner, now.player);
    out << "Coop partner (port-only) order \"" << coop_order_word(command.order) << "\" at frame "
        << now.frame << ": partner ";
    coop_write_place(out, now.partner) << ", " << d << " from the player";
    // Only an attack that has ended gives targeting back to the AI; switching from one target to
    // another leaves the new value nonzero and skips this.
    if (old_target != 0 && orders.attack_target == 0) {
        orders_slot(host.resume_ai_targeting, "ResumeAITargeting")();
        out << "; attack " << orders_hex(old_target) << " ended (ResumeAITargeting)";
    }
    switch (command.order) {
        case kCoopOrderFollow:
        case kCoopOrderRegroup:
            coop_release_hold(release);
            // Follow starts afresh, so no target node or follow point from the earlier order
            // steers it.
            state.follow = CoopFollowState{};
            state.follow_point.reset();
            if (command.order == kCoopOrderRegroup && d > kRegroupWalkDistance) {
                coop_start_walkback(orders, d, now.frame);
                // A rejoin already due is withdrawn so that the walk back gets its chance first.
                state.rejoin.due = false;
                state.rejoin.logged = false;
                out << "; over " << kRegroupWalkDistance
                    << " away: it walks back by the Nav graph (the follow driver's MoveToNode at "
                       "Run; the 132ob10 rejoin only if no route)";
            }
            break;
        case kCoopOrderHold:
            // The pending route marks go together with the movement itself; left set, they would
            // describe a route that StopMovement has ended.
            state.pending_move_node = -1;
            state.point_route_pending = false;
            orders_slot(host.clear_path_event, "path event")();
            orders_slot(host.stop_movement, "StopMovement")();
            jobs.hold.holding = true;
            jobs.hold.companion = false;
            out << "; StopMovement: it holds here";
            break;
        case kCoopOrderGoThere: {
            coop_release_hold(release);
            // Speed 3 is the one logged as Run; it is set before MoveToNode starts the route.
            orders_slot(host.set_travel_speed, "travel speed")(3);
            orders_slot(host.clear_path_event, "path event")();
            state.point_route_pending = false;
            const CoopPoint at = coop_node_point(graph, node);
            const CoopPoint& p = place->place;
            out << "; there ";
            coop_write_place(out, p) << ": ";
            // Either test is enough: being the route start counts even beyond 1.5. The node leg is
            // then skipped and the partner heads straight for the place.
            if (node == route_start || coop_horizontal_distance(now.partner, at) <= kGoThereNodeRadius) {
                out << "at its node " << graph.nodes[static_cast<std::size_t>(node)].id_word
                    << " already (the route start), on to the place";
                const float to_place = coop_horizontal_distance(now.partner, p);
                coop_set_goto_place(orders, p, true, to_place, now.frame);
                // The watch is dated one interval back: at frame 600 it is started as of frame
                // 540.
                coop_start_progress_watch(orders, 1, to_place, now.frame - kGoTherePhaseInterval);
            } else {
                const std::int32_t result = orders_slot(host.move_to_node, "MoveToNode")(node);
                state.pending_move_node = node;
                state.follow.target_node = node;
                out << "MoveToNode(" << now.script_npc << ", "
                    << graph.nodes[static_cast<std::size_t>(node)].id_word << " at ";
                coop_write_place(out, at) << ") = " << result
                                    << " at Run, the reachable node nearest the place";
                // On this leg the recorded distance runs to the node, not to the final place, and
                // the false flag marks the node as still to be reached.
                coop_set_goto_place(orders, p, false, coop_horizontal_distance(now.partner, at),
                                    now.frame);
            }
            break;
        }
        case kCoopOrderAttack:
            orders_slot(host.set_target, "SetTarget")(target);
            out << "; SetTarget " << orders_hex(target);
            break;
        default:
            break;
    }
    if (command.role) {
        // Any role other than the tasks role switches the level task off, though the command's
        // task value is still stored.
        orders.level_task_active = *command.role == kCoopRoleTasks ? 1 : 0;
        orders.level_task_idle_reported = 0;
        orders.level_task = command.task;
    }
    if (command.team_post != 0) {
        // Set after the order was applied, so weapons free replaces whatever fire order it left.
        orders.guards_post = 1;
        orders.fire_order = static_cast<std::uint8_t>(CoopFireOrder::weapons_free);
        out << "; a team task post: it guards it, weapons free";
    } else if (!command.role && command.order <= kCoopOrderRegroup) {
        // A plain order up to regroup, with neither role nor team post, drops the partner's level
        // task.
        orders.level_task_active = 0;
        orders.level_task = 0;
    }
    out << "; orders: move " << orders_move_word(orders.move_order) << ", fire "
        << orders_fire_word(orders.fire_order) << '\n';
    out << release_lines.str();
    // The answer is inverted: permission to fire becomes hold fire false.
    orders_slot(host.set_hold_fire, "hold fire")(!coop_may_fire(orders, now.may_fire_latch));
    return true;
}

// Does nothing without an attack target. A target the lookup no longer finds counts as down, just
// like one dying or dead.
void coop_attack_order_check(const CoopPartnerOrderHost& host, CoopPartnerOrders& orders,
                             std::uint32_t frame, std::ostream& out) {
    if (orders.attack_target == 0) return;
    const std::optional<std::int32_t> life =
        orders_slot(host.actor_life_state, "actor lookup")(orders.attack_target);
    if (life && *life != 2 && *life != 3) return;
    out << "Coop partner (port-only) attack order done at frame " << frame << ": target "
        << orders_hex(orders.attack_target) << " is down (ResumeAITargeting)\n";
    // Cleared after the log line that prints it; the next check then returns at once, so the end
    // is reported a single time.
    orders.attack_target = 0;
    orders_slot(host.resume_ai_targeting, "ResumeAITargeting")();
}

}  // namespace tovik
