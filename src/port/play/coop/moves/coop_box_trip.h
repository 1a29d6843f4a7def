#pragma once
// A partner's walk into a hotbox: first along a route to the Nav node
// nearest the box, then to standing points inside the box one after the
// other until a move works. Co-op boxes (type 12 with linked boxes that the
// player stands in) and level tasks share the approach step; the partner
// logic issues the moves and reports how each ended.

#include <cstdint>
#include <optional>
#include <vector>

#include "coop_follow.h"

namespace tovik {

struct Hotbox;
class HotboxRegistry;

inline constexpr std::size_t kCoopBoxWaypoints = 32;
inline constexpr float kCoopBoxPointStep = 0.5f;

struct CoopBoxNoPlace {
    std::uint64_t box = 0;
    bool active = false;
    bool operator==(const CoopBoxNoPlace&) const = default;
};

struct CoopBoxStep {
    std::optional<std::int32_t> route_node;
    std::optional<CoopPoint> waypoint;
    std::optional<std::uint64_t> entered;
    std::optional<std::uint64_t> left;
    std::optional<CoopBoxNoPlace> no_place;
};

struct CoopBoxTrip {
    std::uint64_t box = 0;
    bool active = false;
    std::int32_t route_node = -1;  // -1 not yet chosen, -2 none
    std::vector<CoopPoint> waypoints;
    std::uint64_t next_waypoint = 0;
    bool waypoint_issued = false;
    bool done = false;
    bool no_place = false;
    bool inside = false;
    // A box given up: not taken again while the player stays in it. Kept
    // when the trip itself is reset.
    std::uint64_t excluded_box = 0;
    bool excluded = false;

    // Back to a fresh trip (the exclusion stays).
    void reset();
    // `point_test` must not be empty.
    void approach(const Hotbox& target, const NpcNodeGraph& graph, const CoopPoint& partner,
                  float z, float height, const CoopPointTest& point_test, CoopBoxStep& answer,
                  float margin, float node_limit);
    // The route to the issued waypoint ended with the controller's path
    // event `code`: 2 walked it (done), anything else tries the next point.
    void report_move(std::int32_t code);
};

// Standing points in the box at its floor, nearest to `position` first.
std::vector<CoopPoint> coop_box_points(const Hotbox& box, const CoopPoint& position, float margin,
                                       float step);

// The co-op box trip, once per frame. `player_boxes` holds the indices of
// the boxes the player stands in.
CoopBoxStep coop_box_trip_update(CoopBoxTrip& trip, const HotboxRegistry& hotboxes,
                                 const NpcNodeGraph& graph, const CoopPoint& partner,
                                 const CoopPoint& player,
                                 const std::vector<std::uint64_t>& player_boxes, float height,
                                 const CoopPointTest& point_test);

void coop_box_trip_give_up(CoopBoxTrip& trip);

// Where to put a partner straight into a box when no route leads in.
std::optional<CoopPoint> coop_box_placement(const Hotbox& box, const CoopPoint& position,
                                            float margin, const CoopBlockedTest& blocked);

}  // namespace tovik
