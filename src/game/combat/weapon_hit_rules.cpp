/*
 * Works out weapon damage from distance, a hit or miss from aim, and a small code from stance
 * bits. The functions don't call one another and keep no state; the caller supplies the record,
 * the aim state and the random source. The arithmetic is single precision, so regrouping a formula
 * can change results.
 */
#include "weapon_hit_rules.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "console_int_float.h"

namespace tovik {

namespace {

// Integer differences wrap as the console's 32-bit subtraction does.
std::int32_t weapon_hit_rules_difference(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

std::int32_t weapon_band_damage(const WeaponRecord& record, float distance) {
    const std::int32_t range_near = weapon_record_i32(record, weapon_field::kRangeNear);
    const std::int32_t range_mid = weapon_record_i32(record, weapon_field::kRangeMid);
    const std::int32_t range_far = weapon_record_i32(record, weapon_field::kRangeFar);
    const std::int32_t damage_near = weapon_record_i32(record, weapon_field::kDamageNear);
    const std::int32_t damage_mid = weapon_record_i32(record, weapon_field::kDamageMid);
    const std::int32_t damage_far = weapon_record_i32(record, weapon_field::kDamageFar);

    const float near = int_to_float_truncated(range_near);
    if (distance <= near) return damage_near;
    const float mid = int_to_float_truncated(range_mid);
    float t, span, delta;
    if (distance <= mid) {
        t = distance - near;
        span = int_to_float_truncated(weapon_hit_rules_difference(range_mid, range_near));
        delta = int_to_float_truncated(weapon_hit_rules_difference(damage_mid, damage_near));
    } else {
        // With ranges 10/20/40 and damages 100/60/20, distance 15 gives 100 - 40 * 5 / 10 = 80 and
        // distance 30 gives 100 - 40 * 10 / 20 = 80. Beyond the far range the same line continues
        // without a stop.
        t = distance - mid;
        span = int_to_float_truncated(weapon_hit_rules_difference(range_far, range_mid));
        delta = int_to_float_truncated(weapon_hit_rules_difference(damage_far, damage_mid));
    }
    const float product = delta * t;
    float q;
    // Reached when the middle and far ranges coincide; the huge quotient ends in the clamps below
    // instead of a division by zero.
    if (span == 0.0f) {
        q = product >= 0.0f ? std::numeric_limits<float>::max()
                            : -std::numeric_limits<float>::max();
    } else {
        q = product / span;
    }
    const float result = q + int_to_float_truncated(damage_near);
    if (!std::isfinite(result))
        throw std::runtime_error("Weapon band damage outside the integer range");
    // Casting a float outside the 32-bit range is undefined in C++, so such results are pinned to
    // the nearest limit first.
    if (result >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (result <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(result);
}

bool weapon_hit_roll(const ActorCombatState& state, std::uint8_t player,
                     const std::function<std::uint32_t()>& random, float threshold) {
    if (player == 0 && threshold > state.aim) return false;
    const float p = state.accuracy * state.aim;
    if (!random) throw std::runtime_error("Weapon hit roll: no game RNG");
    // Draws below 2^31 map to 0..1: with accuracy 0.8 and aim 0.5, a draw of 0x20000000 gives 0.25
    // and hits, while 0x40000000 gives 0.5 and misses.
    const float r = int_to_float_truncated(static_cast<std::int32_t>(random())) / 2147483648.0f;
    return p > r;
}

std::uint8_t target_stance(std::int32_t bits) {
    // The order sets the priority: 0x22 yields 2, not 1. 0x19 yields 4, while 0x18 alone yields 0.
    if (bits & 0x20) return 2;
    if (bits & 0xC2) return 1;
    if (bits & 0x18) return static_cast<std::uint8_t>(4 * (bits & 1));
    return 0;
}

}  // namespace tovik
