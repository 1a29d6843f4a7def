#pragma once
// A partner that lags far behind the player for a while without getting
// nearer or moving is moved to the player out of sight. This keeps the
// timing of that lag, a short trail of the player's standing places, and
// the list of places near the player the partner may be moved to, best
// first: Nav nodes in a distance band round the player, nearest first, then
// the trail's points in the same band, newest first.
//
// Error text (std::runtime_error):
//   "Coop partner catch-up: the frame time must be positive"

#include <cstdint>
#include <functional>
#include <vector>

#include "coop_nav_queries.h"

namespace tovik {

struct CoopBoxTrip;
struct CoopCombatState;
struct CoopFollowState;

struct CoopCatchUpSettings {
    float due_time = 10.0f;          // seconds of lag without progress
    float near_distance = 12.0f;     // within it (and the height tolerance) no lag
    float progress = 2.0f;           // distance gained or moved that counts
    float candidate_minimum = 4.0f;  // band of candidate places round the player
    float candidate_maximum = 12.0f;
    std::int32_t trail_interval = 10;  // frames between trail samples
    std::uint64_t trail_length = 192;
};

struct CoopCatchUpState {
    bool tracking = false;
    float elapsed = 0.0f;
    float best_distance = 0.0f;
    CoopPoint start_position{};
    std::vector<CoopPoint> trail;  // oldest first
    std::uint32_t next_trail_frame = 0;
    std::int32_t count = 0;  // catch-ups in the level

    // Once per frame; true while the lag has lasted the due time.
    bool due(const CoopCatchUpSettings& settings, const CoopPoint& partner,
             const CoopPoint& player, float height_tolerance, float frame_time, bool suppressed);
    // Once per frame; `recordable` while the player stands normally.
    void record_trail(const CoopCatchUpSettings& settings, const CoopPoint& player,
                      std::uint32_t frame, bool recordable);
    void note_catch_up();
};

// Whether a node at this position may be used; empty passes every node.
using CoopCatchUpNodeTest = std::function<bool(const CoopPoint& node)>;

std::vector<CoopPoint> coop_catch_up_places(const CoopCatchUpState& state,
                                            const CoopCatchUpSettings& settings,
                                            const NpcNodeGraph& graph, const CoopPoint& player,
                                            float height_tolerance,
                                            const CoopCatchUpNodeTest& node_test);

// A respawned partner starts afresh: no follow target, a fresh box trip (its
// exclusion too), a catch-up state without lag or trail (the count stays),
// and combat latches, clocks and flags cleared (the engagement count stays).
void coop_partner_reset_states(CoopFollowState& follow, CoopBoxTrip& box_trip,
                               CoopCatchUpState& catch_up, CoopCombatState& combat);

}  // namespace tovik
