/*
 * Drives update_weapon_aim through short timed sequences and checks the aim, accuracy, target and
 * notice that result. A test pairs a weapon record with a neutral player input, then calls step
 * with rising times on one ActorCombatState, which carries the aim and the last seen target from
 * one update to the next. The update at time 0 takes the target and resets, so a gain can be
 * measured only from the second update on.
 */
#include "weapon_aim.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "error_text.h"

namespace weapon_aim_test {

using namespace tovik;

// Accuracy falls from 100 at range 100 to 50 at 200 and 10 at 300, so a test picks its band by
// distance alone. The two aim times are floats kept as raw bits in 32-bit fields, hence the
// bit_cast; a plain integer conversion would store a different number.
WeaponRecord aim_record(float time_near, float time_far) {
    WeaponRecord r;
    set_weapon_record_u32(r, weapon_field::kRangeNear, 100);
    set_weapon_record_u32(r, weapon_field::kRangeMid, 200);
    set_weapon_record_u32(r, weapon_field::kRangeFar, 300);
    set_weapon_record_u32(r, weapon_field::kAccuracyNear, 100);
    set_weapon_record_u32(r, weapon_field::kAccuracyMid, 50);
    set_weapon_record_u32(r, weapon_field::kAccuracyFar, 10);
    set_weapon_record_u32(r, weapon_field::kAimTimeNear, std::bit_cast<std::uint32_t>(time_near));
    set_weapon_record_u32(r, weapon_field::kAimTimeFar, std::bit_cast<std::uint32_t>(time_far));
    set_weapon_record_u32(r, weapon_field::kDamageMid, 40);
    return r;
}

// A player at 10 units from its target with every factor neutral.
WeaponAimInput player_input(const WeaponRecord& record) {
    WeaponAimInput in;
    // The input keeps a pointer, so the record must outlive it.
    in.record = &record;
    in.target = 0x100001;
    in.target_id = 7;
    in.target_eye = {10, 0, 0};
    in.aim_speed = 1;
    in.has_target = 1;
    in.shooter_known = 1;
    in.player = 1;
    in.player_accuracy = 1;
    in.no_difficulty = 1;
    in.weapon_ready = 1;
    in.maxVelocity = 10;
    in.player_aim_time_factor = 1;
    in.npc_accuracy_factor = 1;
    in.runAccFactor = in.runAimFactor = in.kneelAccFactor = in.kneelAimFactor = 1;
    in.movingTargAccFactor = in.crouchTargAccFactor = in.rollTargAccFactor = 1;
    in.npcNearMul = 1;
    return in;
}

// Runs one update at `time_ms`.
void step(ActorCombatState& state, WeaponAimInput& in, std::int32_t time_ms) {
    in.time_ms = time_ms;
    std::optional<WeaponAimNotice> notice;
    update_weapon_aim(notice, state, in);
}

TEST(WeaponAim, ZeroAimTimeSettlesAtTenPerSecond) {
    const WeaponRecord record = aim_record(0, 0);
    WeaponAimInput in = player_input(record);
    ActorCombatState state;
    state.aim_modifier = 1;
    step(state, in, 0);  // takes the target: a reset
    EXPECT_EQ(state.aim, 0.0f);
    EXPECT_EQ(state.target, 0x100001u);
    step(state, in, 50);
    EXPECT_EQ(state.accuracy, 1.0f);
    EXPECT_FLOAT_EQ(state.aim, 0.5f);
    step(state, in, 100);
    EXPECT_FLOAT_EQ(state.aim, 1.0f);
    // These 400 ms would add 4 more at 10 per second.
    step(state, in, 500);
    EXPECT_EQ(state.aim, 1.0f);  // clamped
}

TEST(WeaponAim, ResetsOnTargetWeaponKeyAndRange) {
    const WeaponRecord record = aim_record(0, 0);
    struct Case {
        const char* name;
        void (*change)(WeaponAimInput&);
        std::uint64_t target;
        std::int32_t target_id;
    };
    // A lost target clears the stored pair to 0 and -1, while the other changes leave the input's
    // own target and id in the state. With range_far at 300, the last entry lies half a unit
    // beyond it.
    const std::vector<Case> cases = {
        {"target", [](WeaponAimInput& in) { in.target = 0x100002; }, 0x100002, 7},
        {"target id", [](WeaponAimInput& in) { in.target_id = 8; }, 0x100001, 8},
        {"weapon none", [](WeaponAimInput& in) { in.record = nullptr; }, 0x100001, 7},
        {"aim key", [](WeaponAimInput& in) { in.aim_key = 3; }, 0x100001, 7},
        {"no target", [](WeaponAimInput& in) { in.has_target = 0; }, 0, -1},
        {"aim lost", [](WeaponAimInput& in) { in.aim_lost = 1; }, 0x100001, 7},
        {"blocked", [](WeaponAimInput& in) { in.blocked_time = 0.5f; }, 0x100001, 7},
        {"player reloading", [](WeaponAimInput& in) { in.weapon_ready = 0; }, 0x100001, 7},
        {"beyond range_far",
         [](WeaponAimInput& in) {
             in.target_eye = {300.5f, 0, 0};
         },
         0x100001, 7},
    };
    for (const Case& c : cases) {
        WeaponAimInput in = player_input(record);
        ActorCombatState state;
        state.aim_modifier = 1;
        step(state, in, 0);
        step(state, in, 50);
        ASSERT_FLOAT_EQ(state.aim, 0.5f) << c.name;
        c.change(in);
        // Without a reset these 100 ms would add 1.0 and fill the aim, so zero cannot come from a
        // slow gain.
        step(state, in, 150);
        EXPECT_EQ(state.aim, 0.0f) << c.name;
        EXPECT_EQ(state.accuracy, 0.0f) << c.name;
        EXPECT_EQ(state.target, c.target) << c.name;
        EXPECT_EQ(state.target_id, c.target_id) << c.name;
    }
    // Hold class 7 aims while reloading.
    WeaponRecord aims_reloading = record;
    set_weapon_record_u8(aims_reloading, weapon_field::kHoldClass, 7);
    WeaponAimInput in = player_input(aims_reloading);
    // This alone reset the player in the table above; here the hold class makes the difference.
    in.weapon_ready = 0;
    ActorCombatState state;
    state.aim_modifier = 1;
    step(state, in, 0);
    step(state, in, 50);
    EXPECT_FLOAT_EQ(state.aim, 0.5f);
}

TEST(WeaponAim, StanceBandsAndPenalties) {
    const WeaponRecord record = aim_record(1, 3);
    {
        // A rolling shooter keeps aim 0 whatever dt is.
        WeaponAimInput in = player_input(record);
        in.shooter_stance = 2;
        ActorCombatState state;
        state.aim_modifier = 1;
        step(state, in, 0);
        step(state, in, 5000);
        EXPECT_EQ(state.aim, 0.0f);
        EXPECT_EQ(state.accuracy, 0.0f);
    }
    {
        // Middle band at 150: accuracy 0.75, aim time 1 + 2 * 50 / 200 = 1.5 s.
        WeaponAimInput in = player_input(record);
        in.target_eye = {150, 0, 0};
        ActorCombatState state;
        state.aim_modifier = 1;
        step(state, in, 0);
        // 750 ms of a 1.5 s aim time is half the way, and accuracy lies midway between 100 and 50
        // percent.
        step(state, in, 750);
        EXPECT_FLOAT_EQ(state.accuracy, 0.75f);
        EXPECT_FLOAT_EQ(state.aim, 0.5f);
    }
    {
        // An NPC whose penalty outweighs its gain loses the same each update,
        // whatever the step length.
        WeaponAimInput in = player_input(record);
        in.player = 0;
        // A player would be reset by this; an NPC keeps its aim and pays reloadAimLoss instead.
        in.weapon_ready = 0;
        in.reloadAimLoss = 0.5f;  // P * rate = 0.5 per update at rate 1
        ActorCombatState state;
        state.aim_modifier = 1;
        step(state, in, 0);
        // The first update reset the aim, so the starting value is set by hand after it.
        state.aim = 0.9f;
        step(state, in, 10);  // gain 0.01 - loss 0.5
        EXPECT_FLOAT_EQ(state.aim, 0.41f);
        step(state, in, 20);
        EXPECT_EQ(state.aim, 0.0f);
        state.aim = 0.9f;
        // The gain is not capped before the loss: 0.9 + 0.2 - 0.5 gives 0.6, while capping at 1
        // first would give 0.5.
        step(state, in, 220);  // gain 0.2 - loss 0.5
        EXPECT_FLOAT_EQ(state.aim, 0.6f);
    }
}

TEST(WeaponAim, MovingTargetStepsAndNotice) {
    const WeaponRecord record = aim_record(0, 0);
    struct Case {
        float speed;  // across the line of sight, in units of maxVelocity
        float accuracy;
    };
    // The loss moves in whole fifths of maxVelocity, each costing 0.1 at a factor of 0.5: 0.19
    // holds no full fifth, 0.2 holds one, and 0.45 holds two and loses 0.2.
    for (const Case& c : std::vector<Case>{{0.19f, 1.0f}, {0.2f, 0.9f}, {0.45f, 0.8f}}) {
        WeaponAimInput in = player_input(record);
        in.target_moving_a = in.target_moving_b = 1;
        in.movingTargAccFactor = 0.5f;
        // The target lies along x, so a velocity along y is wholly across the line of sight.
        in.target_velocity = {0, c.speed * in.maxVelocity, 0};
        ActorCombatState state;
        state.aim_modifier = 1;
        step(state, in, 0);
        step(state, in, 50);
        EXPECT_FLOAT_EQ(state.accuracy, c.accuracy) << c.speed;
    }
    WeaponAimInput in = player_input(record);
    in.target_moving_a = in.target_moving_b = 1;
    in.target_eye = in.shooter_eye;
    ActorCombatState state;
    state.aim_modifier = 1;
    // The first update resets without needing a direction; the error comes with the second.
    step(state, in, 0);
    EXPECT_EQ(test::error_of([&] { step(state, in, 50); }),
              "Weapon aim: zero eye-to-eye direction with a moving target (division by zero)");
    // A zero maxVelocity makes the speed step infinite: no integer holds it.
    in = player_input(record);
    in.target_moving_a = in.target_moving_b = 1;
    in.target_velocity = {0, 1, 0};
    in.maxVelocity = 0;
    state = ActorCombatState{};
    state.aim_modifier = 1;
    step(state, in, 0);
    EXPECT_EQ(test::error_of([&] { step(state, in, 50); }),
              "Weapon aim: a value outside the 32-bit integer range");

    // The notice: damage_mid * aim, handed to the callback.
    in = player_input(record);
    in.target_moving_b = in.notice_a = in.notice_b = 1;
    std::vector<WeaponAimNotice> seen;
    in.notice = [&](const WeaponAimNotice& n) { seen.push_back(n); };
    // The old state already holds this target; a fresh one makes the update at time 0 a reset
    // again.
    state = ActorCombatState{};
    state.aim_modifier = 1;
    step(state, in, 0);
    EXPECT_TRUE(seen.empty());  // a reset gives no notice
    step(state, in, 50);
    in.time_ms = 80;
    std::optional<WeaponAimNotice> out;
    // 30 ms add 0.3 to the 0.5 reached at 50 ms. The float sum lies just under 0.8, so the product
    // lies just under 32 and truncates to 31.
    update_weapon_aim(out, state, in);
    ASSERT_TRUE(out.has_value());
    EXPECT_FLOAT_EQ(out->aim, 0.8f);
    EXPECT_EQ(out->expected_damage, 31);  // 40 x 0.79999995, truncated
    EXPECT_EQ(out->target, 0x100001u);
    ASSERT_EQ(seen.size(), 2u);
    in.aim_key = 1;  // a notice needs key 0
    // Setting the stored key as well avoids a key-change reset, so the missing notice is due to
    // the key's value alone.
    state.aim_key = 1;
    update_weapon_aim(out, state, in);
    EXPECT_FALSE(out.has_value());
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace weapon_aim_test
