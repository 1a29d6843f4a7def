/*
 * Checks the steps that push a mover away from a neighbour until they stand 2.8 apart in the
 * plane: the factors taken from elapsed time, the near test, the bounds of a transformed box and
 * the adjustment itself. neighbor builds a pair for which a push is due, and the separation cases
 * each alter what they are about. The bounds are also compared bit for bit with a checked version
 * over pseudo-random boxes and matrices. Refusals are told apart by their message.
 */
#include "movement_adjustment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::movement_adjustment_test {

using test::error_of;

constexpr MovementMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Both actors have boxes one unit wide that span heights 0 to 2, and the other stands at the
// origin, so the proposed position alone sets distance and direction.
ActorMovementNeighbor neighbor(float factor) {
    ActorMovementNeighbor n;
    n.mover_friendly = true;
    n.other_root_present = n.other_root_enabled = true;
    n.mover_carried = true;
    n.other_position = {0, 0, 0, 1};
    // A box holds its low x, y, z and then its high x, y, z; elements 2 and 5 are the height
    // interval that the cases below change.
    n.mover_bounds = {-0.5f, -0.5f, 0, 0.5f, 0.5f, 2};
    n.other_shape = {-0.5f, -0.5f, 0, 0.5f, 0.5f, 2};
    n.other_transform = kIdentity;
    n.factor = factor;
    return n;
}

TEST(MovementAdjustment, Factors) {
    EXPECT_EQ(actor_movement_factors(0.05f), (std::pair<float, float>{0.75f, 1.0f}));
    EXPECT_EQ(actor_movement_factors(0.0f), (std::pair<float, float>{0.0f, 0.0f}));
    // Negative zero counts as zero elapsed time and is not refused as negative.
    EXPECT_EQ(actor_movement_factors(-0.0f).first, 0.0f);
    EXPECT_EQ(error_of([] { actor_movement_factors(-0.01f); }),
              "Negative actor movement elapsed time");
    // A subnormal time is refused, not rounded to zero.
    EXPECT_EQ(error_of([] { actor_movement_factors(1e-40f); }),
              "Actor movement adjustment requires finite normal-or-zero arithmetic");
}

TEST(MovementAdjustment, NearAndBounds) {
    // The limit itself is outside: 2.8 is not near, 2.79 is.
    EXPECT_FALSE(actor_near({2.8f, 0, 0, 1}, {0, 0, 0, 1}));
    EXPECT_TRUE(actor_near({2.79f, 0, 0, 1}, {0, 0, 0, 1}));
    EXPECT_TRUE(actor_near({0, 2.79f, 50, 1}, {0, 0, 0, 1}));  // height does not count
    const MovementBox box{-1, -2, 0, 1, 2, 2};
    EXPECT_EQ(actor_movement_bounds(box, kIdentity), box);
    const MovementMatrix quarter{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A quarter turn exchanges the half-widths, so a box reaching 1 along x and 2 along y reaches
    // 2 along x and 1 along y.
    EXPECT_EQ(actor_movement_bounds(box, quarter), (MovementBox{-2, -1, 0, 2, 1, 2}));
    MovementMatrix sheared = kIdentity;
    // Elements 3, 7 and 11 have to be 0 and element 15 has to be 1 for the transform to be affine.
    sheared[7] = 0.1f;
    EXPECT_EQ(error_of([&] { actor_movement_bounds(box, sheared); }),
              "Actor movement bounds require an affine transform");
    // An overflowing corner saturates instead of failing.
    MovementMatrix huge = kIdentity;
    // The corner at x = 2 would land at 6e38, beyond the largest float of about 3.4e38, so each
    // side stops at that largest value.
    huge[0] = 3e38f;
    const MovementBox big = actor_movement_bounds({-2, 0, 0, 2, 0, 0}, huge);
    EXPECT_EQ(big[0], -std::numeric_limits<float>::max());
    EXPECT_EQ(big[3], std::numeric_limits<float>::max());
}

// Boxes and transforms with elements of every kind (ordinary, zero, tiny,
// huge, past the quick path's range, subnormal, infinite, NaN) give the bits
// or the failure of the corners checked step by step.
TEST(MovementAdjustment, BoundsOfEveryKindMatchTheCornersCheckedStepByStep) {
    const std::vector<float> kinds = {0.0f,    -0.0f,   1.0f,     -2.5f,    0.37f,   3e-16f,
                                      4.4e-16f, 1e-20f, 4e18f,    5e18f,    1e30f,   -3e38f,
                                      1e-40f,  std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN()};
    std::uint32_t seed = 12345;
    const auto next = [&] {
        // Unsigned overflow wraps by definition, which gives the same sequence on every platform.
        // The shift drops the low bits, whose short cycles would show in the small remainders
        // taken below.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto value = [&]() -> float {
        // Mostly ordinary values, as a level's boxes and placements are.
        if (next() % 4 != 0) return static_cast<float>(static_cast<int>(next() % 20001) - 10000) / 97.0f;
        return kinds[next() % kinds.size()];
    };
    // Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, neither of which float
    // comparison does.
    const auto bits = [](const MovementBox& b) {
        std::vector<std::uint32_t> out;
        for (float v : b) out.push_back(std::bit_cast<std::uint32_t>(v));
        return out;
    };
    int quick = 0;
    for (int round = 0; round < 20000; ++round) {
        MovementBox box;
        for (float& v : box) v = value();
        MovementMatrix m;
        for (float& v : m) v = value();
        // Seven rounds in eight get an affine last column; with random values there, nearly every
        // round would end in the same refusal and no bounds would be compared.
        if (next() % 8 != 0) m[3] = m[7] = m[11] = 0.0f, m[15] = 1.0f;
        const std::string checked_error = error_of([&] { actor_movement_bounds_checked(box, m); });
        // The failures must match before any result is compared, and an empty text stands for
        // success.
        ASSERT_EQ(error_of([&] { actor_movement_bounds(box, m); }), checked_error) << "round " << round;
        if (checked_error.empty()) {
            ASSERT_EQ(bits(actor_movement_bounds(box, m)), bits(actor_movement_bounds_checked(box, m)))
                << "round " << round;
            // Counts only rounds that gave bounds, so matching refusals do not help to reach the
            // minimum below.
            ++quick;
        }
    }
    EXPECT_GT(quick, 5000);  // the quick path met its share of the rounds
}

TEST(MovementAdjustment, Separation) {
    struct Case {
        const char* what;
        MovementVector proposed;
        std::function<void(ActorMovementNeighbor&)> change;
        MovementVector want;
        // Tells whether a push was applied, not whether the position changed: with factor 0 it is
        // true and the mover stays at 1.
        bool moved;
    };
    const auto none = [](ActorMovementNeighbor&) {};
    // At x = 1 the gap to 2.8 is 1.8, so factor 1 ends at 2.8 and factor 0.5 at 1 + 0.9 = 1.9. A
    // mover exactly on top of the other has no direction to be pushed in and stays. Heights 2.5 to
    // 4 miss the other's 0 to 2, so nothing happens there either.
    const std::vector<Case> cases = {
        {"factor 1", {1, 0, 0, 1}, none, {2.8f, 0, 0, 1}, true},
        {"factor 0.5", {1, 0, 0, 1}, [](auto& n) { n.factor = 0.5f; }, {1.9f, 0, 0, 1}, true},
        {"factor 0", {1, 0, 0, 1}, [](auto& n) { n.factor = 0.0f; }, {1, 0, 0, 1}, true},
        {"on top of it", {0, 0, 0, 1}, none, {0, 0, 0, 1}, false},
        {"far", {3, 0, 0, 1}, none, {3, 0, 0, 1}, false},
        {"above it", {1, 0, 0, 1}, [](auto& n) { n.mover_bounds[2] = 2.5f, n.mover_bounds[5] = 4; },
         {1, 0, 0, 1}, false},
        {"dead", {1, 0, 0, 1}, [](auto& n) { n.other_life_state = 3; }, {1, 0, 0, 1}, false},
        {"unfriendly", {1, 0, 0, 1}, [](auto& n) { n.mover_friendly = false; }, {1, 0, 0, 1},
         false},
        {"other friendly", {1, 0, 0, 1},
         [](auto& n) {
             // One friendly side is enough for the push, whichever of the two it is.
             n.mover_friendly = false;
             n.other_friendly = true;
         },
         {2.8f, 0, 0, 1}, true},
        {"removed", {1, 0, 0, 1}, [](auto& n) { n.other_root_removed = true; }, {1, 0, 0, 1},
         false},
        {"itself", {1, 0, 0, 1}, [](auto& n) { n.same_actor = true; }, {1, 0, 0, 1}, false},
        {"not carried", {1, 0, 0, 1}, [](auto& n) { n.mover_carried = false; }, {1, 0, 0, 1},
         false},
        {"z and w kept", {0, 1, 5, 1}, [](auto& n) { n.mover_bounds[5] = 6; }, {0, 2.8f, 5, 1},
         true},
    };
    for (const Case& c : cases) {
        ActorMovementNeighbor n = neighbor(1.0f);
        c.change(n);
        const ActorMovementAdjustment a = adjust_actor_movement(c.proposed, n);
        EXPECT_EQ(a.moved, c.moved) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.position[i], c.want[i], 1e-6f) << c.what << i;
    }
    ActorMovementNeighbor inverted = neighbor(1.0f);
    // The low end is now 3 and the high end still 2.
    inverted.mover_bounds[2] = 3.0f;
    EXPECT_EQ(error_of([&] { adjust_actor_movement({1, 0, 0, 1}, inverted); }),
              "Inverted actor movement height interval");
    // A factor above 1 is refused, not clamped.
    ActorMovementNeighbor over = neighbor(1.5f);
    EXPECT_EQ(error_of([&] { adjust_actor_movement({1, 0, 0, 1}, over); }),
              "Actor movement factor outside supported zero-to-one interval");
    // The delta is the second position minus the first, and the two w of 1 cancel to 0.
    EXPECT_EQ(actor_movement_delta({1, 2, 3, 1}, {2, 2, 1, 1}), (MovementVector{1, 0, -2, 0}));
    EXPECT_EQ(error_of([] { actor_movement_delta({NAN, 0, 0, 0}, {0, 0, 0, 0}); }),
              "Actor movement adjustment requires finite normal-or-zero arithmetic");
}

}  // namespace tovik::movement_adjustment_test
