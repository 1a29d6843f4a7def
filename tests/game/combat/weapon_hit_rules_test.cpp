#include "weapon_hit_rules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "error_text.h"

namespace weapon_hit_rules_test {

using namespace tovik;

WeaponRecord bands(std::int32_t near, std::int32_t mid, std::int32_t far, std::int32_t d_near,
                   std::int32_t d_mid, std::int32_t d_far) {
    WeaponRecord r;
    set_weapon_record_u32(r, weapon_field::kRangeNear, static_cast<std::uint32_t>(near));
    set_weapon_record_u32(r, weapon_field::kRangeMid, static_cast<std::uint32_t>(mid));
    set_weapon_record_u32(r, weapon_field::kRangeFar, static_cast<std::uint32_t>(far));
    set_weapon_record_u32(r, weapon_field::kDamageNear, static_cast<std::uint32_t>(d_near));
    set_weapon_record_u32(r, weapon_field::kDamageMid, static_cast<std::uint32_t>(d_mid));
    set_weapon_record_u32(r, weapon_field::kDamageFar, static_cast<std::uint32_t>(d_far));
    return r;
}

TEST(WeaponBandDamage, BandsAndSaturations) {
    struct Case {
        WeaponRecord record;
        float distance;
        std::int32_t expected;
    };
    const WeaponRecord standard = bands(100, 200, 300, 10, 20, 30);
    const std::vector<Case> cases = {
        {standard, 50.0f, 10},
        {standard, 100.0f, 10},  // at range_near: the near damage unchanged
        {standard, 150.0f, 15},
        {standard, 200.0f, 20},  // at range_mid: middle band with t = span
        {standard, 250.0f, 15},  // the far band restarts from the near damage
        {standard, 300.0f, 20},
        {standard, 250.5f, 15},  // truncated toward zero
        // An empty middle band saturates in the direction of delta * t.
        {bands(100, 100, 300, 10, 20, 30), 100.0f, 10},
        {bands(100, 100, 300, 10, 20, 30), 100.5f, 10},  // beyond mid: far band
        {bands(100, 150, 150, 10, 20, 30), 100.0f, 10},
        {bands(100, 100, 100, 10, 20, 30), 101.0f, 2147483647},
        {bands(100, 100, 100, 10, 20, 5), 101.0f, -2147483647 - 1},
        // Large but finite results saturate.
        {bands(0, 1, 2, 0, 2000000000, 0), 1.0f, 2000000000},
        {bands(0, 1, 2, 0, 2000000000, 0), 1.5f, -1000000000},
        // The integer difference wraps as on the console: -4e9 becomes 294967296.
        {bands(0, 1, 2, 2000000000, -2000000000, 0), 0.75f, 2147483647},
        {bands(0, 1, 2, -2000000000, 0, -2000000000), 2.0f, -2147483647 - 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(weapon_band_damage(cases[i].record, cases[i].distance), cases[i].expected)
            << "case " << i;
}

TEST(WeaponBandDamage, NonFiniteResultThrows) {
    const WeaponRecord r = bands(100, 200, 300, 10, 20, 30);
    // NaN compares false with every bound and lands in the far band.
    EXPECT_EQ(test::error_of([&] { weapon_band_damage(r, std::bit_cast<float>(0x7FC00000u)); }),
              "Weapon band damage outside the integer range");
    const WeaponRecord inf_span = bands(100, 100, 300, 10, 20, 30);
    EXPECT_EQ(test::error_of([&] { weapon_band_damage(inf_span, 3.0e38f); }),
              "Weapon band damage outside the integer range");
}

TEST(WeaponHitRoll, ThresholdAccuracyAndDraws) {
    int draws = 0;
    std::uint32_t next = 0;
    const std::function<std::uint32_t()> random = [&] {
        ++draws;
        return next;
    };
    ActorCombatState state;
    state.aim = 0.85f;
    state.accuracy = 1.0f;
    // An NPC below the threshold misses without drawing a number.
    EXPECT_FALSE(weapon_hit_roll(state, 0, random, 0.9f));
    EXPECT_EQ(draws, 0);
    // A player is not held to the threshold: p = 0.85 against r.
    next = 0x6C000000u;  // r = 0.84375
    EXPECT_TRUE(weapon_hit_roll(state, 1, random, 0.9f));
    next = 0x6D000000u;  // r = 0.8515625
    EXPECT_FALSE(weapon_hit_roll(state, 1, random, 0.9f));
    EXPECT_EQ(draws, 2);
    // A player with aim 0 never hits, even with a zero draw (p > r is strict).
    state.aim = 0;
    next = 0;
    EXPECT_FALSE(weapon_hit_roll(state, 1, random, 0.9f));
    // An NPC at the threshold rolls.
    state.aim = 0.9f;
    next = 0;
    EXPECT_TRUE(weapon_hit_roll(state, 0, random, 0.9f));
    EXPECT_EQ(test::error_of([&] { weapon_hit_roll(state, 0, nullptr, 0.9f); }),
              "Weapon hit roll: no game RNG");
    state.aim = 0.1f;
    EXPECT_EQ(test::error_of([&] { weapon_hit_roll(state, 0, nullptr, 0.9f); }), "");
}

TEST(TargetStance, Bits) {
    struct Case {
        std::int32_t bits;
        std::uint8_t stance;
    };
    for (const Case& c : std::vector<Case>{{0x22, 2},
                                           {0x19, 4},
                                           {0x18, 0},
                                           {0x08, 0},
                                           {0x11, 4},
                                           {0x02, 1},
                                           {0x40, 1},
                                           {0x80, 1},
                                           {0x9A, 1},
                                           {0x01, 0},
                                           {0, 0},
                                           {-1, 2}})
        EXPECT_EQ(target_stance(c.bits), c.stance) << std::hex << c.bits;
}

}  // namespace weapon_hit_rules_test
