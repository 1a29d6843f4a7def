#pragma once
// A partner far behind the player is moved to it out of the player's
// sight, as the last part of its live step: the catch-up (it lagged too
// long), the rejoin (a regroup walk was given up, or it respawned far away)
// and the test teleport (a command-line test moved the player and the
// partners go along). A route-start bridge is tried before a teleport, and
// a stuck partner behind a wall gets one even before the catch-up is due.
// Everything acts on the current partner of the partner context; the
// controller, the actor, the collision world and the renderer's view test
// are reached through the host bundle.
//
// Error texts (std::runtime_error):
//   "--coop-partner: the partner's root is parented at the catch-up (001bc4b0 writes nothing)"
//   "--coop-partner: the partner's root is parented at the test teleport (001bc4b0 writes nothing)"
//   "Coop partner moves: the host's <slot> is not linked"

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_catch_up.h"
#include "coop_follow.h"
#include "coop_partner_jobs.h"
#include "coop_route_bridge.h"
#include "coop_team_tasks.h"

namespace tovik {

// An actor's root: rotation quaternion (x, y, z, w) and position.
struct CoopRootTransform {
    std::array<float, 4> rotation{0, 0, 0, 1};
    CoopPoint position{0, 0, 0, 1};
};

// Rotation rows (cos a, sin a, 0), (-sin a, cos a, 0), (0, 0, 1).
using CoopRotationRows = std::array<std::array<float, 3>, 3>;
CoopRotationRows coop_heading_rows(float heading);
// The heading from `from` that looks at `to`: atan2(-(to x - from x), to y - from y).
float coop_heading_towards(const CoopPoint& from, const CoopPoint& to);
// The horizontal parts of the root's first two axes.
std::array<float, 2> coop_root_first_direction(const std::array<float, 4>& q);
std::array<float, 2> coop_root_second_direction(const std::array<float, 4>& q);

struct CoopPartnerMoveHost {
    // The actor: teleport in mode 2 with rotation rows and position; false
    // when it writes nothing (its root is parented).
    std::function<bool(const CoopRotationRows& rows, const CoopPoint& position)> teleport;
    // The NPC controller.
    std::function<void()> stop_movement;  // priority 100 for 3600.0
    std::function<void()> reset_path_distance;
    std::function<void(std::int32_t node)> route_to_node;
    std::function<void(std::int32_t node)> teleport_to_node;
    std::function<void()> clear_path_event;
    // Whether the partner has an actor and an NPC controller.
    std::function<bool()> has_actor_and_controller;
    // The partner's crumb queue: clears it and the current crumb goal,
    // logging the number cleared.
    std::function<void(const std::string& reason)> clear_pending_crumbs;
    // The player's collision world: a segment hits the level; a place is
    // hidden from a camera position.
    std::function<bool(const CoopPoint& from, const CoopPoint& to)> segment_blocked;
    std::function<bool(const CoopPoint& camera, const CoopPoint& place)> place_hidden_from;
    // The route manager's region group at a point, -1 in none.
    std::function<std::int32_t(const CoopPoint& point)> region_at;
    // The renderer: whether the partner actor's last clip result was
    // "outside the view" (none without a result), and whether a box lies
    // outside the camera's view (none without a view test).
    std::function<std::optional<bool>()> last_clip_outside;
    std::function<std::optional<bool>(const CoopPoint& low, const CoopPoint& high)> box_outside_view;
    // A route-start bridge for the reason; true when one was laid.
    std::function<bool(const std::string& reason)> find_route_bridge;
    // The node the partner's routes start from, -1 none.
    std::function<std::int32_t()> route_start;
};

// What these moves reset of the partner step.
struct CoopPartnerRouteState {
    CoopPartnerHold& hold;
    CoopFollowState& follow;
    std::optional<CoopPoint>& follow_point;
    bool& point_route_pending;
    std::int32_t& pending_move_node;
};

struct CoopPartnerMoves {
    const NpcNodeGraph& graph;
    const CoopPartnerMoveHost& host;
    CoopPartnerRouteState state;
    std::uint32_t frame = 0;
    float height_tolerance = 3.0f;  // the follow settings'
    std::ostream& out;
};

struct CoopTestTeleport {
    std::uint32_t deadline = 0;
    std::int32_t node_id = 0;
    float distance = 0.0f;
    bool pending = false;
};

struct CoopRejoinState {
    bool due = false;
    bool logged = false;
};

// Stands the partner on a clear place beside the player (never on a node or
// the player's own spot), facing it, holding; answers the place.
std::optional<CoopPoint> coop_stand_partner_beside(const CoopPartnerMoves& moves,
                                                   const CoopRootTransform& player);

// Takes the current partner along after the player's test teleport.
// `partner` is its index (0 for the first); `team_task` the running one.
void coop_partner_follow_test_teleport(const CoopPartnerMoves& moves, CoopTestTeleport& record,
                                       std::size_t partner,
                                       const std::optional<CoopRunningTeamTask>& team_task,
                                       const CoopRootTransform& player);

// The player stands normally (its trail sample counts): neither airborne
// marker of its physical state, none of the bits 0xbf182 of its status
// word 1, not in a crawl zone and not crouching.
bool coop_player_settled(bool airborne, bool airborne_second, std::uint32_t status_word1,
                         bool crawl_zone, bool crouch);

struct CoopCatchUpFrame {
    float frame_time = 0.0f;
    CoopPoint partner{0, 0, 0, 1};
    CoopRootTransform player;
    bool player_settled = false;
    // Errand or assist, engaged box trip, ladder, fighting hold, buddy
    // latch, a physical mode, status bits 0xbf182 or a move order.
    bool busy = false;
    bool engaged = false;
    bool crumb_pending = false;
    bool regroup_pending = false;  // of the partner's orders
    bool camera_valid = false;
    CoopPoint camera{0, 0, 0, 1};
    std::int32_t level_nodes = 0;  // nodes of the level itself, before co-op ones
    // Where the other partners stand: a place nearer than `spacing` to one
    // of them is not taken, so two partners caught up in turn do not land
    // on one spot.
    std::vector<CoopPoint> others;
    float spacing = 2.5f;
};

struct CoopCatchUpRecords {
    CoopCatchUpState& catch_up;
    CoopRejoinState& rejoin;
    CoopTestTeleport& test_teleport;
    CoopBridgeRecord& bridge;
    std::int32_t& rejoins;  // of the level
};

// The live step's last item: the test-teleport follow-up, the trail, then
// the catch-up or rejoin when due, else the stuck-behind-a-wall bridge.
void coop_catch_up_step(const CoopPartnerMoves& moves, const CoopCatchUpSettings& settings,
                        const CoopPartnerTuning& tuning, const CoopCatchUpFrame& now,
                        CoopCatchUpRecords records);

}  // namespace tovik
