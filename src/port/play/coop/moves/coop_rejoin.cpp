/*
 * Moves a partner that is too far from the player, either by laying a route bridge it can walk or
 * by teleporting it. coop_catch_up_step runs once a frame: it finishes a pending test teleport,
 * records the player's trail, advances the lag clock, and then tries a bridge, a hidden teleport
 * or neither. coop_partner_follow_test_teleport handles the player's own test jump and may leave a
 * CoopTestTeleport record for that step to retry. A teleport here ends the same way: the partner
 * holds, its follow state and route requests are dropped and its crumbs are cleared, because they
 * belong to the place it left.
 */
#include "coop_rejoin.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "coop_host_slot.h"
#include "coop_walk_bridge.h"

namespace tovik {

namespace {

constexpr const char* kMovesOwner = "Coop partner moves";
// Beyond this a partner is not left on a node or reseated on one.
constexpr float kRejoinNodeReach = 30.0f;
constexpr std::uint32_t kTestTeleportRetryFrames = 90;
// Frames after the last bridge before a due catch-up tries another; at the 60 frames a second used
// further down, 10 seconds.
constexpr std::uint32_t kDueBridgeRetryFrames = 600;

template <typename Slot>
const Slot& moves_slot(const Slot& slot, const char* name) {
    return coop_host_slot(slot, kMovesOwner, name);
}

// There is no range check: the node must be a valid index into the graph.
std::uint32_t rejoin_node_id(const NpcNodeGraph& graph, std::int32_t node) {
    return graph.nodes[static_cast<std::size_t>(node)].id_word;
}

// Holding where it stands with a fresh follow state and no route requests.
void rejoin_hold_fresh(const CoopPartnerMoves& moves) {
    // This sets just the hold; the follow state and route requests go in rejoin_forget_routes,
    // which callers run as well.
    moves_slot(moves.host.stop_movement, "StopMovement")();
    moves.state.hold.holding = true;
    moves.state.hold.companion = false;
}

// The follow point and pending node were chosen from the old position; kept, they could send the
// partner off from its new place.
void rejoin_forget_routes(const CoopPartnerMoves& moves) {
    moves.state.follow = CoopFollowState{};
    moves.state.follow_point.reset();
    moves.state.point_route_pending = false;
    moves.state.pending_move_node = -1;
}

// Throws the given text when the actor refuses the teleport. Callers do this before they change
// hold or route state, so a refusal leaves those as they were.
void rejoin_teleport_facing(const CoopPartnerMoves& moves, const CoopPoint& place,
                            const CoopPoint& look_at, const char* refusal) {
    const CoopRotationRows rows = coop_heading_rows(coop_heading_towards(place, look_at));
    const CoopPoint position{place[0], place[1], place[2], 1.0f};
    if (!moves_slot(moves.host.teleport, "teleport")(rows, position)) {
        throw std::runtime_error(refusal);
    }
}

// The partner's standing box: 0.5 either side in x and y, 1.9 high.
std::optional<bool> rejoin_box_outside(const CoopPartnerMoveHost& host, const CoopPoint& at) {
    // No answer means the renderer offers no view test, which callers treat differently from "in
    // view". For a partner at (10, 20, 0) the box runs from (9.5, 19.5, 0) to (10.5, 20.5, 1.9).
    if (!host.box_outside_view) return std::nullopt;
    return host.box_outside_view({at[0] - 0.5f, at[1] - 0.5f, at[2], 1.0f},
                                 {at[0] + 0.5f, at[1] + 0.5f, at[2] + 1.9f, 1.0f});
}

// The default reason is what gets logged when the view test does not put the partner outside but
// the step goes on because walls hide it from the camera.
struct RejoinView {
    bool out_of_view = false;
    const char* reason = "behind walls from the camera";
};

RejoinView rejoin_partner_view(const CoopPartnerMoveHost& host, const CoopCatchUpFrame& now) {
    const std::optional<bool> clipped =
        moves_slot(host.last_clip_outside, "last clip result")();
    // No clip result counts as in view, so a partner is not moved on missing evidence.
    if (!clipped || !*clipped) return {};
    if (now.camera_valid) {
        // With a valid camera the box test overrules the clip result, so a partner clipped earlier
        // but now inside the view stays put. Without a camera or a box test the clip result
        // stands.
        const std::optional<bool> outside = rejoin_box_outside(host, now.partner);
        if (outside) {
            return *outside ? RejoinView{true, "outside the view"} : RejoinView{};
        }
    }
    return {true, "outside the view"};
}

bool rejoin_hidden(const CoopPartnerMoves& moves, const CoopCatchUpFrame& now,
                   const CoopPoint& place) {
    // Without a valid camera nothing counts as hidden.
    return now.camera_valid &&
           moves_slot(moves.host.place_hidden_from, "hidden-place test")(now.camera, place);
}

// Answers the first candidate, in the order coop_catch_up_places gives them, that is clear of the
// other partners and out of the player's sight; none if all fail.
std::optional<CoopPoint> rejoin_place(const CoopPartnerMoves& moves,
                                      const CoopCatchUpSettings& settings,
                                      const CoopCatchUpState& catch_up,
                                      const CoopCatchUpFrame& now) {
    const auto& region_at = moves_slot(moves.host.region_at, "region lookup");
    const std::int32_t region = region_at(now.player.position);
    const std::vector<CoopPoint> places = coop_catch_up_places(
        catch_up, settings, moves.graph, now.player.position, moves.height_tolerance,
        [&](const CoopPoint& node) { return region >= 0 && region_at(node) == region; });
    for (const CoopPoint& place : places) {
        const bool crowded = std::any_of(now.others.begin(), now.others.end(), [&](const CoopPoint& o) {
            return coop_horizontal_distance(o, place) < now.spacing;
        });
        if (crowded) continue;
        const std::optional<bool> outside = rejoin_box_outside(moves.host, place);
        // Without a view test nothing is known to be seen.
        if (!outside || *outside || rejoin_hidden(moves, now, place)) return place;
    }
    return std::nullopt;
}

// The nearest Nav node within the height tolerance, when it lies within
// reach of the place; -1 otherwise.
std::int32_t rejoin_reseat_node(const CoopPartnerMoves& moves, const CoopPoint& place) {
    const std::int32_t node =
        coop_nearest_nav_node(moves.graph, place, moves.height_tolerance, 0.0f).value_or(-1);
    // The search itself is limited in height, not in distance, so the reach is tested here.
    // Seating the path follower on a node far from the place would start its next route from
    // there.
    if (node < 0 ||
        coop_horizontal_distance(coop_node_point(moves.graph, node), place) > kRejoinNodeReach) {
        return -1;
    }
    return node;
}

}  // namespace

bool coop_player_settled(bool airborne, bool airborne_second, std::uint32_t status_word1,
                         bool crawl_zone, bool crouch) {
    // All five conditions must be clear. The mask holds the 0x80182 that the errand step tests on
    // a partner, plus the bits 0x3f000.
    return !airborne && !airborne_second && (status_word1 & 0xbf182u) == 0 && !crawl_zone && !crouch;
}

// The second row is the facing direction. For a heading from coop_heading_towards it equals the
// horizontal unit vector to the target: looking along +x gives heading -pi/2 and a second row of
// (1, 0, 0).
CoopRotationRows coop_heading_rows(float heading) {
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    return {{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

// Heading 0 looks along +y, and the minus sign makes a turn towards -x positive. Two points with
// the same x and y give 0, not an error.
float coop_heading_towards(const CoopPoint& from, const CoopPoint& to) {
    return std::atan2(-(to[0] - from[0]), to[1] - from[1]);
}

// Expects a unit quaternion. A quarter turn about z, (0, 0, 0.7071, 0.7071), gives (0, 1) here and
// (-1, 0) for the second axis. The result is not rescaled, so a tilted root gives a vector shorter
// than 1.
std::array<float, 2> coop_root_first_direction(const std::array<float, 4>& q) {
    return {1.0f - 2.0f * (q[1] * q[1] + q[2] * q[2]), 2.0f * (q[0] * q[1] + q[2] * q[3])};
}

std::array<float, 2> coop_root_second_direction(const std::array<float, 4>& q) {
    return {2.0f * (q[0] * q[1] - q[2] * q[3]), 1.0f - 2.0f * (q[0] * q[0] + q[2] * q[2])};
}

// Nothing is changed when no place is found, so the catch-up step can call this again frame after
// frame.
std::optional<CoopPoint> coop_stand_partner_beside(const CoopPartnerMoves& moves,
                                                   const CoopRootTransform& player) {
    const auto& blocked = moves_slot(moves.host.segment_blocked, "segment test");
    const CoopPlaceBeside beside = coop_place_beside(
        CoopPlaceRanges{6.0f, 3.0f, 3.5f}, moves.graph, player.position,
        coop_root_first_direction(player.rotation), coop_root_second_direction(player.rotation),
        moves.height_tolerance, blocked, {});
    // Only kind 1 is taken; other kinds count as no clear place.
    if (beside.kind != 1) return std::nullopt;
    const CoopPoint place{beside.point[0], beside.point[1], beside.point[2], 1.0f};
    rejoin_teleport_facing(moves, place, player.position,
                           "--coop-partner: the partner's root is parented at the test teleport "
                           "(001bc4b0 writes nothing)");
    rejoin_hold_fresh(moves);
    moves_slot(moves.host.reset_path_distance, "path distance reset")();
    rejoin_forget_routes(moves);
    moves_slot(moves.host.clear_pending_crumbs, "crumb queue")(
        "the partner was stood beside the player");
    return place;
}

void coop_partner_follow_test_teleport(const CoopPartnerMoves& moves, CoopTestTeleport& record,
                                       std::size_t partner,
                                       const std::optional<CoopRunningTeamTask>& team_task,
                                       const CoopRootTransform& player) {
    // Cleared before anything else, so a retry left by an earlier test teleport ends here
    // whichever way this one goes.
    record.pending = false;
    std::ostream& out = moves.out;
    if (coop_holds_team_post(team_task, partner)) {
        out << "Coop partner (port-only) stays at its team task post at the test teleport at frame "
            << moves.frame << " (\"" << team_task->task.name << "\")\n";
        return;
    }
    // An empty slot counts like a partner without actor or controller: nothing to move, and no log
    // line.
    if (!moves.host.has_actor_and_controller || !moves.host.has_actor_and_controller()) return;
    const std::vector<std::int32_t> spread =
        coop_spread_nav_nodes(moves.graph, player.position, moves.height_tolerance, 1.5f,
                              static_cast<std::uint32_t>(partner + 1), 3.0f);
    if (spread.empty()) {
        out << "Coop partner (port-only) stays at the test teleport at frame " << moves.frame
            << ": no Nav node within " << moves.height_tolerance << " of the player's new height\n";
        return;
    }
    // The search is asked with partner + 1 and the last node is taken, so index 0 asks with 1 and
    // index 1 with 2. This is meant to keep partners from sharing a node.
    const std::int32_t node = spread.back();
    const CoopPoint at = coop_node_point(moves.graph, node);
    const float distance = coop_horizontal_distance(at, player.position);
    const std::uint32_t id = rejoin_node_id(moves.graph, node);
    // Past the reach of 30 the node is given up for a spot beside the player, which may not be
    // clear until the player has landed.
    if (distance > kRejoinNodeReach) {
        if (const std::optional<CoopPoint> place = coop_stand_partner_beside(moves, player)) {
            out << "Coop partner (port-only) goes along with the test teleport beside the player at "
                   "frame "
                << moves.frame << ": ";
            coop_write_place(out, *place) << ", held there (the nearest Nav node at the player's height, "
                                    << id << ", is " << distance << " off)\n";
            return;
        }
        // The deadline frame itself still counts: set at frame 1000 it is 1090, tried through 1090
        // and given up at 1091. The record keeps the node's id word for the log, not its graph
        // index.
        record = CoopTestTeleport{moves.frame + kTestTeleportRetryFrames, static_cast<std::int32_t>(id),
                                  distance, true};
        out << "Coop partner (port-only) stays at the test teleport at frame " << moves.frame
            << ": the nearest Nav node at the player's height (" << id << ") is " << distance
            << " off (over " << kRejoinNodeReach
            << ") and no clear place beside the player yet (retried for " << kTestTeleportRetryFrames
            << " frames)\n";
        return;
    }
    // The node is near enough, so the controller does the teleport itself and no facing is
    // computed.
    moves_slot(moves.host.teleport_to_node, "TeleportToNode")(node);
    moves_slot(moves.host.reset_path_distance, "path distance reset")();
    rejoin_hold_fresh(moves);
    rejoin_forget_routes(moves);
    moves_slot(moves.host.clear_pending_crumbs, "crumb queue")(
        "the partner went along with a test teleport");
    out << "Coop partner (port-only) goes along with the test teleport: node " << id << " ";
    coop_write_place(out, at) << ", held there\n";
}

void coop_catch_up_step(const CoopPartnerMoves& moves, const CoopCatchUpSettings& settings,
                        const CoopPartnerTuning& tuning, const CoopCatchUpFrame& now,
                        CoopCatchUpRecords records) {
    std::ostream& out = moves.out;
    const std::uint32_t frame = moves.frame;
    CoopCatchUpState& catch_up = records.catch_up;

    CoopTestTeleport& test = records.test_teleport;
    if (test.pending) {
        // A failed try before the deadline falls through both branches and leaves the record
        // pending for the next frame.
        if (test.deadline < frame) {
            out << "Coop partner (port-only) stays at the test teleport: still no clear place beside "
                   "the player at frame "
                << frame << " (the nearest Nav node at the player's height, " << test.node_id
                << ", is " << test.distance << " off)\n";
            test.pending = false;
        } else if (const std::optional<CoopPoint> place = coop_stand_partner_beside(moves, now.player)) {
            out << "Coop partner (port-only) goes along with the test teleport beside the player at "
                   "frame "
                << frame << " (the player landed): ";
            coop_write_place(out, *place) << ", held there (the nearest Nav node at the player's height, "
                                    << test.node_id << ", is " << test.distance << " off)\n";
            test.pending = false;
        }
    }

    catch_up.record_trail(settings, now.player.position, frame, now.player_settled);
    const RejoinView view = rejoin_partner_view(moves.host, now);
    // The test runs every frame so that its clock follows the partner even
    // while a rejoin is due.
    const bool lagging = catch_up.due(settings, now.partner, now.player.position,
                                      moves.height_tolerance, now.frame_time, now.busy);
    const bool rejoin = records.rejoin.due;
    // Bound without a check; an unlinked slot fails only when a bridge is really asked for.
    const auto& find_bridge = moves.host.find_route_bridge;

    // A due rejoin waits while the partner is busy. The lag test was given busy as well, so its
    // answer already allows for it.
    if ((rejoin && !now.busy) || lagging) {
        const bool bridge_due = !records.bridge.valid ||
                                frame - records.bridge.frame >= kDueBridgeRetryFrames;
        // A rejoin skips the bridge and goes straight to the teleport. The bridge call stands last
        // because it acts, and must not run when a cheaper condition already rules it out.
        if (!rejoin && !now.crumb_pending && bridge_due &&
            moves_slot(find_bridge, "route-start bridge")("the catch-up is due")) {
            // The lag clock starts over, so the partner gets time to walk the bridge before a
            // teleport is considered.
            catch_up.tracking = false;
            catch_up.elapsed = 0.0f;
            return;
        }
        // Both ends of the move must be unseen: this tests where the partner stands, rejoin_place
        // tests where it will appear. Without a valid camera neither a catch-up nor a rejoin takes
        // place.
        if (!now.camera_valid || (!view.out_of_view && !rejoin_hidden(moves, now, now.partner))) {
            return;  // in plain view: wait without a line
        }
        const std::optional<CoopPoint> place = rejoin_place(moves, settings, catch_up, now);
        if (!place) {
            if (rejoin) {
                // A rejoin can stay due for many frames; the flag keeps this to one line until it
                // succeeds.
                if (!records.rejoin.logged) {
                    records.rejoin.logged = true;
                    out << "Coop partner (port-only) rejoin due at frame " << frame << " ("
                        << view.reason << "): no reachable point near the player out of view yet\n";
                }
            } else if (catch_up.elapsed < settings.due_time + 0.5f * now.frame_time) {
                out << "Coop partner (port-only) catch-up due at frame " << frame << " ("
                    << view.reason << "): no reachable point near the player out of view yet\n";
            }
            return;
        }
        const CoopPoint was = now.partner;
        rejoin_teleport_facing(moves, *place, now.player.position,
                               "--coop-partner: the partner's root is parented at the catch-up "
                               "(001bc4b0 writes nothing)");
        rejoin_hold_fresh(moves);
        const std::int32_t reseat = rejoin_reseat_node(moves, *place);
        // The path follower moves to a node near the new place; with none in reach its old segment
        // distance is dropped, so it does not carry on from where the partner was.
        if (reseat >= 0) {
            moves_slot(moves.host.route_to_node, "route to node")(reseat);
        } else {
            moves_slot(moves.host.reset_path_distance, "path distance reset")();
        }
        moves_slot(moves.host.clear_path_event, "path event")();
        rejoin_forget_routes(moves);
        moves_slot(moves.host.clear_pending_crumbs, "crumb queue")("the catch-up moved the partner");

        std::string title;
        std::string reason;
        // A rejoin also resets the lag clock, or the time gathered before the move could set off a
        // catch-up right after it. Whether a regroup was ordered changes just the log text.
        if (rejoin) {
            records.rejoin.due = false;
            records.rejoin.logged = false;
            catch_up.tracking = false;
            catch_up.elapsed = 0.0f;
            ++records.rejoins;
            title = now.regroup_pending ? "rejoin on its regroup order" : "rejoin after its respawn";
            reason = now.regroup_pending ? "ordered to regroup far from the player"
                                         : "respawned far from the player";
        } else {
            catch_up.note_catch_up();
            title = "catch-up " + std::to_string(catch_up.count);
            // The cast drops the fraction: a due time of 7.5 is logged as 7 s.
            reason = "stuck " + std::to_string(static_cast<std::int32_t>(settings.due_time)) + " s";
        }
        out << "Coop partner (port-only) " << title << " at frame " << frame << ": " << reason << ' '
            << view.reason << " at ";
        coop_write_place(out, was) << "; placed at ";
        coop_write_place(out, *place) << ", " << coop_horizontal_distance(*place, now.player.position)
                                << " from the player, out of view (001bc4b0 mode 2), held there";
        if (reseat >= 0) out << ", path follower on node " << rejoin_node_id(moves.graph, reseat);
        out << '\n';
        return;
    }

    // From here on no teleport is due. A partner stuck for a shorter time may still get a bridge,
    // if a wall separates it from the player.
    const std::uint32_t stuck_frames = static_cast<std::uint32_t>(tuning.bridge_stuck_seconds * 60.0f);
    if (now.busy || now.engaged || !catch_up.tracking || catch_up.elapsed < tuning.bridge_stuck_seconds ||
        frame < records.bridge.last_engaged_frame ||
        frame - records.bridge.last_engaged_frame < stuck_frames || now.crumb_pending) {
        return;
    }
    const std::int32_t start = moves_slot(moves.host.route_start, "route start")();
    // Co-op nodes are numbered after the level's own, so this accepts a start on a level node and
    // leaves out -1 and the co-op ones.
    if (start < 0 || start >= now.level_nodes) return;
    if (records.bridge.valid && frame - records.bridge.frame < tuning.bridge_retry_frames) return;
    // Both ends are raised by 0.5 so that the segment does not run along the floor.
    const CoopPoint from{now.partner[0], now.partner[1], now.partner[2] + 0.5f, 1.0f};
    const CoopPoint& p = now.player.position;
    const CoopPoint to{p[0], p[1], p[2] + 0.5f, 1.0f};
    if (!moves_slot(moves.host.segment_blocked, "segment test")(from, to)) return;
    // If no bridge is laid the clock keeps its time, and the partner goes on towards the ordinary
    // catch-up.
    if (moves_slot(find_bridge, "route-start bridge")("stuck behind a wall from the player")) {
        catch_up.tracking = false;
        catch_up.elapsed = 0.0f;
    }
}

}  // namespace tovik
