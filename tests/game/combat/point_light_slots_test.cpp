/*
 * Checks how the records of a shared light pool are claimed, lit, moved and given back. A record's
 * id marks its owner: a claim writes one into a free record and a release puts the free mark back.
 * Lighting and moving raise the pool's lights_changed flag when something really changed, and a
 * release can be told to raise it regardless. Nothing here lowers the flag except the tests, which
 * do so by hand between steps.
 */
#include "point_light_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_text.h"

namespace point_light_slots_test {

using namespace tovik;
using tovik::test::error_of;

// The records are left as default-made, and those count as free: claims take them with no further
// set-up.
LevelLights pool_of(std::size_t size) {
    LevelLights pool;
    pool.point_pool.resize(size);
    return pool;
}

TEST(PointLightSlots, ClaimsTakeTheLowestFreeRecordsUntilThePoolIsFull) {
    LevelLights pool = pool_of(4);
    // Records 0 and 2 are taken beforehand, so the claims must skip them and return 1 and then 3.
    // The id written is the index plus one: 2 for record 1 and 4 for record 3.
    pool.point_pool[0].id = 1;
    pool.point_pool[2].id = 3;
    EXPECT_EQ(claim_point_light(pool), 1u);
    EXPECT_EQ(claim_point_light(pool), 3u);
    EXPECT_EQ(pool.point_pool[1].id, 2u);
    EXPECT_EQ(pool.point_pool[3].id, 4u);
    EXPECT_EQ(claim_point_light(pool), std::nullopt);
    // Claiming alone does not mark the pool as changed, since the record is not yet lit or moved.
    EXPECT_FALSE(pool.lights_changed);
    // Index 4 is the first one outside a pool of four. The caller's prefix goes in front of the
    // error text.
    EXPECT_EQ(error_of([&] { point_light(pool, 4, "Flashlight: "); }),
              "Flashlight: light index outside the point pool");
}

TEST(PointLightSlots, LightingAndMovingMarkThePoolOnlyWhenSomethingChanged) {
    LevelLights pool = pool_of(1);
    LevelLight& record = pool.point_pool[0];
    EXPECT_TRUE(light_point_light(pool, record));
    EXPECT_TRUE(pool.lights_changed);
    // Lowered by hand, so that a second lighting of the same record would show if it raised the
    // flag again.
    pool.lights_changed = false;
    EXPECT_FALSE(light_point_light(pool, record));
    EXPECT_FALSE(pool.lights_changed);

    record.position = {1, 2, 3, 1};
    EXPECT_FALSE(move_point_light(pool, record, {1, 2, 3, 1}, LightMoveRule::kTorch, "T: "));
    EXPECT_FALSE(pool.lights_changed);
    EXPECT_TRUE(move_point_light(pool, record, {1, 2, 4, 1}, LightMoveRule::kTorch, "T: "));
    EXPECT_TRUE(pool.lights_changed);
    EXPECT_EQ(record.position, (CombatPoint{1, 2, 4, 1}));
}

TEST(PointLightSlots, EachBorrowerComparesPositionsByItsOwnRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The difference is about 5e-39, below the smallest normal float of about 1.18e-38 but not
    // zero, so whether it counts as a move depends on the rule.
    const float a = 1.5e-38f, b = 1.0e-38f;  // their difference is subnormal
    struct Case {
        const char* name;
        LightMoveRule rule;
        CombatPoint stored;
        CombatPoint wanted;
        bool moved;
        const char* message;
    };
    // One denormal pair goes to all three rules: the flashlight sees no move, while the other two
    // raise an error. The -0 row depends on subtracting wanted from stored: -0 - 0 is -0, whereas
    // the other way round gives +0.
    const std::vector<Case> cases = {
        {"flashlight: a denormal difference is none",
         LightMoveRule::kFlashlight,
         {a, 0, 0, 1},
         {b, 0, 0, 1},
         false,
         ""},
        {"flashlight: NaN is a change",
         LightMoveRule::kFlashlight,
         {nan, 0, 0, 1},
         {0, 0, 0, 1},
         true,
         ""},
        {"taser: infinite",
         LightMoveRule::kAirTaser,
         {inf, 0, 0, 1},
         {0, 0, 0, 1},
         false,
         "Air taser: light position not finite"},
        {"taser: denormal",
         LightMoveRule::kAirTaser,
         {a, 0, 0, 1},
         {b, 0, 0, 1},
         false,
         "Air taser: denormal light position difference (WX zero flag not established)"},
        {"torch: a stored NaN",
         LightMoveRule::kTorch,
         {0, nan, 0, 1},
         {0, 0, 0, 1},
         false,
         "Torch light: light position not finite"},
        {"torch: denormal",
         LightMoveRule::kTorch,
         {a, 0, 0, 1},
         {b, 0, 0, 1},
         false,
         "Torch light: denormal position difference (WX zero flag not established)"},
        {"torch: -0",
         LightMoveRule::kTorch,
         {-0.0f, 0, 0, 1},
         {0, 0, 0, 1},
         false,
         "Torch light: -0 position difference (WX sign flag not established)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelLights pool = pool_of(1);
        LevelLight& record = pool.point_pool[0];
        record.position = c.stored;
        const char* prefix = c.rule == LightMoveRule::kAirTaser ? "Air taser: "
                             : c.rule == LightMoveRule::kTorch  ? "Torch light: "
                                                                : "Flashlight: ";
        // Declared outside the lambda so that it stays false when the move throws. The last check
        // then shows that a refused move leaves the pool unmarked.
        bool moved = false;
        EXPECT_EQ(
            error_of([&] { moved = move_point_light(pool, record, c.wanted, c.rule, prefix); }),
            c.message);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(pool.lights_changed, c.moved);
    }
}

// Of the four combinations, only an unlit record released without mark_always leaves the pool
// unmarked, as nothing visible changes.
TEST(PointLightSlots, ReleasingGivesTheRecordBack) {
    for (const bool mark_always : {false, true}) {
        for (const std::uint8_t lit : {0, 1}) {
            LevelLights pool = pool_of(3);
            // A new pool gives index 0, so the lines below set up the very record that was
            // claimed. The enabled and class values are set by hand to make their reset visible.
            PointLightClaim claim{*claim_point_light(pool), true};
            pool.point_pool[0].enabled = lit;
            pool.point_pool[0].class_code = kPointLightType;
            release_point_light(pool, claim, mark_always, "Flashlight: ");
            EXPECT_EQ(pool.lights_changed, mark_always || lit);
            EXPECT_FALSE(claim.claimed);
            EXPECT_EQ(pool.point_pool[0].id, kFreeLightOwner);
            EXPECT_EQ(pool.point_pool[0].enabled, 0);
            EXPECT_EQ(pool.point_pool[0].class_code, kReleasedLightType);
            EXPECT_EQ(claim_point_light(pool), 0u);  // free for anyone again
        }
    }
}

}  // namespace point_light_slots_test
