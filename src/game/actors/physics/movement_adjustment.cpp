/*
 * Computes how far a mover is held off another actor, in plain functions that share no state.
 * adjust_actor_movement rules out neighbours by their flags, then by horizontal distance, then by
 * height overlap against the box from actor_movement_bounds, and at last stretches the offset
 * between the two. actor_movement_bounds tries a four-lane path first and falls back to a checked
 * scalar loop. movement_check and the arithmetic built on it throw on subnormal, infinite or NaN
 * values, so a bad input ends the call instead of spreading into positions.
 */
#include "movement_adjustment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ordinary_lanes.h"

namespace tovik {
namespace {

// The square of 2.8 in float, so nearness is tested without a square root.
constexpr float kNearSquared = 7.8399997f;
constexpr float kMax = std::numeric_limits<float>::max();

[[noreturn]] void movement_adjustment_fail(const char* message) {
    throw std::runtime_error(message);
}

bool normal_or_zero(float v) {
    return v == 0.0f || std::isnormal(v);
}
// Guards both operands and results in the helpers below; passing the value through lets it wrap
// any expression.
float movement_check(float v) {
    if (!normal_or_zero(v))
        movement_adjustment_fail(
            "Actor movement adjustment requires finite normal-or-zero arithmetic");
    return v;
}
float movement_add(float a, float b) {
    return movement_check(movement_check(a) + movement_check(b));
}
float movement_sub(float a, float b) {
    return movement_check(movement_check(a) - movement_check(b));
}
float movement_mul(float a, float b) {
    return movement_check(movement_check(a) * movement_check(b));
}

// Horizontal squared distance; the z and w differences are checked too.
float horizontal_squared(const MovementVector& a, const MovementVector& b, float& dx, float& dy) {
    // The differences run from b to a, so adding a lengthened one to b's position moves a away
    // from b.
    dx = movement_sub(a[0], b[0]);
    dy = movement_sub(a[1], b[1]);
    movement_sub(a[2], b[2]);
    movement_sub(a[3], b[3]);
    return movement_add(movement_add(movement_mul(dx, dx), movement_mul(dy, dy)),
                        movement_mul(0.0f, 0.0f));
}

// Holds an overflow at the largest float of the same sign; NaN passes unchanged.
float saturate(float q) {
    return std::isinf(q) ? std::copysign(kMax, q) : q;
}

MovementVector movement_transform(const MovementMatrix& m, const MovementVector& p) {
    MovementVector out{};
    for (int i = 0; i < 4; ++i) {
        float q = saturate(movement_check(p[0]) * movement_check(m[i]));
        movement_check(q);
        for (int j = 1; j < 4; ++j) {
            const float c = movement_check(p[j]) * movement_check(m[j * 4 + i]);
            if (std::isinf(c)) {
                // Overflow in the first product or in a running sum saturates, but in a later
                // product it turns the lane to NaN, which then stays to the end of the loop.
                q = std::numeric_limits<float>::quiet_NaN();
            } else if (!std::isnan(q)) {
                q = saturate(movement_check(c) + q);
                movement_check(q);
            }
        }
        out[i] = q;
    }
    return out;
}

}  // namespace

// At elapsed 0.05 the pair is (0.75, 1), since 22 times 0.05 is 1.1 and gets capped.
std::pair<float, float> actor_movement_factors(float elapsed) {
    movement_check(elapsed);
    if (elapsed < 0.0f) movement_adjustment_fail("Negative actor movement elapsed time");
    return {std::min(movement_mul(15.0f, elapsed), 1.0f),
            std::min(movement_mul(22.0f, elapsed), 1.0f)};
}

namespace {

// The box's eight corners through an affine `m` in the lanes, when every
// operand is zero or of a magnitude that keeps each product and sum zero or
// normal: the checked corners' bits, with nothing to saturate and no NaN, and
// the lowest and highest taken as the checked loop takes them (a later
// corner replaces a bound only when strictly beyond it). False, and `out`
// untouched, when some operand is outside.
bool ordinary_movement_bounds(const MovementBox& box, const MovementMatrix& m, MovementBox& out) {
    using Lanes = FastLanes;
    const Lanes::V c0 = Lanes::load(m.data());
    const Lanes::V c1 = Lanes::load(m.data() + 4);
    const Lanes::V c2 = Lanes::load(m.data() + 8);
    const Lanes::V c3 = Lanes::load(m.data() + 12);
    const Lanes::V low_corner = Lanes::set(box[0], box[1], box[2], 1.0f);
    const Lanes::V high_corner = Lanes::set(box[3], box[4], box[5], 1.0f);
    const Lanes::I outside = Lanes::or_i(
        Lanes::or_i(outside_ordinary_signs<Lanes>(c0), outside_ordinary_signs<Lanes>(c1)),
        Lanes::or_i(Lanes::or_i(outside_ordinary_signs<Lanes>(c2), outside_ordinary_signs<Lanes>(c3)),
                    Lanes::or_i(outside_ordinary_signs<Lanes>(low_corner),
                                outside_ordinary_signs<Lanes>(high_corner))));
    if (any_outside_ordinary<Lanes>(outside)) return false;
    // Each corner's x, y and z terms once; a corner sums its three and the
    // translation's in the checked order (x, then y, z and the translation).
    const Lanes::V x[2] = {Lanes::mul(Lanes::splat(box[0]), c0),
                                       Lanes::mul(Lanes::splat(box[3]), c0)};
    const Lanes::V y[2] = {Lanes::mul(Lanes::splat(box[1]), c1),
                                       Lanes::mul(Lanes::splat(box[4]), c1)};
    const Lanes::V z[2] = {Lanes::mul(Lanes::splat(box[2]), c2),
                                       Lanes::mul(Lanes::splat(box[5]), c2)};
    const Lanes::V w = Lanes::mul(Lanes::splat(1.0f), c3);
    Lanes::V low = Lanes::splat(kMax);
    Lanes::V high = Lanes::splat(-kMax);
    // The bits of i pick the corner as the checked loop does: bit 2 for x, bit 1 for y, bit 0 for
    // z. Corner 5 takes maximum x, minimum y and maximum z.
    for (int i = 0; i < 8; ++i) {
        Lanes::V p = Lanes::add(y[(i >> 1) & 1], x[(i >> 2) & 1]);
        p = Lanes::add(z[i & 1], p);
        p = Lanes::add(w, p);
        low = Lanes::min(p, low);
        high = Lanes::max(p, high);
    }
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    Lanes::store(lows, low);
    Lanes::store(highs, high);
    out = {lows[0], lows[1], lows[2], highs[0], highs[1], highs[2]};
    return true;
}

}  // namespace

MovementBox actor_movement_bounds(const MovementBox& box, const MovementMatrix& m) {
    // A transform that is not affine, or has a NaN in these places, goes to the checked version,
    // which throws for it.
    if (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f) {
        MovementBox out;
        if (ordinary_movement_bounds(box, m, out)) [[likely]]
            return out;
    }
    return actor_movement_bounds_checked(box, m);
}

MovementBox actor_movement_bounds_checked(const MovementBox& box, const MovementMatrix& m) {
    for (const float v : box) movement_check(v);
    for (const float v : m) movement_check(v);
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
        movement_adjustment_fail("Actor movement bounds require an affine transform");
    // Bounds start inverted so that the first corner with ordinary values replaces both ends.
    MovementBox out{kMax, kMax, kMax, -kMax, -kMax, -kMax};
    for (int i = 0; i < 8; ++i) {
        const MovementVector corner{(i & 4) ? box[3] : box[0], (i & 2) ? box[4] : box[1],
                                    (i & 1) ? box[5] : box[2], 1.0f};
        const MovementVector p = movement_transform(m, corner);
        for (int k = 0; k < 3; ++k) {
            float& low = out[k];
            float& high = out[3 + k];
            // NaN compares false with everything, so without this test a lost corner would leave a
            // plausible bound; here it marks both ends for good.
            if (std::isnan(low) || std::isnan(p[k]))
                low = std::numeric_limits<float>::quiet_NaN();
            else if (p[k] < low)
                low = p[k];
            if (std::isnan(high) || std::isnan(p[k]))
                high = std::numeric_limits<float>::quiet_NaN();
            else if (p[k] > high)
                high = p[k];
        }
    }
    return out;
}

// Uses the same strict limit as adjust_actor_movement, letting a caller drop a distant actor
// before fetching its shape and transform.
bool actor_near(const MovementVector& mover, const MovementVector& other) {
    float dx = 0.0f, dy = 0.0f;
    return horizontal_squared(mover, other, dx, dy) < kNearSquared;
}

ActorMovementAdjustment adjust_actor_movement(const MovementVector& proposed,
                                              const ActorMovementNeighbor& n) {
    ActorMovementAdjustment answer{proposed, false};
    // Eligibility comes before arithmetic, so an excluded neighbour with unusable numbers does not
    // throw.
    const bool eligible = (n.mover_friendly || n.other_friendly) && n.other_root_present &&
                          n.other_root_enabled && !n.other_root_removed &&
                          n.other_life_state != 2 && n.other_life_state != 3 && n.mover_carried &&
                          !n.same_actor && !n.same_relation_root;
    if (!eligible) return answer;
    float dx = 0.0f, dy = 0.0f;
    const float s = horizontal_squared(proposed, n.other_position, dx, dy);
    if (!(s < kNearSquared)) return answer;
    const MovementBox b = actor_movement_bounds(n.other_shape, n.other_transform);
    const float lo = movement_check(n.mover_bounds[2]);
    const float hi = movement_check(n.mover_bounds[5]);
    if (lo > hi) movement_adjustment_fail("Inverted actor movement height interval");
    // Spans that just touch still count as overlapping. At zero distance there is no direction to
    // push in, and the inverse below would divide by zero.
    if (lo > movement_check(b[5]) || movement_check(b[2]) > hi || s == 0.0f) return answer;
    const float d = movement_check(std::sqrt(std::fabs(s)));
    const float inv = movement_check(1.0f / d);
    const float f = movement_check(n.factor);
    if (f < 0.0f || f > 1.0f)
        movement_adjustment_fail("Actor movement factor outside supported zero-to-one interval");
    // Moves one component from delta toward its value at full spacing by the share f. With delta
    // 1.4, distance 1.4 and f 0.5, t2 is 2.8, t3 is 1.4, and the result is 2.1; f 0 returns delta
    // and f 1 the full 2.8.
    const auto pushed = [&](float delta) {
        const float t1 = movement_mul(delta, inv);
        const float t2 = movement_mul(kActorMovementSpacing, t1);
        const float t3 = movement_sub(t2, delta);
        const float t4 = movement_mul(f, t3);
        return movement_add(delta, t4);
    };
    answer.position[0] = movement_add(n.other_position[0], pushed(dx));
    answer.position[1] = movement_add(n.other_position[1], pushed(dy));
    // Set even when the factor is 0 and the offset did not grow; z and w stay as proposed.
    answer.moved = true;
    return answer;
}

MovementVector actor_movement_delta(const MovementVector& from, const MovementVector& to) {
    MovementVector out{};
    for (int i = 0; i < 4; ++i) out[i] = movement_sub(to[i], from[i]);
    return out;
}

}  // namespace tovik
