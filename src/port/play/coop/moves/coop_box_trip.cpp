/*
 * Finds standing points on a hotbox's floor and drives a partner's trip into a box the player
 * stands in. An update claims a box, then the approach step gives out a route node and, once the
 * partner is there, one waypoint at a time. The caller returns the end of each move through
 * report_move, which finishes the walk or advances the list, so the two must alternate. The trip
 * struct holds the state between frames; the placement function uses the same ordered points but
 * keeps none.
 */
#include "coop_box_trip.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "hotbox_registry.h"

namespace tovik {

namespace {

// Boxes carry a rotation-and-translation world matrix (rows are the axes,
// the fourth row the translation); its inverse is the transposed block.
CoopPoint box_local(const Hotbox& box, const CoopPoint& world) {
    if (!box.has_world_matrix) return world;
    const auto& m = box.matrix;
    CoopPoint local{0, 0, 0, 1};
    for (int j = 0; j < 3; ++j) {
        float sum = 0;
        // Row j of the matrix is the box's axis j in world space, so the sum is a dot product with
        // that axis. With row 0 as (0, 1, 0) and the translation at (10, 0, 0), the world point
        // (10, 3, 0) gets local x 3. This inverse holds only for unit, perpendicular rows; a
        // scaled matrix would need a real one.
        for (int i = 0; i < 3; ++i) sum += (world[i] - m[12 + i]) * m[4 * j + i];
        local[j] = sum;
    }
    return local;
}

CoopPoint box_world(const Hotbox& box, const CoopPoint& local) {
    if (!box.has_world_matrix) return local;
    const auto& m = box.matrix;
    CoopPoint world{0, 0, 0, 1};
    for (int j = 0; j < 3; ++j) {
        float sum = m[12 + j];
        for (int i = 0; i < 3; ++i) sum += local[i] * m[4 * i + j];
        world[j] = sum;
    }
    return world;
}

std::vector<float> box_axis_values(float low, float high, float margin, float step) {
    const float inset = std::min((high - low) / 2.0f, margin);
    std::vector<float> values;
    for (int k = 0;; ++k) {
        const float value = low + inset + static_cast<float>(k) * step;
        if (!(value < high - inset)) break;
        values.push_back(value);
    }
    values.push_back(high - inset);
    return values;
}

bool in_box_list(const std::vector<std::uint64_t>& boxes, std::uint64_t box) {
    return std::find(boxes.begin(), boxes.end(), box) != boxes.end();
}

}  // namespace

std::vector<CoopPoint> coop_box_points(const Hotbox& box, const CoopPoint& position, float margin,
                                       float step) {
    const CoopPoint local = box_local(box, position);
    struct Candidate {
        float x, y, distance;
    };
    std::vector<Candidate> candidates;
    for (const float x : box_axis_values(box.bounds_min[0], box.bounds_max[0], margin, step)) {
        for (const float y : box_axis_values(box.bounds_min[1], box.bounds_max[1], margin, step)) {
            // Measured in the box's own frame on x and y, so the height of the position has no
            // effect on the order.
            const float dx = x - local[0];
            const float dy = y - local[1];
            candidates.push_back({x, y, dx * dx + dy * dy});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::vector<CoopPoint> points;
    points.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        points.push_back(box_world(box, {c.x, c.y, box.bounds_min[2], 1.0f}));
    }
    return points;
}

void CoopBoxTrip::reset() {
    // The assignment below wipes the exclusion too, so it is carried across by hand. Otherwise the
    // end of a trip into one box would forget that another had been given up.
    const std::uint64_t kept_box = excluded_box;
    const bool kept = excluded;
    *this = CoopBoxTrip{};
    excluded_box = kept_box;
    excluded = kept;
}

void CoopBoxTrip::approach(const Hotbox& target, const NpcNodeGraph& graph,
                           const CoopPoint& partner, float z, float height,
                           const CoopPointTest& point_test, CoopBoxStep& answer, float margin,
                           float node_limit) {
    if (!point_test) throw std::invalid_argument("Coop box trip: the approach needs a point test");
    // The route phase runs once: a node that is found ends this call, while -2 records that none
    // was near enough and goes straight on to the waypoints.
    if (route_node == -1) {
        CoopPoint centre = box_world(
            target, {(target.bounds_min[0] + target.bounds_max[0]) / 2.0f,
                     (target.bounds_min[1] + target.bounds_max[1]) / 2.0f, 0.0f, 1.0f});
        centre[2] = z;
        const std::optional<std::int32_t> node = coop_nearest_nav_node(graph, centre, height, 0.0f);
        if (node && coop_horizontal_distance(coop_node_point(graph, *node), centre) <= node_limit) {
            route_node = *node;
            answer.route_node = *node;
            return;
        }
        route_node = -2;
    }
    // One waypoint is out at a time, and done and no_place hold until a reset, so no_place is
    // answered once per trip.
    if (waypoint_issued || done || no_place) return;
    // The wait for the partner to reach the route node applies only before the list is built;
    // afterwards the partner may stray from the node.
    if (route_node >= 0 && waypoints.empty() &&
        coop_horizontal_distance(partner, coop_node_point(graph, route_node)) > 1.0f) {
        return;
    }
    if (waypoints.empty() && next_waypoint == 0) {
        for (const CoopPoint& point : coop_box_points(target, partner, margin, kCoopBoxPointStep)) {
            if (waypoints.size() >= kCoopBoxWaypoints) break;
            // Points within 2.0 of the partner are skipped, and the cheap distance check spares
            // them the point test.
            if (coop_horizontal_distance(point, partner) > 2.0f && point_test(point)) {
                waypoints.push_back(point);
            }
        }
    }
    if (next_waypoint < waypoints.size()) {
        waypoint_issued = true;
        answer.waypoint = waypoints[next_waypoint];
    } else {
        no_place = true;
        answer.no_place = CoopBoxNoPlace{box, active};
    }
}

void CoopBoxTrip::report_move(std::int32_t code) {
    if (!waypoint_issued) return;
    waypoint_issued = false;
    if (code == 2) {
        done = true;
    } else {
        ++next_waypoint;
    }
}

CoopBoxStep coop_box_trip_update(CoopBoxTrip& trip, const HotboxRegistry& hotboxes,
                                 const NpcNodeGraph& graph, const CoopPoint& partner,
                                 const CoopPoint& player,
                                 const std::vector<std::uint64_t>& player_boxes, float height,
                                 const CoopPointTest& point_test) {
    CoopBoxStep answer;
    // The exclusion ends as soon as the player steps out of the box.
    if (trip.excluded && !in_box_list(player_boxes, trip.excluded_box)) trip.excluded = false;
    if (!trip.active) {
        for (std::uint64_t i = 0; i < hotboxes.boxes.size(); ++i) {
            const Hotbox& box = hotboxes.boxes[i];
            if (box.type != 12 || box.linked_boxes.empty() || !box.usable() ||
                !in_box_list(player_boxes, i) || (trip.excluded && trip.excluded_box == i))
                continue;
            trip.box = i;
            trip.active = true;
            break;
        }
        if (!trip.active) return answer;
    }
    // The index is kept from earlier frames, so at() throws if the registry no longer reaches it.
    const Hotbox& box = hotboxes.boxes.at(trip.box);
    const bool kept = box.usable() && in_box_list(player_boxes, trip.box);
    if (!trip.inside) {
        if (!kept) {
            trip.reset();
        } else if (box.contains(partner)) {
            trip.inside = true;
            answer.entered = trip.box;
        } else {
            trip.approach(box, graph, partner, player[2], height, point_test, answer, 0.3f,
                          std::numeric_limits<float>::max());
        }
    } else if (!kept) {
        answer.left = trip.box;
        trip.reset();
    }
    return answer;
}

void coop_box_trip_give_up(CoopBoxTrip& trip) {
    if (!trip.active || !trip.inside) return;
    // Copied first because the reset clears it, and the exclusion is set after the reset, which
    // would put the old one back.
    const std::uint64_t box = trip.box;
    trip.reset();
    trip.excluded_box = box;
    trip.excluded = true;
}

std::optional<CoopPoint> coop_box_placement(const Hotbox& box, const CoopPoint& position,
                                            float margin, const CoopBlockedTest& blocked) {
    const float extent = box.bounds_max[2] - box.bounds_min[2];
    for (const CoopPoint& point : coop_box_points(box, position, margin, kCoopBoxPointStep)) {
        // Keeps the partner's own height when it lies within the box. With a floor at 0 and an
        // extent of 3, height 5 becomes 3 and height -1 becomes 0.
        const float e = std::max(point[2], std::min(position[2], point[2] + extent));
        const CoopPoint candidate{point[0], point[1], e, 1.0f};
        if (!blocked) return candidate;
        if (!coop_walk_blocked(blocked, position, candidate) && coop_has_floor(blocked, candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace tovik
