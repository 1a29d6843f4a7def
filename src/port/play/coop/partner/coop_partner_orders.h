#pragma once
// The partner step's taking of a command: a new role, the target of a
// "go there" (a given node, or the place the player's camera points at and
// the reachable Nav nodes near it, one per partner sent together), the R1
// pick of "attack my target", the order itself with its movement calls and
// the one line that tells it; and the check that ends an attack order once
// its target is down. The controller, the level's line of sight and the
// actors are reached through the host bundle.
//
// Error text (std::runtime_error): "Coop partner orders: the host's <slot> is not linked"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>

#include "coop_follow.h"
#include "coop_orders.h"
#include "coop_partner_command.h"
#include "coop_partner_jobs.h"
#include "coop_rejoin.h"

namespace tovik {

// What the player camera wrote this frame.
struct PlayCameraRecord {
    bool valid = false;
    CoopPoint position{0, 0, 0, 1};
    CoopPoint direction{0, 0, 0, 0};
};

struct CoopPartnerOrderHost {
    // The player's collision world: the first hit of a segment from `from`
    // along `along`, none without one.
    std::function<std::optional<CoopPoint>(const CoopPoint& from, const CoopPoint& along)> line_of_sight;
    // The actor with this handle when it is neither the player nor a
    // partner: its life state; none otherwise.
    std::function<std::optional<std::int32_t>(std::uint64_t handle)> enemy_life_state;
    // Whether an actor with this handle exists among actors 1 and up, and
    // its life state.
    std::function<std::optional<std::int32_t>(std::uint64_t handle)> actor_life_state;
    // The NPC controller.
    std::function<void()> resume_ai_targeting;
    std::function<void(std::uint64_t handle)> set_target;
    std::function<void(bool)> set_hold_fire;
    std::function<void(std::int32_t speed)> set_travel_speed;
    std::function<void()> clear_path_event;
    std::function<std::int32_t(std::int32_t node)> move_to_node;
    std::function<void()> stop_movement;  // priority 100 for 3600.0
};

// The place the camera points at, and whether the aim line met the level.
struct CoopGoTherePlace {
    CoopPoint place{0, 0, 0, 1};
    bool aim_hit = false;
};

std::optional<CoopGoTherePlace> coop_go_there_aim_point(const CoopPartnerOrderHost& host,
                                                        const PlayCameraRecord& camera,
                                                        const CoopPoint& player, bool aim_view);

struct CoopOrderFrame {
    std::uint32_t frame = 0;
    std::int32_t script_npc = 0;
    CoopPoint partner{0, 0, 0, 1};
    CoopPoint player{0, 0, 0, 1};
    PlayCameraRecord camera;
    bool may_fire_latch = false;  // the combat state's may-fire latch
};

struct CoopOrderState {
    CoopPartnerOrders& orders;
    CoopFollowState& follow;
    std::optional<CoopPoint>& follow_point;
    std::int32_t& pending_move_node;
    bool& point_route_pending;
    CoopRejoinState& rejoin;
};

// Takes the pending command (the slot is emptied at once). True when an
// order was accepted this frame.
bool coop_take_command(const CoopPartnerJobs& jobs, const CoopPartnerOrderHost& host,
                       const CoopFollowSettings& follow, std::optional<PartnerCommand>& slot,
                       const CoopOrderFrame& now, CoopOrderState state);

// Ends an attack order whose target is down or gone.
void coop_attack_order_check(const CoopPartnerOrderHost& host, CoopPartnerOrders& orders,
                             std::uint32_t frame, std::ostream& out);

}  // namespace tovik
