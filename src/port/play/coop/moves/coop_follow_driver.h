#pragma once
// The movement end of a partner's live step: the regroup arrival check, the
// crawl hold of multi-partner play, the follow driver that turns the follow
// decision into MoveToNode, point-route and MoveToGobj calls, the route
// events of those calls with the route-start bridge of a failed route, the
// go-there walk of an accepted "go there" and the regroup walk of a
// "regroup". The controller and the bridges are reached through the host
// bundle; the hold and the go-there end are the partner jobs'.
//
// Error text (std::runtime_error): "Coop partner follow: the host's <slot> is not linked"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_breadcrumbs.h"
#include "coop_follow.h"
#include "coop_orders.h"
#include "coop_partner_jobs.h"
#include "coop_rejoin.h"
#include "coop_route_bridge.h"

namespace tovik {

// A walk bridge laid on to a go-there place, or why none was.
struct CoopPlaceBridge {
    bool laid = false;
    std::int32_t node = -1;
    std::uint64_t walking_links = 0;
    std::vector<std::uint32_t> joined;  // node ids
    std::string reason;
};

struct CoopFollowDriverHost {
    std::function<std::int32_t(std::int32_t node)> move_to_node;
    std::function<std::optional<bool>(const CoopPoint& point)> route_to_point;
    std::function<std::int32_t(std::int32_t object)> move_to_gobj;
    std::function<void(std::int32_t speed_class)> set_travel_speed;  // npc_travel_speed of it
    std::function<void()> clear_path_event;
    // Reads the path-event word and clears its high byte: the event it
    // carried, none when it carried none.
    std::function<std::optional<std::uint8_t>()> take_path_event;
    // A {1, 6} entry in the controller's message queue.
    std::function<bool()> destination_reached;
    std::function<std::int32_t()> ai_mode;
    std::function<std::int32_t()> mode_request;
    std::function<bool()> mode_request_pending;
    std::function<void()> stop_movement;  // priority 100 for 3600.0
    // A route-start bridge for the reason; true when one was laid.
    std::function<bool(const std::string& reason)> find_route_bridge;
    // A walk bridge from the partner on to a go-there place.
    std::function<CoopPlaceBridge(const CoopPoint& place)> find_place_bridge;
    // The crumb queue's no-route rule for a failed MoveToNode to `node`.
    std::function<void(std::int32_t node)> crumb_no_route;
    // Where the route the controller walks now ends; none when it walks none.
    std::function<std::optional<CoopPoint>()> walk_goal;
};

struct CoopGoThereTuning {
    float node_radius = 1.5f;
    float place_radius = 2.0f;
    CoopProgressLimits progress{0.5f, 600};
    std::uint32_t phase_interval = 60;
};

inline constexpr CoopWalkbackLimits kCoopRegroupWalk{1.0f, 300, 2};

struct CoopFollowFrame {
    std::uint32_t frame = 0;
    std::int32_t script_npc = 0;
    std::size_t partner_index = 0;
    std::size_t partners = 1;
    CoopPoint partner{0, 0, 0, 1};
    CoopPoint player{0, 0, 0, 1};
    std::int32_t player_object = 0;  // agent slot 0's object
    bool player_crouch = false;
    bool player_crawl_zone = false;
    bool on_ladder = false;
    bool errand = false;        // errand or assist
    bool box_engaged = false;
    bool crumb_active = false;  // the crumb follow-up drives it this frame
    bool crumb_pending = false;
    bool order_or_fight_hold = false;  // a new order or the fighting hold this frame
    bool pickup_active = false;
    bool breadcrumbs_on = true;
    // A box trip (the co-op box's or an errand's) still on its way into its
    // box: it walks on until it is in.
    bool box_entering = false;
    // The buddy climb's latch, or a physical mode other than standing.
    bool climbing = false;
};

struct CoopFollowDriverState {
    CoopFollowState& follow;
    CoopPartnerOrders& orders;
    std::int32_t& pending_move_node;
    bool& point_route_pending;
    std::int32_t& crumb_node;
    CoopBridgeRecord& bridge;
    CoopRejoinState& rejoin;
};

// This frame's route answers, read later by the catch-up.
struct CoopRouteFlags {
    bool no_route = false;
    bool route_found = false;
};

// Between the breadcrumb recording and the crumb follow-up.
void coop_regroup_arrival(CoopPartnerOrders& orders, const CoopFollowSettings& follow,
                          const CoopPartnerTuning& tuning, const CoopPoint& partner,
                          const CoopPoint& player, std::uint32_t frame, std::ostream& out);

// Items 2 to 6 of the movement end: the crawl hold, the follow driver, the
// route events, the go-there walk and the regroup walk; then a partner whose
// walk ends nearer the player than two actors may stand (the movement keeps
// them 2.8 apart) stops once it is against the player, or against a partner
// that is, so that it never shoves the player ahead of it: StopMovement,
// held until its next walk, and a line. Not while it holds, climbs, waits
// for a route's answer or is still on its way into a box it must be in.
CoopRouteFlags coop_follow_driver_step(const CoopPartnerJobs& jobs, const CoopFollowDriverHost& host,
                                       const CoopFollowSettings& settings,
                                       const CoopGoThereTuning& go_there, const CoopFollowFrame& now,
                                       CoopFollowDriverState state);

}  // namespace tovik
