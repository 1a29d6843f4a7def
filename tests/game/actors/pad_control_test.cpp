/*
 * Checks how raw pad sticks turn into movement, aiming and quick-turn requests, from the checked
 * float arithmetic up to the gates that blank pad values. The move functions take a PadMoveState
 * that persists between frames plus one frame's input, and return a request; the tests examine
 * both the request and what is left in the state. The selector word of a request holds either an
 * action code or the bits of a float yaw, depending on the mode, so it is decoded differently from
 * test to test.
 */
#include "pad_control.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::pad_control_test {

using test::error_of;

// Factor between the unscaled turn kept in the state and the turn rate in a request.
constexpr float kTurnScale = 2.2514746f;

TEST(PadControl, CheckedArithmeticFlushesAndRefuses) {
    const float denormal = std::numeric_limits<float>::denorm_min();
    // Flushing a denormal keeps its sign, so a tiny negative number becomes -0. Comparing with
    // 0.0f cannot show that, hence the signbit checks.
    EXPECT_TRUE(std::signbit(pad_checked(-denormal)));
    EXPECT_EQ(pad_checked(-denormal), 0.0f);
    EXPECT_FALSE(std::signbit(pad_checked(denormal)));
    // A product that lands below the normal range is a zero, not a denormal.
    EXPECT_EQ(pad_mul(1e-20f, 1e-20f), 0.0f);
    // Arithmetic throws on a nonfinite operand or result instead of letting it spread into later
    // frames. The normalize case has w = 1 but zero x, y and z, so w adds nothing to the length.
    const struct Case {
        std::function<void()> run;
        std::string message;
    } cases[] = {
        {[] { pad_add(std::numeric_limits<float>::infinity(), 1.0f); },
         "Player pad control: nonfinite arithmetic"},
        {[] { pad_mul(3e38f, 10.0f); }, "Player pad control: nonfinite arithmetic"},
        {[] { pad_div(1.0f, 0.0f); }, "Player pad control: division by zero"},
        // The divisor is flushed before the test.
        {[denormal] { pad_div(1.0f, denormal); }, "Player pad control: division by zero"},
        {[] {
             pad_normalize({0.0f, 0.0f, 0.0f, 1.0f});
         },
         "Player pad control: division by zero"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.message);
    EXPECT_FLOAT_EQ(wrap_pad_angle(7.0f), 7.0f - 6.2831855f);
    // -13 lies more than one turn out of range, so two full turns are added, giving about -0.43.
    EXPECT_FLOAT_EQ(wrap_pad_angle(-13.0f), -13.0f + 2 * 6.2831855f);
}

TEST(PadControl, DeadZoneAndStickCurve) {
    // Outside the dead zone of 56 the rest of the range is stretched back to full size: (91.75 -
    // 56) / (127.5 - 56) = 0.5, and 0.5 * 127.5 = 63.75. Input beyond 127.5 is clamped, and the
    // sign is kept.
    const struct Case {
        float centred;
        float expected;
    } cases[] = {
        {56.0f, 0.0f},    {-56.0f, 0.0f},     {0.0f, 0.0f},     {127.5f, 127.5f},
        {91.75f, 63.75f}, {-91.75f, -63.75f}, {300.0f, 127.5f}, {-300.0f, -127.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply_pad_dead_zone(c.centred, kPadStickDeadZone), c.expected) << c.centred;
    // Both ends of the interval are excluded, since 127.5 would leave no range to stretch over.
    // NaN is refused as well.
    for (const float bad : {0.0f, 127.5f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(error_of([bad] { apply_pad_dead_zone(10.0f, bad); }),
                  "Player pad dead zone outside (0, 127.5)");
    // Raw bytes: full right and full up.
    const auto stick = normalize_pad_stick(255.0f - 127.5f, 0.0f - 127.5f, kPadStickDeadZone);
    EXPECT_EQ(stick[0], 1.0f);
    EXPECT_EQ(stick[1], 1.0f);
    // No byte lies exactly on 127.5, so a resting stick reads half a unit off centre, and the dead
    // zone removes that.
    const auto centred = normalize_pad_stick(128.0f - 127.5f, 127.0f - 127.5f, kPadStickDeadZone);
    EXPECT_EQ(centred[0], 0.0f);
    EXPECT_EQ(centred[1], 0.0f);
}

TEST(PadControl, FreeMovementRefusesNoTimeAndKeepsTheState) {
    // Turn and reversed start at nondefault values, so a write made before the elapsed time is
    // refused would show up in the last two checks.
    PadMoveState state;
    state.turn = 0.25f;
    state.reversed = 1;
    PadMoveInput input;
    input.stick_y = 1.0f;
    EXPECT_EQ(error_of([&] { pad_move_free(state, input); }),
              "Player move elapsed time must be positive");
    input.elapsed = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(error_of([&] { pad_move_free(state, input); }),
              "Player pad control: nonfinite arithmetic");
    EXPECT_EQ(state.turn, 0.25f);
    EXPECT_EQ(state.reversed, 1);
}

TEST(PadControl, FreeMovementCases) {
    // One frame of free movement: stick x and y, the two strafe inputs, elapsed time, pivot and
    // the previous turn, followed by the expected state and request. NAN in the move columns means
    // that move and speed are not compared for that case.
    const struct Case {
        const char* name;
        float x, y, positive, negative, elapsed;
        std::uint8_t pivot;
        float previous_turn;
        std::uint8_t reversed;
        float move_x, move_y, speed, turn_rate;
        std::uint8_t flag;
    } cases[] = {
        // Straight ahead, full speed: no turn.
        {"forward", 0.0f, 1.0f, 0, 0, 1.0f / 60, 0, 0.0f, 0, 0.0f, 1.0f, (1.0f - 0.3333f) / 0.6667f,
         0.0f, 0},
        // Straight back: the actor walks backwards without turning.
        {"back", 0.0f, -1.0f, 0, 0, 1.0f / 60, 0, 0.0f, 1, 0.0f, -1.0f, (1.0f - 0.3333f) / 0.6667f,
         0.0f, 0},
        // 30 degrees from straight back: the turn of 10 degrees past the
        // 20-degree cone over the 70-degree span, unsmoothed after a second.
        {"back-left", -0.5f, -0.8660254f, 0, 0, 1.0f, 0, 0.0f, 1, NAN, NAN, NAN,
         kTurnScale * (0.17453292f / 1.2217306f), 0},
        // A small stick walks with a negative speed; nothing clamps it.
        {"small", 0.0f, 0.2f, 0, 0, 1.0f / 60, 0, 0.0f, 0, 0.0f, 0.2f, (0.2f - 0.3333f) / 0.6667f,
         0.0f, 0},
        // Pivot at 90 degrees: a turn on the spot by the stick's length.
        {"spot left", -0.6f, 0.0f, 0, 0, 1.0f / 60, 1, 0.5f, 0, 0.0f, 0.0f, 0.0f, kTurnScale * 0.6f,
         1},
        {"spot right", 0.6f, 0.0f, 0, 0, 1.0f / 60, 1, 0.5f, 0, 0.0f, 0.0f, 0.0f,
         kTurnScale * -0.6f, 1},
        // Strafing alone: a pure side step, no turn.
        {"strafe", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f / 60, 1, 0.0f, 0, 1.0f, 0.0f,
         (1.0f - 0.3333f) / 0.6667f, 0.0f, 0},
        // The turn approaches its target at 13 per second.
        {"smoothing", 1.0f, 0.0f, 0, 0, 0.01f, 0, 0.0f, 0, NAN, NAN, NAN,
         kTurnScale * (-1.0f * 0.13f), 0},
    };
    // Speed is (length - 0.3333) / 0.6667, so a full stick gives 1 and a length of 0.2 gives about
    // -0.2. Turns have the opposite sign to stick x: pushing left gives a positive rate. In the
    // smoothing case the target is -1 and one step covers 13 * 0.01 = 0.13 of the way; over a full
    // second the step reaches the target.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadMoveState state;
        state.turn = c.previous_turn;
        PadMoveInput input{c.x, c.y, c.positive, c.negative, c.elapsed, c.pivot};
        const PadMoveRequest request = pad_move_free(state, input);
        EXPECT_EQ(state.reversed, c.reversed);
        if (!std::isnan(c.move_x)) {
            EXPECT_FLOAT_EQ(request.move[0], c.move_x);
            EXPECT_FLOAT_EQ(request.move[1], c.move_y);
            EXPECT_FLOAT_EQ(request.speed, c.speed);
        }
        EXPECT_NEAR(request.turn_rate, c.turn_rate, 1e-6f);
        EXPECT_EQ(request.flag, c.flag);
        // The state carries this frame's sideways move and unscaled turn into the next call, so
        // both must agree with the request just returned.
        EXPECT_EQ(state.previous_move_x, request.move[0]);
        EXPECT_FLOAT_EQ(kTurnScale * state.turn, request.turn_rate);
        if (c.reversed != 0) {
            // While reversed, the forward component has to stay below zero by at least 0.001.
            EXPECT_LE(request.move[1], -0.001f);
        }
    }
}

TEST(PadControl, LockLadderHangAndNone) {
    PadMoveState state;
    // Left over from free movement on purpose: the lock mode must clear reversed and turn and
    // overwrite the previous sideways move.
    state.reversed = 1;
    state.turn = 0.5f;
    state.previous_move_x = 0.25f;

    PadLockInput lock;
    // Row 1 is (-1, 0), so the yaw is atan2(1, 0), a quarter turn. The stick (0.6, 0.8) has length
    // 1 and passes through unchanged.
    lock.camera_row0 = {0.0f, 1.0f, 0.0f, 0.0f};
    lock.camera_row1 = {-1.0f, 0.0f, 0.0f, 0.0f};
    lock.stick_x = 0.6f;
    lock.stick_y = 0.8f;
    PadLockRequest moving = pad_move_lock(state, lock);
    // Row 1 is not above row 0: the yaw is atan2(-row1.x, row1.y).
    EXPECT_FLOAT_EQ(std::bit_cast<float>(moving.selector), 1.5707964f);
    EXPECT_FLOAT_EQ(moving.move[0], 0.6f);
    EXPECT_FLOAT_EQ(moving.move[1], 0.8f);
    EXPECT_FLOAT_EQ(moving.magnitude, 1.0f);
    EXPECT_EQ(state.reversed, 0);
    EXPECT_EQ(state.turn, 0.0f);
    EXPECT_EQ(state.previous_move_x, moving.move[0]);

    // Holding still while the camera looks away from the picked target.
    lock.has_pick = 1;
    lock.target_row0 = {1.0f, 0.0f, 0.0f, 0.0f};
    lock.target_row1 = {0.0f, 1.0f, 0.0f, 0.0f};
    lock.stick_x = lock.stick_y = 0.0f;
    lock.target_hold = 1;
    // The target's rows give yaw 0 and the camera's a quarter turn, so the third relative yaw is
    // the full quarter turn. The hold is reported in the flag, with no movement.
    const PadLockRequest held = pad_move_lock(state, lock);
    EXPECT_EQ(held.flag, 1);
    EXPECT_FLOAT_EQ(held.relative_yaws[2], 1.5707964f);
    EXPECT_EQ(held.move, (PadVector{}));
    lock.camera_row0[0] = NAN;
    EXPECT_EQ(error_of([&] { pad_move_lock(state, lock); }),
              "Player pad control: nonfinite arithmetic");

    // The selector is an integer code here, with -1 for no action. The exit request gives 31, the
    // same as pulling down. Strafe inputs are looked at before the stick, so -0.7 on x with 0.7 on
    // the positive strafe gives 34, not 33. An x of 0.4 is too small for a side action, while 0.3
    // on y is enough.
    const struct LadderCase {
        float x, y, positive, negative;
        std::uint8_t exit;
        std::int32_t code;
    } ladder[] = {
        {0, 0, 0, 0, 1, 31},        {0, 0, 0, 0.6f, 0, 33},  {0, 0, 0.6f, 0, 0, 34},
        {-0.7f, 0, 0.7f, 0, 0, 34}, {-0.7f, 0, 0, 0, 0, 33}, {0, -0.3f, 0, 0, 0, 31},
        {0, 0.3f, 0, 0, 0, 32},     {0, 0, 0, 0, 0, -1},     {0.4f, -0.0f, 0, 0, 0, -1},
    };
    for (const LadderCase& c : ladder) {
        PadMoveState s;
        s.turn = 1.0f;
        const PadMoveRequest r =
            pad_move_ladder(s, {c.x, c.y, c.positive, c.negative, 0.1f, 0}, c.exit);
        EXPECT_EQ(static_cast<std::int32_t>(r.selector), c.code) << c.x << " " << c.y;
        EXPECT_EQ(r.move[2], c.y);
        // The case with y = -0.0 must come out as +0. An equality check accepts both zeros, so the
        // sign bit is tested separately.
        if (c.y == 0.0f) {
            EXPECT_FALSE(std::signbit(r.move[2]));
        }
        EXPECT_EQ(s.turn, 0.0f);
    }

    const struct HangCase {
        float x, y;
        std::int32_t code;
    } hang[] = {{0.3f, 0.95f, 17}, {0.0f, -0.95f, 19}, {-0.5f, 0.9f, -1}, {-0.0f, 0.0f, -1}};
    // Up and down need a nearly full stick: 0.95 gives a code but 0.9 does not. The sideways move
    // is passed on whether or not there is a code, again with -0 turned into +0.
    for (const HangCase& c : hang) {
        PadMoveState s;
        const PadMoveRequest r = pad_move_hang(s, {c.x, c.y, 0, 0, 0.1f, 0});
        EXPECT_EQ(static_cast<std::int32_t>(r.selector), c.code);
        EXPECT_EQ(r.move[0], c.x);
        if (c.x == 0.0f) {
            EXPECT_FALSE(std::signbit(r.move[0]));
        }
    }

    // Without a movement mode the reversed flag and previous sideways move are cleared, but the
    // carried bytes must survive.
    PadMoveState s;
    s.reversed = 1;
    s.previous_move_x = 3.0f;
    s.carried = {1, 2, 3};
    const PadMoveRequest none = pad_move_none(s);
    EXPECT_EQ(none.move, (PadVector{}));
    EXPECT_EQ(none.speed, 0.0f);
    EXPECT_EQ(s.reversed, 0);
    EXPECT_EQ(s.previous_move_x, 0.0f);
    EXPECT_EQ(s.carried, (std::array<std::uint8_t, 3>{1, 2, 3}));
}

TEST(PadControl, AimViewOffsetRates) {
    PadMoveState state;
    PadAimInput aim;
    aim.camera_row0 = {1.0f, 0.0f, 1.0f, 0.0f};
    aim.camera_row1 = {0.0f, 1.0f, 0.0f, 0.0f};
    aim.aim_scale = 1.0f;
    aim.elapsed = 0.01f;

    // A centred stick returns the offset to zero at 20 per second.
    aim.previous_offset = {1.0f, 0.0f, 0.0f, 0.0f};
    const PadAimRequest centred = pad_move_aim(state, aim);
    EXPECT_FLOAT_EQ(centred.smoothed_offset[0], 0.8f);
    EXPECT_EQ(centred.shown_offset, centred.smoothed_offset);
    EXPECT_EQ(centred.look_magnitude, 0.0f);
    // Row 1 not above row 0: yaw atan2(-0, 1).
    EXPECT_EQ(std::bit_cast<float>(centred.selector), 0.0f);

    // A held stick moves it toward its target at 2 per second.
    aim.previous_offset = {};
    aim.second_y = 1.0f;
    // The target offset is -1.4 * g, and a held stick covers 2 * 0.01 = 0.02 of the way in this
    // frame, starting from zero.
    const float g = 1.0f * 2.0f * 0.88147354f;
    const PadAimRequest held = pad_move_aim(state, aim);
    EXPECT_EQ(held.look_magnitude, 1.0f);
    EXPECT_FLOAT_EQ(held.smoothed_offset[0], -(1.4f * g) * 0.02f);
    // Invert flips the sign of the target. Hold blanks just the shown offset; the smoothed one
    // keeps moving, so the two fields may differ.
    aim.invert = 1;
    aim.hold = 1;
    const PadAimRequest inverted = pad_move_aim(state, aim);
    EXPECT_FLOAT_EQ(inverted.smoothed_offset[0], (1.4f * g) * 0.02f);
    EXPECT_EQ(inverted.shown_offset, (PadVector{}));

    // Half a stick is eased: 0.3 * (1 - 0) + 0.5^4.
    aim.second_y = 0.5f;
    EXPECT_FLOAT_EQ(pad_move_aim(state, aim).look[1], 0.3625f);

    // The limit itself counts as far, and so does NaN. Being near and still also needs the second
    // argument to be zero: 0.5 fails at the same distance.
    EXPECT_EQ(aim_distance_test(4.0f, 0.0f).far, 1);
    EXPECT_EQ(aim_distance_test(NAN, 0.0f).far, 1);
    EXPECT_EQ(aim_distance_test(-3.9f, 0.0f).near_and_still, 1);
    EXPECT_EQ(aim_distance_test(-3.9f, 0.5f).near_and_still, 0);
    EXPECT_FLOAT_EQ(scale_pad_turn({1.0f, 0.0f, -2.0f, 0.0f})[2], -2.0f * kTurnScale);
}

TEST(PadControl, QuickTurnNeedsAShortFlick) {
    // Pulls the stick back for a number of frames and then releases it. The turn may be reported
    // on release, not while the stick is held, and the timer and armed flag must be clear
    // afterwards whether or not it was accepted.
    const auto flick = [](int frames, std::int32_t posture) {
        PadMoveState state;
        PadQuickTurnInput input;
        input.elapsed = 1.0f / 60;
        input.posture = posture;
        input.stick_y = -1.0f;
        for (int i = 0; i < frames; ++i) {
            EXPECT_FALSE(detect_quick_turn(state, input));
            // The first pass runs with the axes still at neutral, which starts the timer; later
            // passes see the stick as already held.
            input.axes = {0.0f, -1.0f, 0.0f, 0.0f};  // the previous frame's stick
        }
        input.stick_y = 0.0f;
        const bool turned = detect_quick_turn(state, input);
        EXPECT_EQ(state.quick_turn_timer, 0.0f);
        EXPECT_EQ(state.quick_turn_armed, 0);
        return turned;
    };
    // The time limit lies between these two: 9 frames at 1/60 second are accepted and 15 are too
    // long.
    EXPECT_TRUE(flick(9, 0));    // 0.15 s
    EXPECT_FALSE(flick(15, 0));  // 0.25 s
    EXPECT_FALSE(flick(9, 3));   // posture 3

    // The flick must start from neutral.
    PadMoveState state;
    PadQuickTurnInput input;
    input.elapsed = 1.0f / 60;
    input.stick_y = -1.0f;
    // The previous stick was already pushed to 0.5, so pulling back from there must not start the
    // timer.
    input.axes = {0.0f, 0.5f, 0.0f, 0.0f};
    EXPECT_FALSE(detect_quick_turn(state, input));
    EXPECT_EQ(state.quick_turn_timer, 0.0f);
    // Leaving free movement resets it.
    input.axes = {};
    // Neutral axes start the timer, giving the selector change below something to reset.
    detect_quick_turn(state, input);
    EXPECT_GT(state.quick_turn_timer, 0.0f);
    input.selector = 5;
    EXPECT_FALSE(detect_quick_turn(state, input));
    EXPECT_EQ(state.quick_turn_timer, 0.0f);
    // Back on selector 4, a NaN stick is reported as an error rather than read as no flick.
    input.selector = 4;
    input.stick_x = NAN;
    EXPECT_EQ(error_of([&] { detect_quick_turn(state, input); }),
              "Player pad control: nonfinite arithmetic");
}

TEST(PadControl, Gates) {
    // The eighteen values are 1 to 18, all nonzero, so a zero after the call marks a blanked
    // entry.
    std::array<float, 18> full{};
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<float>(i + 1);
    const struct Case {
        const char* name;
        PadGateInput gate;
        std::array<std::uint8_t, 3> result;
        std::vector<int> kept;
    } cases[] = {
        {"open", {}, {0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {"state 19 keeping the sticks", {{}, 19, 1, {}, 0, 0, 0}, {1, 0, 0}, {8, 14, 15, 16, 17}},
        {"disabled", {{1, 0, 0}, 0, 0, {}, 0, 0, 0}, {1, 0, 0}, {}},
        {"disabled under the second HUD", {{0, 0, 1}, 0, 0, {0, 1, 0}, 3, 0, 0}, {1, 1, 0}, {8}},
        {"HUD with triangle", {{}, 0, 0, {1, 0, 0}, 0, 0, 0}, {0, 1, 1}, {1, 8, 12}},
        {"HUD confirmed", {{}, 0, 0, {1, 0, 0}, 0, 0, 1}, {0, 1, 0}, {1, 8, 12}},
        {"third HUD", {{}, 0, 0, {0, 0, 1}, 0, 0, 0}, {0, 1, 0}, {1, 8, 12}},
        {"second HUD in mode 7", {{}, 0, 0, {0, 1, 0}, 7, 0, 0}, {0, 1, 0}, {1, 8, 12}},
        {"second HUD keeps the stick x", {{}, 0, 0, {0, 1, 0}, 2, 0, 0}, {0, 1, 0}, {1, 8, 12, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<float, 18> values = full;
        // Filled with 9 so that a result byte the gates failed to write would be noticed.
        std::array<std::uint8_t, 3> result{9, 9, 9};
        apply_pad_gates(result, values, c.gate);
        EXPECT_EQ(result, c.result);
        std::vector<int> kept;
        for (int i = 0; i < 18; ++i)
            if (values[static_cast<std::size_t>(i)] != 0.0f) kept.push_back(i);
        EXPECT_EQ(kept, c.kept);
    }
    std::array<float, 18> values = full;
    std::array<std::uint8_t, 3> result{};
    // State 15 with a nonzero time limit depends on a service that is not hosted, so the gates
    // throw instead of ignoring the limit.
    EXPECT_EQ(error_of([&] {
                  apply_pad_gates(result, values, {{}, 15, 0, {}, 0, 2.0f, 0});
              }),
              "0024bf6c: the time limit G+48 (00369f90, input +4, 0012fa60 kind 2) is not hosted");
}

}  // namespace tovik::pad_control_test
