/*
 * These tests send a partner after the player into a box: first to a route node near it, then to
 * standing points inside it, until one is reached. Most of them call the trip's update repeatedly
 * with new partner places and lists of the boxes the player is in, and check the single step each
 * call answers. The trip object holds all progress between calls, so the order of updates,
 * reported moves and give-ups is what is being tested. The first and last tests cover the geometry
 * alone: how a box is divided into points and which one is chosen.
 */
#include "coop_box_trip.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "coop_fixture.h"

namespace coop_box_trip_test {
namespace {

using tovik::CoopBoxStep;
using tovik::CoopBoxTrip;
using tovik::CoopPoint;
using tovik::Hotbox;
using tovik::HotboxRegistry;
using tovik::NpcNodeGraph;
using tovik::test::coop_box;
using tovik::test::coop_graph;
using tovik::test::coop_nav;

// Keeps the points of one row, those with exactly the first point's y. Exact comparison works
// because a row shares one computed y, and front() is not reached when the list is empty.
std::vector<float> xs_of(const std::vector<CoopPoint>& points) {
    std::vector<float> xs;
    for (const CoopPoint& p : points) {
        if (p[1] == points.front()[1]) xs.push_back(p[0]);
    }
    return xs;
}

TEST(CoopBoxTrip, StandingPointsInsetByTheMarginNearestFirst) {
    struct Case {
        float width;
        std::vector<float> xs;
    };
    // Points start at the margin of 0.3 and go on in steps of 0.5, and the far end is held to the
    // width less the margin. For a width of 2.0 that gives 0.3, 0.8 and 1.3, then 1.7 in place of
    // 1.8.
    const Case cases[] = {
        {1.0f, {0.3f, 0.7f}},
        {2.0f, {0.3f, 0.8f, 1.3f, 1.7f}},
        {0.4f, {0.2f}},  // narrower than twice the margin: its centre
    };
    for (const Case& c : cases) {
        const Hotbox box = coop_box(8, 1, {0, 0, 1}, {c.width, 0.4f, 3});
        // Far to the left, so the nearest-first order keeps the x order.
        const std::vector<CoopPoint> points = tovik::coop_box_points(box, {-50, 0.2f, 0, 1}, 0.3f, 0.5f);
        std::vector<float> xs = xs_of(points);
        ASSERT_EQ(xs.size(), c.xs.size()) << c.width;
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_FLOAT_EQ(xs[i], c.xs[i]) << c.width;
        EXPECT_EQ(points.front()[2], 1.0f);
        EXPECT_EQ(points.front()[3], 1.0f);
    }
    // A box turned a quarter about z and moved: points come back in the world.
    Hotbox turned = coop_box(8, 1, {0, 0, 0}, {1, 0.4f, 1});
    turned.has_world_matrix = 1;
    // The last row is the translation. Local x becomes world y and local y becomes world -x, so
    // (0.7, 0.2) lands at (10 - 0.2, 20 + 0.7), which is (9.8, 20.7). The other point lands at y =
    // 20.3, farther from the asking place at y = 30, so it comes second.
    turned.matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 5, 1};
    const std::vector<CoopPoint> points = tovik::coop_box_points(turned, {10, 30, 5, 1}, 0.3f, 0.5f);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[0][0], 9.8f);
    EXPECT_FLOAT_EQ(points[0][1], 20.7f);
    EXPECT_FLOAT_EQ(points[0][2], 5.0f);
    EXPECT_TRUE(turned.contains({points[0][0], points[0][1], 5.5f, 1}));
}

// Box 0 spans x from 0 to 2 and box 1 from 20 to 22. Node 1 at x = 4 is the closer of the two
// nodes to box 0.
struct TripWorld {
    HotboxRegistry hotboxes;
    NpcNodeGraph graph = coop_graph({coop_nav(-10, 1, 0, 0), coop_nav(4, 1, 0, 0)});
    TripWorld() {
        hotboxes.boxes.push_back(coop_box(12, 100, {0, 0, 0}, {2, 2, 3}, true));
        hotboxes.boxes.push_back(coop_box(12, 101, {20, 0, 0}, {22, 2, 3}, true));
    }
};

TEST(CoopBoxTrip, RouteNodeThenWaypointsInTurnUntilOneIsWalked) {
    TripWorld world;
    CoopBoxTrip trip;
    const tovik::CoopPointTest any = [](const CoopPoint&) { return true; };
    const CoopPoint player{1, 1, 0, 1};
    // The braced list holds the indices of the boxes the player is in. The trip follows that list,
    // as the last update of this test shows: it leaves the player's place unchanged and only
    // empties the list.
    CoopBoxStep step = tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, {10, 1, 0, 1},
                                                   player, {0}, 3.0f, any);
    EXPECT_EQ(step.route_node, 1);
    EXPECT_TRUE(trip.active);
    // Still more than 1.0 from the route node: nothing.
    step = tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, {6, 1, 0, 1}, player, {0},
                                       3.0f, any);
    EXPECT_FALSE(step.route_node || step.waypoint || step.no_place);
    step = tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, {4.5f, 1, 0, 1}, player, {0},
                                       3.0f, any);
    ASSERT_TRUE(step.waypoint);
    // Copied out because step is overwritten by the later updates. From (4.5, 1) the point is
    // about 2.81 away; y = 0.8 wins over 1.3, being 0.2 off rather than 0.3.
    const CoopPoint first = *step.waypoint;
    EXPECT_FLOAT_EQ(first[0], 1.7f);  // the nearest point, more than 2.0 away
    EXPECT_FLOAT_EQ(first[1], 0.8f);
    // Issued: nothing new until the move is reported.
    EXPECT_FALSE(tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, {4.5f, 1, 0, 1}, player,
                                             {0}, 3.0f, any)
                     .waypoint);
    // A reported 5 leaves the trip unfinished and frees it to offer another point; the 2 reported
    // later marks it done.
    trip.report_move(5);
    step = tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, {4.5f, 1, 0, 1}, player, {0},
                                       3.0f, any);
    ASSERT_TRUE(step.waypoint);
    EXPECT_NE(*step.waypoint, first);
    trip.report_move(2);
    EXPECT_TRUE(trip.done);
    step = tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, {1, 1, 0, 1}, player, {0},
                                       3.0f, any);
    EXPECT_EQ(step.entered, 0u);
    // After being inside, the player leaving answers left.
    step = tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, {1, 1, 0, 1}, player, {},
                                       3.0f, any);
    EXPECT_EQ(step.left, 0u);
    EXPECT_FALSE(trip.active);
}

TEST(CoopBoxTrip, NoPlaceWhenEveryPointIsTooNearAndSilentResetWhenThePlayerLeaves) {
    TripWorld world;
    const Hotbox& box = world.hotboxes.boxes[0];
    CoopBoxTrip trip;
    // Set by hand because approach() is called directly, without the update that would choose the
    // box.
    trip.box = 0;
    trip.active = true;
    CoopBoxStep step;
    // Node limit -1.0: no route node; every point within 2.0 of the partner.
    trip.approach(box, world.graph, {1, 1, 0, 1}, 0, 3.0f, [](const CoopPoint&) { return true; }, step,
                  0.3f, -1.0f);
    EXPECT_EQ(trip.route_node, -2);
    EXPECT_FALSE(step.route_node);
    ASSERT_TRUE(step.no_place);
    EXPECT_EQ(*step.no_place, (tovik::CoopBoxNoPlace{0, true}));

    CoopBoxTrip walking;
    tovik::coop_box_trip_update(walking, world.hotboxes, world.graph, {10, 1, 0, 1}, {1, 1, 0, 1}, {0},
                                3.0f, [](const CoopPoint&) { return true; });
    ASSERT_TRUE(walking.active);
    // This partner never got inside, so the trip ends without answering left, unlike the trip that
    // had entered.
    step = tovik::coop_box_trip_update(walking, world.hotboxes, world.graph, {10, 1, 0, 1},
                                       {30, 1, 0, 1}, {}, 3.0f, [](const CoopPoint&) { return true; });
    EXPECT_FALSE(step.left || step.entered || step.waypoint || step.route_node);
    EXPECT_FALSE(walking.active);
}

TEST(CoopBoxTrip, AGivenUpBoxWaitsUntilThePlayerLeavesIt) {
    TripWorld world;
    const tovik::CoopPointTest any = [](const CoopPoint&) { return true; };
    CoopBoxTrip trip;
    const CoopPoint inside{1, 1, 0, 1};
    // Partner and player share a place inside box 0, so the trip counts as inside at once, with no
    // route node or waypoint first.
    tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, inside, inside, {0, 1}, 3.0f, any);
    ASSERT_TRUE(trip.inside);
    tovik::coop_box_trip_give_up(trip);
    EXPECT_TRUE(trip.excluded);
    // The other qualifying box is taken instead.
    tovik::coop_box_trip_update(trip, world.hotboxes, world.graph, inside, inside, {0, 1}, 3.0f, any);
    EXPECT_EQ(trip.box, 1u);
    CoopBoxTrip only;
    tovik::coop_box_trip_update(only, world.hotboxes, world.graph, inside, inside, {0}, 3.0f, any);
    tovik::coop_box_trip_give_up(only);
    // The only box on offer is the excluded one, so no trip starts. The exclusion lasts until an
    // update no longer lists that box; after that the same box can be taken again.
    tovik::coop_box_trip_update(only, world.hotboxes, world.graph, inside, inside, {0}, 3.0f, any);
    EXPECT_FALSE(only.active);
    tovik::coop_box_trip_update(only, world.hotboxes, world.graph, inside, inside, {}, 3.0f, any);
    EXPECT_FALSE(only.excluded);
    tovik::coop_box_trip_update(only, world.hotboxes, world.graph, inside, inside, {0}, 3.0f, any);
    EXPECT_TRUE(only.active);
}

TEST(CoopBoxTrip, PlacementNeedsAClearWalkAndFloor) {
    const Hotbox box = coop_box(8, 1, {0, 0, 1}, {2, 1, 3});
    // With no test given the nearest point is taken. In y, 0.3 and 0.7 are equally far from 0.5
    // and the first is kept.
    EXPECT_EQ(tovik::coop_box_placement(box, {5, 0.5f, 9, 1}, 0.3f, {}),
              (CoopPoint{1.7f, 0.3f, 3, 1}));  // the height clamped into the box
    // Floor only left of x = 1.0.
    const tovik::CoopBlockedTest floor_left = [](const CoopPoint& from, const CoopPoint& to) {
        return from[0] == to[0] && from[1] == to[1] && to[0] < 1.0f;
    };
    const std::optional<CoopPoint> placed =
        tovik::coop_box_placement(box, {5, 0.5f, 0, 1}, 0.3f, floor_left);
    ASSERT_TRUE(placed);
    EXPECT_FLOAT_EQ((*placed)[0], 0.8f);
    EXPECT_EQ((*placed)[2], 1.0f);
    // Everything is blocked, so floor is found everywhere but no walk is clear, and there is no
    // placement.
    EXPECT_FALSE(tovik::coop_box_placement(box, {5, 0.5f, 0, 1}, 0.3f,
                                           [](const CoopPoint&, const CoopPoint&) { return true; }));
}

}  // namespace
}  // namespace coop_box_trip_test
