/*
 * Each frame this turns the follow decision into calls on the host bundle, then reads the path
 * events that answer those calls and moves the partner's orders along. A started route leaves a
 * mark in the shared state, pending_move_node for a node or point_route_pending for a point, and
 * later steps wait on that mark. The order within a frame matters: new moves come first, then
 * route answers, then the go-there and regroup walks that use those answers, and last the stop
 * beside the player. The state bundle holds references, so the changes reach the caller's objects.
 */
#include "coop_follow_driver.h"

#include <cmath>
#include <ostream>

#include "coop_host_slot.h"
#include "coop_walk_bridge.h"
#include "movement_adjustment.h"

namespace tovik {

namespace {

// Measured from the recorded bridge frame: with a bridge at frame 1000, requests are refused
// through 1089 and pass again from 1090.
constexpr std::uint32_t kRouteBridgeRetryFrames = 90;
// The bound is exclusive, so a partner exactly 7.0 away keeps following.
constexpr float kCrawlHoldDistance = 7.0f;
// Against the player: the actors' movement holds the partner at its spacing.
constexpr float kShoveReach = kActorMovementSpacing + 0.1f;

// Slots are checked where they are used, so an unlinked one shows up when a path first needs it,
// under the name given here. walk_goal is the exception: it may be empty and is tested directly.
template <typename Slot>
const Slot& driver_slot(const Slot& slot, const char* name) {
    return coop_host_slot(slot, "Coop partner follow", name);
}

// Takes an index into graph.nodes, not an id. The index must be valid: -1, the "no node" value,
// would become a huge subscript, so callers test for it first.
std::uint32_t driver_node_id(const NpcNodeGraph& graph, std::int32_t node) {
    return graph.nodes[static_cast<std::size_t>(node)].id_word;
}

// Asks the host for a bridge after a failed route, and returns true when one was laid. Callers
// then clear their no_route flag, so the rest of the frame does not treat the route as failed.
bool driver_route_bridge(const CoopFollowDriverHost& host, const CoopFollowSettings& settings,
                         const CoopFollowFrame& now, const CoopFollowDriverState& state,
                         const std::string& reason) {
    if (!coop_is_following(state.orders) || now.crumb_pending) return false;
    // The subtraction is unsigned, so the wait also holds when the frame counter wraps.
    if (state.bridge.valid && now.frame - state.bridge.frame < kRouteBridgeRetryFrames) return false;
    // A partner already beside the player needs no bridge. Both tests must pass: one standing
    // right above or below the player, beyond the height tolerance, still gets its bridge.
    if (coop_horizontal_distance(now.partner, now.player) <= settings.near_distance &&
        std::fabs(now.partner[2] - now.player[2]) <= settings.height_tolerance) {
        return false;
    }
    return driver_slot(host.find_route_bridge, "route-start bridge")(reason);
}

// Either holds the partner while the player crawls or runs one follow decision and starts the move
// it asks for. The two gates differ: an active crumb or pickup does not prevent the crawl hold,
// but does prevent the follow decision.
void driver_crawl_hold_or_follow(const CoopPartnerJobs& jobs, const CoopFollowDriverHost& host,
                                 const CoopFollowSettings& settings, const CoopFollowFrame& now,
                                 const CoopFollowDriverState& state) {
    std::ostream& out = jobs.out;
    const NpcNodeGraph& graph = jobs.graph;
    const float d = coop_horizontal_distance(now.partner, now.player);
    const bool following = coop_is_following(state.orders);
    if (now.partners >= 2 && !now.order_or_fight_hold && following && !now.on_ladder &&
        !now.errand && !now.box_engaged) {
        if (now.player_crouch && now.player_crawl_zone && d < kCrawlHoldDistance &&
            std::fabs(now.partner[2] - now.player[2]) <= settings.height_tolerance) {
            // The stop and the log line belong to the frame the hold begins. On later frames the
            // return below still keeps the follow decision from running.
            if (!jobs.hold.holding) {
                driver_slot(host.stop_movement, "StopMovement")();
                jobs.hold.holding = true;
                jobs.hold.companion = false;
                // Forgets the old target, boost point and decision time, so nothing from before
                // the hold steers the partner after it.
                state.follow = CoopFollowState{};
                // Both waits are dropped with the stopped walk; otherwise driver_route_events
                // would go on waiting for an answer to it.
                state.pending_move_node = -1;
                state.point_route_pending = false;
                out << "Coop partner (port-only) holds at frame " << now.frame
                    << ": the player gets down at a crawl " << d << " away; partner (";
                coop_write_point(out, now.partner);
                out << ")\n";
            }
            return;
        }
    }
    if (now.box_engaged || now.on_ladder || now.errand || now.crumb_active ||
        now.order_or_fight_hold || now.pickup_active || !following) {
        return;
    }
    const CoopFollowStep step =
        coop_partner_follow_update(state.follow, settings, graph, now.partner, now.player, now.frame,
                                   [&](const CoopPoint& p) { return coop_route_point_test(jobs, p); });
    if (step.node) {
        // At the default run distance of 12, a partner 12.0 away gets 2 and one 12.5 away gets 3.
        const std::int32_t speed = settings.travel_speed(d);
        coop_release_hold(jobs);
        driver_slot(host.set_travel_speed, "travel speed")(speed);
        // Must come before the move: an event left from an earlier route would otherwise be read
        // as the answer to this one.
        driver_slot(host.clear_path_event, "path event")();
        state.point_route_pending = false;
        const std::int32_t result = driver_slot(host.move_to_node, "MoveToNode")(*step.node);
        // Marks the node as awaiting its path event. The returned result is just logged; success
        // or failure is learned in driver_route_events.
        state.pending_move_node = *step.node;
        out << "Coop partner (port-only) MoveToNode(" << now.script_npc << ", "
            << driver_node_id(graph, *step.node) << " at (";
        coop_write_point(out, coop_node_point(graph, *step.node));
        out << ")) = " << result << " at " << (speed == 3 ? "Run" : "Jog") << " at frame "
            << now.frame << ": partner (";
        coop_write_point(out, now.partner);
        out << "), player (";
        coop_write_point(out, now.player);
        out << "), " << d << " apart\n";
    }
    if (step.boost_point) {
        const std::int32_t mode = driver_slot(host.ai_mode, "AI mode")();
        // While a mode request is pending no move is started, and the boost point is dropped
        // because the partner was not sent to it.
        if (driver_slot(host.mode_request_pending, "mode request")()) {
            state.follow.boost_valid = false;
            out << "Coop partner (port-only) no route to a point at frame " << now.frame << ": mode "
                << mode << ", request " << driver_slot(host.mode_request, "mode request")() << '\n';
        } else if (mode == 7) {
            // Here a point route is started in mode 7 alone, with no request pending;
            // driver_go_there_walk applies the same test before its own.
            coop_release_hold(jobs);
            driver_slot(host.set_travel_speed, "travel speed")(settings.travel_speed(d));
            const std::optional<bool> answer =
                driver_slot(host.route_to_point, "route to point")(*step.boost_point);
            state.point_route_pending = true;
            // One wait replaces the other: starting a point route clears the node wait, and
            // starting a node route clears the point wait, so an event has one possible owner.
            state.pending_move_node = -1;
            out << "Coop partner (port-only) route to (";
            coop_write_point(out, *step.boost_point);
            out << ") = ";
            coop_write_route_answer(out, answer);
            out << " at frame " << now.frame << ": no Nav node near the player, " << d << " apart\n";
        } else {
            // In any other mode the partner is sent to the player's object instead of the point.
            // This call sets neither wait, so no path event is expected for it.
            state.follow.boost_valid = false;
            const std::int32_t result =
                driver_slot(host.move_to_gobj, "MoveToGobj")(now.player_object);
            out << "Coop partner (port-only) MoveToGobj(" << now.script_npc << ", "
                << now.player_object << ") = " << result << " at frame " << now.frame << ": mode "
                << mode << " -> 7 (no Nav node near the player)\n";
        }
    }
}

// Matches a path event to the route that waits for it and reports the outcome as flags. A failure
// goes to whoever owns the goal: the crumb queue, the go-there order or the route-start bridge.
CoopRouteFlags driver_route_events(const CoopPartnerJobs& jobs, const CoopFollowDriverHost& host,
                                   const CoopFollowSettings& settings, const CoopFollowFrame& now,
                                   const CoopFollowDriverState& state) {
    CoopRouteFlags flags;
    if (now.box_engaged || now.errand) return flags;
    const bool pending_point = state.point_route_pending;
    const std::int32_t pending_node = state.pending_move_node;
    // Taking an event also clears it, so with nothing awaited it is left unread.
    if (!pending_point && pending_node < 0) return flags;
    const std::optional<std::uint8_t> event = driver_slot(host.take_path_event, "path event")();
    // No answer yet: both waits stay as they are and the event is asked for again next frame.
    if (!event) return flags;
    std::ostream& out = jobs.out;
    // Event 3 means no route and 2 means a route was found. Another value sets neither flag but
    // still ends the wait.
    flags.no_route = *event == 3;
    flags.route_found = *event == 2;
    if (pending_point) {
        state.point_route_pending = false;
        out << "Coop partner (port-only) route to a point: path event " << int{*event}
            << (flags.no_route ? " (no route)" : " (route found)") << " at frame " << now.frame
            << '\n';
        // A go-there order keeps its no_route flag, because phase 2 of driver_go_there_walk
        // answers it with a bridge to the place itself.
        if (flags.no_route && state.orders.move_order != kCoopOrderGoThere &&
            driver_route_bridge(host, settings, now, state, "no route to a point by the player")) {
            flags.no_route = false;
        }
        return flags;
    }
    out << "Coop partner (port-only) MoveToNode route to node "
        << driver_node_id(jobs.graph, pending_node) << ": path event " << int{*event}
        << (flags.no_route ? " (no route: the partner stays where it is)" : " (route found)")
        << " at frame " << now.frame << '\n';
    // pending_node is at least 0 here, so a crumb_node of -1 cannot match by accident.
    const bool crumb_goal = pending_node == state.crumb_node;
    if (flags.no_route && crumb_goal) {
        driver_slot(host.crumb_no_route, "crumb queue")(pending_node);
        state.crumb_node = -1;
    }
    // Fails the order just when the lost route led to its own node and the order is still open; a
    // failed route to another node leaves it alone.
    if (flags.no_route && state.orders.move_order == kCoopOrderGoThere &&
        pending_node == state.orders.goto_node && state.orders.goto_over == 0) {
        coop_go_there_failed(jobs, state.orders, "no route to its node", now.partner_index,
                             now.partners);
    }
    // Cleared before the bridge is requested, so a pending node set during that request would not
    // be wiped.
    state.pending_move_node = -1;
    if (flags.no_route && !crumb_goal &&
        driver_route_bridge(host, settings, now, state, "no route to the follow node")) {
        flags.no_route = false;
    }
    return flags;
}

// Walks an open go-there order through its phases: 0 heads for the node, 1 waits at the node to
// start a point route, 2 walks that route to the place. A failed point route can return it to
// phase 0 once, with a bridge node as the new goal.
void driver_go_there_walk(const CoopPartnerJobs& jobs, const CoopFollowDriverHost& host,
                          const CoopFollowSettings& settings, const CoopGoThereTuning& tuning,
                          const CoopFollowFrame& now, const CoopFollowDriverState& state,
                          const CoopRouteFlags& flags, bool reached) {
    CoopPartnerOrders& orders = state.orders;
    if (orders.move_order != kCoopOrderGoThere || now.order_or_fight_hold || orders.goto_over != 0 ||
        orders.goto_node < 0) {
        return;
    }
    std::ostream& out = jobs.out;
    const NpcNodeGraph& graph = jobs.graph;
    const bool place_valid = orders.goto_place_set != 0;
    const CoopPoint& place = orders.goto_place;
    // Without a place the distance is 0, so it can never exceed the place radius and the node
    // itself counts as the goal.
    const float dp = place_valid ? coop_horizontal_distance(now.partner, place) : 0.0f;
    const CoopPoint node = coop_node_point(graph, orders.goto_node);
    const std::string node_text = "node " + std::to_string(driver_node_id(graph, orders.goto_node));
    const auto arrive = [&](const std::string& text) {
        coop_go_there_arrived(jobs, orders, text, dp);
    };
    const auto fail = [&](const std::string& reason) {
        coop_go_there_failed(jobs, orders, reason, now.partner_index, now.partners);
    };
    if (orders.goto_phase == 0) {
        const float dn = coop_horizontal_distance(now.partner, node);
        // A bridge node stands in for the place, so it takes the place's radius: 2.0 by default
        // against 1.5 for an ordinary node.
        const float r = orders.goto_by_bridge != 0 ? tuning.place_radius : tuning.node_radius;
        // Arrival is by distance and height, or by the controller's own signal. That signal counts
        // only once the node route has been answered, since while a route is pending it may belong
        // to an earlier walk.
        if ((dn <= r && std::fabs(node[2] - now.partner[2]) <= settings.height_tolerance) ||
            (reached && state.pending_move_node < 0)) {
            if (place_valid && dp > tuning.place_radius) {
                // With the place still 5.0 away, an ordinary node leads on to phase 1. A bridge
                // node ends the order instead, which keeps it from cycling between point routes
                // and bridges.
                if (orders.goto_by_bridge == 0) {
                    coop_start_progress_watch(orders, 1, dp, now.frame);
                    out << "Coop partner (port-only) go-there: at " << node_text << " at frame "
                        << now.frame << ", " << dp << " from the place: on to it\n";
                } else {
                    arrive(node_text);
                }
            } else {
                arrive(place_valid ? "the place" : node_text);
            }
        } else if (coop_progress_stalled(orders, tuning.progress, dn, now.frame)) {
            fail("no progress to its node");
        }
        return;
    }
    if (orders.goto_phase == 1) {
        const std::uint32_t since = now.frame - orders.phase_start_frame;
        // By default the first try waits 60 frames, unless the destination signal comes sooner.
        // From then on it is repeated each frame until the route starts or the limit below is met.
        if (!reached && since < tuning.phase_interval) return;
        const std::int32_t mode = driver_slot(host.ai_mode, "AI mode")();
        if (mode == 7 && !driver_slot(host.mode_request_pending, "mode request")()) {
            coop_release_hold(jobs);
            driver_slot(host.set_travel_speed, "travel speed")(3);
            driver_slot(host.clear_path_event, "path event")();
            const std::optional<bool> answer =
                driver_slot(host.route_to_point, "route to point")(place);
            state.point_route_pending = true;
            state.pending_move_node = -1;
            coop_start_progress_watch(orders, 2, dp, now.frame);
            out << "Coop partner (port-only) go-there: route to the place (";
            coop_write_point(out, place);
            out << ") = ";
            coop_write_route_answer(out, answer);
            out << " at frame " << now.frame << '\n';
        } else if (since >= 3 * tuning.phase_interval) {
            // At three intervals, 180 frames by default, the point route is given up. The partner
            // already stands at the node, so the order ends as an arrival, not a failure.
            out << "Coop partner (port-only) go-there: no point route (mode " << mode << ", request "
                << driver_slot(host.mode_request, "mode request")() << ") at frame " << now.frame
                << '\n';
            arrive(node_text);
        }
        return;
    }
    if (orders.goto_phase != 2) return;
    // Tested before the route flags, so a partner already at the place arrives even if a no-route
    // answer comes in the same frame.
    if (place_valid && dp <= tuning.place_radius &&
        std::fabs(place[2] - now.partner[2]) <= settings.height_tolerance) {
        arrive("the place");
        return;
    }
    // The route has been answered and walked to its end, so the order closes there even when that
    // end lies outside the place radius.
    if (reached && !state.point_route_pending) {
        arrive("the point route's end");
        return;
    }
    // Without a failed route the partner is still waiting or walking, and lack of progress is the
    // one thing that can fail the order here.
    if (!flags.no_route) {
        if (coop_progress_stalled(orders, tuning.progress, dp, now.frame)) fail("no progress to the place");
        return;
    }
    CoopPlaceBridge bridge;
    bridge.reason = "the walk bridges are off";
    // Since goto_by_bridge is set below once a bridge is laid, an order gets at most one.
    if (now.breadcrumbs_on && orders.goto_by_bridge == 0 && place_valid) {
        bridge = driver_slot(host.find_place_bridge, "walk bridge")(place);
    }
    if (!bridge.laid) {
        out << "Coop partner (port-only) go-there: no point route on to the place at frame "
            << now.frame << " and no node at it (" << bridge.reason << ")\n";
        arrive(node_text + ", the reachable node nearest the place");
        return;
    }
    // The bridge node becomes the goal of the order, the pending route and the follow state
    // together. They must agree: driver_route_events compares the pending node with goto_node to
    // tell that this order's route has failed.
    orders.goto_by_bridge = 1;
    orders.goto_node = bridge.node;
    state.pending_move_node = bridge.node;
    state.follow.target_node = bridge.node;
    driver_slot(host.clear_path_event, "path event")();
    state.point_route_pending = false;
    const std::int32_t result = driver_slot(host.move_to_node, "MoveToNode")(bridge.node);
    // Back to phase 0, now with the bridge flag set, so reaching the node completes the order.
    coop_start_progress_watch(orders, 0, dp, now.frame);
    out << "Coop partner (port-only) go-there: the point route finds no way on to the place at frame "
        << now.frame << ": a port-only node " << driver_node_id(graph, bridge.node) << " at it ("
        << bridge.walking_links << " walking links, joins";
    for (const std::uint32_t id : bridge.joined) out << ' ' << id;
    out << "), MoveToNode = " << result << '\n';
}

// Advances an active regroup walk by one frame using this frame's route flags. Answer 0 ends it as
// done and 2 as given up; any other answer lets it go on in silence.
void driver_regroup_walk(const CoopFollowFrame& now, const CoopFollowDriverState& state,
                         const CoopRouteFlags& flags, std::ostream& out) {
    CoopPartnerOrders& orders = state.orders;
    if (orders.walkback_active == 0) return;
    const float d = coop_horizontal_distance(now.partner, now.player);
    // Taken before coop_walkback_step, which receives the orders and may change them.
    const std::uint32_t frames = now.frame - orders.walkback_start_frame;
    const std::uint8_t answer =
        coop_walkback_step(orders, kCoopRegroupWalk, d, now.frame, flags.no_route, flags.route_found);
    if (answer == 0) {
        out << "Coop partner (port-only) regroup walk done at frame " << now.frame << ": walked from "
            << orders.walkback_start_distance << " to " << d << " from the player in " << frames
            << " frames (no rejoin teleport)\n";
    } else if (answer == 2) {
        // Hands the partner over to the rejoin, which is carried out elsewhere; nothing is
        // teleported here.
        state.rejoin.due = true;
        state.rejoin.logged = false;
        out << "Coop partner (port-only) regroup walk given up at frame " << now.frame << " after "
            << frames << " frames, " << d << " from the player ("
            << (orders.walkback_blocked < kCoopRegroupWalk.no_route_limit ? "no progress"
                                                                          : "no route (path event 3)")
            << "): the 132ob10 rejoin at the next out-of-view catch-up point (the last resort)\n";
    }
}

// A walk that ends nearer the player than two actors may stand cannot end
// without shoving the player ahead of the partner: once it is against the
// player (or against a partner that is), it stops there.
void driver_stop_short_of_player(const CoopPartnerJobs& jobs, const CoopFollowDriverHost& host,
                                 const CoopFollowSettings& settings, const CoopFollowFrame& now,
                                 const CoopFollowDriverState& state) {
    // A hold whose release waits for the route to start walks once it does.
    const bool held = jobs.hold.holding && !jobs.hold.deferral_logged;
    if (held || now.on_ladder || now.climbing || now.box_entering) return;
    // While a route is unanswered the walk goal may still be that of the old walk, so the check
    // waits.
    if (state.pending_move_node >= 0 || state.point_route_pending) return;
    const auto against = [&](const CoopPoint& at) {
        return coop_horizontal_distance(now.partner, at) <= kShoveReach &&
               std::fabs(now.partner[2] - at[2]) <= settings.height_tolerance;
    };
    // Pressing on a partner that stands against the player shoves the player
    // through it.
    bool behind = false;
    if (!against(now.player)) {
        for (const CoopPoint& other : settings.others) {
            // The other partner must touch both: this partner and the player, each within reach
            // and height. With actors 2.8 apart in a line, the partner is 5.6 from the player yet
            // still pushes through the one between.
            if (against(other) && coop_horizontal_distance(other, now.player) <= kShoveReach &&
                std::fabs(other[2] - now.player[2]) <= settings.height_tolerance) {
                behind = true;
                break;
            }
        }
        if (!behind) return;
    }
    // A partner without a controller walks no route.
    if (!host.walk_goal) return;
    const std::optional<CoopPoint> goal = host.walk_goal();
    if (!goal) return;
    const float from_player = coop_horizontal_distance(*goal, now.player);
    // A walk ending at the movement spacing or farther can finish without a shove, as can one
    // ending on another level, so both go on. A goal 1.5 from the player at the same height is
    // stopped.
    if (from_player >= kActorMovementSpacing ||
        std::fabs((*goal)[2] - now.player[2]) > settings.height_tolerance) {
        return;
    }
    driver_slot(host.stop_movement, "StopMovement")();
    jobs.hold.holding = true;
    jobs.hold.companion = false;
    // Needed for the hold to count as held at the top of this function; left true, the partner
    // would be stopped and logged again on later frames.
    jobs.hold.deferral_logged = false;
    state.follow = CoopFollowState{};
    std::ostream& out = jobs.out;
    out << "Coop partner (port-only) stops short of the player at frame " << now.frame
        << ": its walk ends at (";
    coop_write_point(out, *goal);
    out << "), " << from_player << " from the player; partner (";
    coop_write_point(out, now.partner);
    out << "), " << coop_horizontal_distance(now.partner, now.player) << " from the player"
        << (behind ? ", behind another partner\n" : "\n");
}

}  // namespace

// Closes a pending regroup once the partner is within the follow distance. Height is judged by the
// partner tuning's down_height, not by the follow height tolerance, and clearing the flag keeps
// the line from being logged twice.
void coop_regroup_arrival(CoopPartnerOrders& orders, const CoopFollowSettings& follow,
                          const CoopPartnerTuning& tuning, const CoopPoint& partner,
                          const CoopPoint& player, std::uint32_t frame, std::ostream& out) {
    const float d = coop_horizontal_distance(partner, player);
    if (orders.regroup_pending == 0 || d > follow.near_distance ||
        std::fabs(partner[2] - player[2]) > tuning.down_height) {
        return;
    }
    orders.regroup_pending = 0;
    out << "Coop partner (port-only) regrouped at frame " << frame << ": " << d << " from the player\n";
}

CoopRouteFlags coop_follow_driver_step(const CoopPartnerJobs& jobs, const CoopFollowDriverHost& host,
                                       const CoopFollowSettings& settings,
                                       const CoopGoThereTuning& go_there, const CoopFollowFrame& now,
                                       CoopFollowDriverState state) {
    // Read before any move of this frame is started, so it speaks of the walk that was already
    // under way.
    const bool reached = driver_slot(host.destination_reached, "destination test")();
    driver_crawl_hold_or_follow(jobs, host, settings, now, state);
    const CoopRouteFlags flags = driver_route_events(jobs, host, settings, now, state);
    driver_go_there_walk(jobs, host, settings, go_there, now, state, flags, reached);
    driver_regroup_walk(now, state, flags, jobs.out);
    // Runs last so that it sees the waits left by the steps above: a route started this frame
    // postpones the stop until it has been answered.
    driver_stop_short_of_player(jobs, host, settings, now, state);
    return flags;
}

}  // namespace tovik
