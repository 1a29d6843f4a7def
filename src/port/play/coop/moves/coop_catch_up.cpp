/*
 * Measures how long a partner has lagged without progress and lists the places it could be moved
 * to. The due check runs a clock that progress restarts, while the trail recorder fills a bounded
 * list of the player's places, which the place list falls back on after the graph's nodes. After a
 * move the caller notes the catch-up, or the clock would stay due. The final function resets four
 * states together and carries two counters over.
 */
#include "coop_catch_up.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "coop_box_trip.h"
#include "coop_combat_state.h"
#include "coop_follow.h"

namespace tovik {

namespace {

// Both ends of the band count as inside. The distance is written even when the answer is false.
bool in_catch_up_band(const CoopCatchUpSettings& settings, const CoopPoint& player,
                      const CoopPoint& at, float height_tolerance, float& distance) {
    distance = std::sqrt(coop_horizontal_square(at, player));
    return distance >= settings.candidate_minimum && distance <= settings.candidate_maximum &&
           std::fabs(at[2] - player[2]) <= height_tolerance;
}

}  // namespace

bool CoopCatchUpState::due(const CoopCatchUpSettings& settings, const CoopPoint& partner,
                           const CoopPoint& player, float height_tolerance, float frame_time,
                           bool suppressed) {
    // Written so that NaN fails too.
    if (!(frame_time > 0.0f)) {
        throw std::runtime_error("Coop partner catch-up: the frame time must be positive");
    }
    // Both limits must hold, so a partner close by but on another floor still counts as lagging.
    const bool near = std::sqrt(coop_horizontal_square(partner, player)) <= settings.near_distance &&
                      std::fabs(partner[2] - player[2]) <= height_tolerance;
    if (suppressed || near) {
        tracking = false;
        elapsed = 0.0f;
        return false;
    }
    const float to_player = coop_distance(partner, player);
    const float moved = coop_distance(partner, start_position);
    // The gain is measured against a best distance that follows each small improvement, while
    // start_position stays fixed. With progress 2 and a best of 30, a distance of 28.5 keeps the
    // clock running and lowers the best to 28.5; moving more than 2 from the start restarts it.
    if (tracking && to_player >= best_distance - settings.progress && moved <= settings.progress) {
        best_distance = std::min(best_distance, to_player);
        elapsed += frame_time;
        return elapsed >= settings.due_time;
    }
    // The first lagging frame and any real progress land here: the clock starts at zero and this
    // frame's time is not added.
    best_distance = to_player;
    tracking = true;
    elapsed = 0.0f;
    start_position = partner;
    return false;
}

void CoopCatchUpState::record_trail(const CoopCatchUpSettings& settings, const CoopPoint& player,
                                    std::uint32_t frame, bool recordable) {
    if (!recordable || frame < next_trail_frame) return;
    // Set before the closeness check, so a dropped sample also waits out the interval. At frame
    // 100 with interval 10 the next look is at frame 110.
    next_trail_frame = frame + static_cast<std::uint32_t>(settings.trail_interval);
    if (!trail.empty()) {
        const CoopPoint& last = trail.back();
        if (std::sqrt(coop_horizontal_square(player, last)) < 1.0f &&
            std::fabs(player[2] - last[2]) < 0.5f) {
            return;
        }
    }
    trail.push_back({player[0], player[1], player[2], 1.0f});
    // Each call adds at most one point, so dropping the oldest one is enough to hold the limit.
    if (trail.size() > settings.trail_length) trail.erase(trail.begin());
}

void CoopCatchUpState::note_catch_up() {
    ++count;
    tracking = false;
    elapsed = 0.0f;
}

std::vector<CoopPoint> coop_catch_up_places(const CoopCatchUpState& state,
                                            const CoopCatchUpSettings& settings,
                                            const NpcNodeGraph& graph, const CoopPoint& player,
                                            float height_tolerance,
                                            const CoopCatchUpNodeTest& node_test) {
    struct Candidate {
        float distance;
        CoopPoint at;
    };
    std::vector<Candidate> nodes;
    for (const NpcPathNode& node : graph.nodes) {
        if (!coop_nav_record(node)) continue;
        const CoopPoint at{node.position[0], node.position[1], node.position[2], 1.0f};
        float distance = 0.0f;
        if (!in_catch_up_band(settings, player, at, height_tolerance, distance)) continue;
        // Runs after the band check, so the caller's test sees only nodes in range. Trail points
        // below are not put to it.
        if (node_test && !node_test(at)) continue;
        nodes.push_back({distance, at});
    }
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::vector<CoopPoint> places;
    places.reserve(nodes.size() + state.trail.size());
    for (const Candidate& candidate : nodes) places.push_back(candidate.at);
    for (auto point = state.trail.rbegin(); point != state.trail.rend(); ++point) {
        float distance = 0.0f;
        if (in_catch_up_band(settings, player, *point, height_tolerance, distance)) {
            places.push_back(*point);
        }
    }
    return places;
}

void coop_partner_reset_states(CoopFollowState& follow, CoopBoxTrip& box_trip,
                               CoopCatchUpState& catch_up, CoopCombatState& combat) {
    follow = CoopFollowState{};
    box_trip.reset();
    // reset() carries the exclusion over, so it is cleared separately.
    box_trip.excluded = false;
    box_trip.excluded_box = 0;
    const std::int32_t catch_ups = catch_up.count;
    catch_up = CoopCatchUpState{};
    catch_up.count = catch_ups;
    const std::int32_t engagements = combat.engagement_count;
    combat = CoopCombatState{};
    combat.engagement_count = engagements;
}

}  // namespace tovik
