// The partners' line tests against a real collision world: one wall made
// by the formats tests' COL5 writer.

#include <gtest/gtest.h>

#include "coop_nav_queries.h"
#include "physics_levels.h"
#include "solo_los_world.h"

namespace coop_segment_test {
namespace {

using tovik::CoopPoint;

struct Wall {
    tovik::SoloCollisionWorld collision;
    Wall() {
        tovik::test::LevelMesh wall;
        wall.quad({-5, 10, -5}, {5, 10, -5}, {5, 10, 5}, {-5, 10, 5});
        collision.add_geometry(tovik::test::level_col5(wall), "wall", std::nullopt);
    }
};

TEST(CoopSegment, BlockedOnlyByAHitBeforeItsEnd) {
    Wall level;
    const tovik::NpcLosWorld world = tovik::solo_los_world(level.collision);
    struct Case {
        CoopPoint from;
        CoopPoint to;
        bool blocked;
    };
    const Case cases[] = {
        {{2, 0, 0, 1}, {2, 20, 0, 1}, true},
        {{2, 0, 0, 1}, {2, 8, 0, 1}, false},   // the wall lies beyond the end
        {{2, 0, 0, 1}, {2, 0, 0, 1}, false},   // zero length
        {{2, 0, 0, 1}, {2, 20, 30, 1}, false},  // over the wall's top
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::coop_segment_blocked(world, c.from, c.to), c.blocked) << c.to[1] << " " << c.to[2];
    }
}

TEST(CoopSegment, APlaceIsHiddenWhenAllThreeHeightsAreBlocked) {
    Wall level;
    const tovik::NpcLosWorld world = tovik::solo_los_world(level.collision);
    const CoopPoint eye{2, 0, 0, 1};
    EXPECT_TRUE(tovik::coop_place_hidden_from(world, eye, {2, 15, 0, 1}));
    EXPECT_TRUE(tovik::coop_place_hidden_from(world, eye, {2, 15, 5, 1}));
    // Raised by 1.0 the line passes over the wall at 5.33.
    EXPECT_FALSE(tovik::coop_place_hidden_from(world, eye, {2, 15, 7, 1}));
    // The place at the point itself: the first segment has no length.
    EXPECT_FALSE(tovik::coop_place_hidden_from(world, {2, 12, 0.3f, 1}, {2, 12, 0, 1}));
}

}  // namespace
}  // namespace coop_segment_test
