/*
 * Turns one frame of stick, strafe and camera values into a move vector, a speed and a turn,
 * camera yaw or action code. Axes scaled by normalize_pad_stick match the -1 to 1 range that the
 * routines' thresholds expect. The movement routines share PadMoveState: pad_move_free eases from
 * the turn and sideways move stored there, and the others clear or replace them. detect_quick_turn
 * times a flick in two fields of the same record, while apply_pad_gates stands apart and edits an
 * array of 18 pad values in place.
 */
#include "pad_control.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "zh_math.h"

namespace tovik {

namespace {

[[noreturn]] void pad_control_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr float kPadControlHalfPi = 1.5707964f;
constexpr float kPadControlPi = 3.1415927f;
constexpr float kThreeQuarterPi = 2.3561945f;
constexpr float kPadControlTwoPi = 6.2831855f;
constexpr float kTurnScale = 2.2514746f;
constexpr float kStrafeGain = 5.0f;
constexpr float kDeg20 = 0.34906584f;
constexpr float kDeg50 = 0.87266463f;
constexpr float kDeg140 = 2.443461f;
constexpr float kLeastForward = 0.001f;
constexpr float kBandStart = 0.3333f;
constexpr float kBandSpan = 0.6667f;

PadVector checked(const PadVector& v) {
    return {pad_checked(v[0]), pad_checked(v[1]), pad_checked(v[2]), pad_checked(v[3])};
}

// Ignores w and counts -0.0 as zero. Callers test with it before pad_normalize, which throws on a
// zero length.
bool zero3(const PadVector& v) {
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

PadVector scale(const PadVector& v, float k) {
    return {pad_mul(v[0], k), pad_mul(v[1], k), pad_mul(v[2], k), pad_mul(v[3], k)};
}

PadVector add(const PadVector& a, const PadVector& b) {
    return {pad_add(a[0], b[0]), pad_add(a[1], b[1]), pad_add(a[2], b[2]), pad_add(a[3], b[3])};
}

PadVector pad_control_sub(const PadVector& a, const PadVector& b) {
    return {pad_sub(a[0], b[0]), pad_sub(a[1], b[1]), pad_sub(a[2], b[2]), pad_sub(a[3], b[3])};
}

float dot3(const PadVector& a, const PadVector& b) {
    return pad_add(pad_mul(a[2], b[2]), pad_add(pad_mul(a[1], b[1]), pad_mul(a[0], b[0])));
}

float clamp_unit(float x, float low, float high) {
    return std::min(std::max(x, low), high);
}

float length2(float x, float y) {
    return pad_checked(std::sqrt(pad_length_squared({x, y, 0.0f, 0.0f})));
}

// The magnitude through the second dead band; nothing clamps the result, so
// a small magnitude gives a negative speed.
float band_speed(float magnitude) {
    // Zero is let through on its own, since the formula would give a resting stick about -0.5. A
    // magnitude of 0.3333 gives 0 and 1.0 gives 1.
    if (magnitude == 0.0f) return 0.0f;
    return pad_div(pad_sub(magnitude, kBandStart), kBandSpan);
}

float strafe(float positive, float negative) {
    return clamp_unit(pad_mul(pad_sub(positive, negative), kStrafeGain), -1.0f, 1.0f);
}

// The camera's yaw from its first two rows, by whichever row stands higher.
float camera_yaw(const PadVector& row0, const PadVector& row1) {
    // For a plain turn by t about z the rows begin (cos t, sin t) and (-sin t, cos t), so both
    // formulas give t. Row 0 is read when row 1 has the greater z; a tie reads row 1.
    if (row1[2] > row0[2]) return pad_checked(zh_math::atan2f(row0[1], row0[0]));
    return pad_checked(zh_math::atan2f(pad_checked(-row1[0]), row1[1]));
}

void require_finite(const PadVector& v) {
    for (const float x : v) pad_checked(x);
}

float drop_negative_zero(float x) {
    return x == 0.0f ? 0.0f : x;
}

// Leaves the quick-turn timer and armed byte alone, because detect_quick_turn counts across frames
// in them.
void clear_state(PadMoveState& state) {
    state.reversed = 0;
    state.turn = 0.0f;
    state.previous_move_x = 0.0f;
}

}  // namespace

// ---- Checked arithmetic ----

float pad_checked(float x) {
    if (!std::isfinite(x)) pad_control_fail("Player pad control: nonfinite arithmetic");
    if (std::fpclassify(x) == FP_SUBNORMAL) return std::signbit(x) ? -0.0f : 0.0f;
    return x;
}

float pad_add(float a, float b) {
    return pad_checked(pad_checked(a) + pad_checked(b));
}
float pad_sub(float a, float b) {
    return pad_checked(pad_checked(a) - pad_checked(b));
}
float pad_mul(float a, float b) {
    return pad_checked(pad_checked(a) * pad_checked(b));
}

float pad_div(float a, float b) {
    const float divisor = pad_checked(b);
    if (divisor == 0.0f) pad_control_fail("Player pad control: division by zero");
    return pad_checked(pad_checked(a) / divisor);
}

float wrap_pad_angle(float x) {
    x = pad_checked(x);
    for (;;) {
        if (x > kPadControlPi) {
            x = pad_add(x, -kPadControlTwoPi);
        } else if (x < -kPadControlPi) {
            x = pad_add(x, kPadControlTwoPi);
        } else {
            return x;
        }
    }
}

float pad_length_squared(const PadVector& v) {
    return dot3(v, v);
}

PadVector pad_normalize(const PadVector& v) {
    const float length = pad_checked(std::sqrt(pad_length_squared(v)));
    return {pad_div(v[0], length), pad_div(v[1], length), pad_div(v[2], length), pad_checked(v[3])};
}

PadVector approach_pad_vector(const PadVector& target, const PadVector& current, float rate,
                              float threshold, float elapsed) {
    const PadVector d = pad_control_sub(target, current);
    // The threshold is compared with a squared distance, so 1e-6 snaps within 0.001. A threshold
    // of 0 never snaps.
    if (pad_checked(threshold) > pad_length_squared(d)) return checked(target);
    const float h = std::min(pad_mul(rate, elapsed), 1.0f);
    return add(current, scale(d, h));
}

// Splits the gap to the target into the part that runs against the current vector and the rest,
// and closes each at its own rate. From (3, 0, 0) to (1, 1, 0) the gap is (-2, 1, 0): (-2, 0, 0)
// uses rate_against and (0, 1, 0) uses rate_along.
PadVector approach_pad_vector_split(float rate_along, float rate_against, float threshold,
                                    float current_threshold, float elapsed, const PadVector& target,
                                    const PadVector& current) {
    const PadVector d = pad_control_sub(target, current);
    if (pad_checked(threshold) > pad_length_squared(d)) return checked(target);
    PadVector u{};
    // A current vector too short to give a direction leaves u at zero, so e is 0 and the whole gap
    // closes at rate_along.
    if (!(pad_checked(current_threshold) > pad_length_squared(current))) u = pad_normalize(current);
    const float e = dot3(u, d);
    PadVector opposing{};
    if (e < 0.0f) opposing = scale(u, e);
    const float along = std::min(pad_mul(elapsed, rate_along), 1.0f);
    const float against = std::min(pad_mul(rate_against, elapsed), 1.0f);
    return add(add(current, scale(pad_control_sub(d, opposing), along)), scale(opposing, against));
}

// ---- Stick curve ----

float apply_pad_dead_zone(float centred, float dead_zone) {
    if (!(dead_zone > 0.0f && dead_zone < kPadStickHalfRange))
        pad_control_fail("Player pad dead zone outside (0, 127.5)");
    const float x = pad_checked(centred);
    // Stretches the travel beyond the dead zone to the full range, so output starts at 0 without a
    // jump. With a dead zone of 56, a centred 91.75 gives 35.75 * 127.5 / 71.5 = 63.75, half of
    // full range.
    const float k = pad_div(kPadStickHalfRange, pad_sub(kPadStickHalfRange, dead_zone));
    float d = 0.0f;
    if (x < -dead_zone) {
        d = pad_add(dead_zone, x);
    } else if (x > dead_zone) {
        d = pad_sub(x, dead_zone);
    } else {
        return 0.0f;
    }
    return clamp_unit(pad_mul(d, k), -kPadStickHalfRange, kPadStickHalfRange);
}

std::array<float, 2> normalize_pad_stick(float centred_x, float centred_y, float dead_zone) {
    const float k = pad_div(1.0f, kPadStickHalfRange);
    const float x = pad_mul(apply_pad_dead_zone(centred_x, dead_zone), k);
    // The negation turns a y inside the dead zone into -0.0. That equals zero in comparisons, but
    // atan2 tells the two apart, which matters in pad_move_free.
    const float y = pad_mul(pad_checked(-apply_pad_dead_zone(centred_y, dead_zone)), k);
    return {x, y};
}

// ---- Movement routines ----

PadMoveRequest pad_move_free(PadMoveState& state, const PadMoveInput& input) {
    const float elapsed = pad_checked(input.elapsed);
    if (!(elapsed > 0.0f)) pad_control_fail("Player move elapsed time must be positive");
    const float x = pad_checked(input.stick_x);
    const float y = pad_checked(input.stick_y);
    const float d = strafe(input.strafe_positive, input.strafe_negative);

    float f = 0.0f;
    float folded = 0.0f;
    // f is the angle from forward, 0 to pi. A resting stick must skip atan2, since atan2(0, -0.0)
    // is pi and would set next.reversed.
    if (x != 0.0f || y != 0.0f) {
        f = pad_checked(std::atan2(std::fabs(x), y));
        folded = pad_checked(std::atan2(std::fabs(x), std::fabs(y)));
    }

    PadMoveState next = state;
    PadMoveRequest request;
    float g = 0.0f;
    float l = 0.0f;
    const bool spot = input.pivot != 0 && f >= kDeg50 && f <= kDeg140 && d == 0.0f;
    float h = 0.0f;
    if (spot) {
        g = length2(x, y);
        next.reversed = 0;
        request.flag = 1;
    } else {
        h = length2(x, y);
        // Hysteresis: without pivot, backing starts beyond 135 degrees and ends below 90, so a
        // stick at 120 degrees keeps whichever direction it had. Pivot lowers the start to 90.
        if (next.reversed != 0 && f < kPadControlHalfPi) {
            next.reversed = 0;
        } else if (next.reversed == 0 &&
                   (f > kThreeQuarterPi || (f > kPadControlHalfPi && input.pivot != 0))) {
            next.reversed = 1;
        }
        if (next.reversed != 0) f = pad_sub(kPadControlPi, f);
        // Gives a sideways stick a direction to drive in. At stick (1, 0) with no strafe, l is
        // 0.001, which pad_normalize stretches to (0, 1). The sign follows next.reversed, not y.
        if (h != 0.0f)
            l = next.reversed != 0 ? std::min(y, -kLeastForward) : std::max(y, kLeastForward);
        // The first 20 degrees give no turn and the next 70 ramp up to 1, so 55 degrees gives 0.5.
        // While strafing, the stick's length scales this too.
        const float t = d != 0.0f ? h : 1.0f;
        const float span = pad_div(1.0f, pad_sub(kPadControlHalfPi, kDeg20));
        g = pad_mul(pad_mul(std::max(pad_sub(f, kDeg20), 0.0f), span), t);
    }

    float o = x < 0.0f ? std::max(-1.0f, g) : std::max(-1.0f, pad_sub(-0.0f, g));
    o = std::min(1.0f, o);
    if (!spot) {
        // The turn rides in z to reuse the vector easing. At elapsed 1/60 it closes 13/60 of the
        // gap, while a turn on the spot takes effect at once.
        o = approach_pad_vector_split(13.0f, 13.0f, 1e-6f, 1e-6f, elapsed, {0.0f, 0.0f, o, 0.0f},
                                      {0.0f, 0.0f, state.turn, 0.0f})[2];
    }

    PadVector move{};
    float magnitude = 0.0f;
    if (!spot) {
        magnitude = clamp_unit(std::max(std::fabs(d), h), 0.0f, 1.0f);
        PadVector v{d, l, 0.0f, 0.0f};
        if (!zero3(v)) v = pad_normalize(v);
        move = scale(v, magnitude);
        // With strafe released, move[0] is already 0, and this fades out the sideways move left
        // from the last call. At elapsed 1/60, j is about 0.89 with the stick straight ahead and
        // 0.1 with it fully sideways.
        if (d == 0.0f && l != 0.0f) {
            const float j = clamp_unit(
                pad_add(pad_mul(pad_mul(pad_sub(kPadControlHalfPi, folded), 30.0f), elapsed), 0.1f),
                0.1f, 1.0f);
            if (j != 1.0f) {
                const float previous = state.previous_move_x;
                PadVector w{pad_add(previous, pad_mul(j, pad_sub(move[0], previous))), move[1],
                            move[2], move[3]};
                if (!zero3(w)) w = pad_normalize(w);
                move = scale(w, magnitude);
            }
        }
    }

    request.move = move;
    request.speed = band_speed(magnitude);
    request.turn_rate = pad_mul(kTurnScale, o);
    next.turn = o;
    next.previous_move_x = move[0];
    state = next;
    return request;
}

PadMoveRequest pad_move_none(PadMoveState& state) {
    clear_state(state);
    return PadMoveRequest{};
}

// Here stick x moves sideways together with the strafe inputs instead of turning. The camera yaw
// travels in selector as raw float bits, not as an integer value.
PadLockRequest pad_move_lock(PadMoveState& state, const PadLockInput& input) {
    require_finite(input.camera_row0);
    require_finite(input.camera_row1);
    const float x = pad_checked(input.stick_x);
    const float y = pad_checked(input.stick_y);
    pad_checked(input.strafe_positive);
    pad_checked(input.strafe_negative);

    PadLockRequest request;
    const float yaw = camera_yaw(input.camera_row0, input.camera_row1);
    request.selector = std::bit_cast<std::uint32_t>(yaw);
    if (input.has_pick != 0) {
        require_finite(input.target_row0);
        require_finite(input.target_row1);
        const float target = camera_yaw(input.target_row0, input.target_row1);
        // Wrapping picks the short way round: yaw 3 and target -3 differ by 6, which becomes about
        // -0.28. Without a pick it stays 0.
        request.relative_yaws = {0.0f, 0.0f, wrap_pad_angle(pad_sub(yaw, target))};
    }
    const float a = strafe(input.strafe_positive, input.strafe_negative);
    const float b = length2(x, y);

    if (input.target_hold != 0 && b == 0.0f && a == 0.0f && request.relative_yaws[2] != 0.0f) {
        request.flag = 1;
    } else if (input.stand_still == 0) {
        const float magnitude = clamp_unit(std::max(b, std::fabs(a)), 0.0f, 1.0f);
        PadVector v{pad_add(x, a), y, 0.0f, 0.0f};
        if (!zero3(v)) v = pad_normalize(v);
        request.move = scale(v, magnitude);
        request.magnitude = magnitude;
    }
    request.speed = band_speed(request.magnitude);
    state.reversed = 0;
    state.turn = 0.0f;
    state.previous_move_x = request.move[0];
    return request;
}

PadMoveRequest pad_move_ladder(PadMoveState& state, const PadMoveInput& input,
                               std::uint8_t exit_value) {
    const float b = drop_negative_zero(pad_checked(input.stick_y));
    const float x = pad_checked(input.stick_x);
    const float left =
        std::fabs(std::min(pad_checked(-pad_checked(input.strafe_negative)), std::min(0.0f, x)));
    const float right =
        std::fabs(std::max(0.0f, std::max(pad_checked(input.strafe_positive), std::max(0.0f, x))));
    std::int32_t code = -1;
    // exit_value outranks the stick, then a sideways push of at least 0.5, then vertical movement.
    // Equal left and right give 34.
    if (exit_value != 0) {
        code = 31;
    } else if (left >= 0.5f || right >= 0.5f) {
        code = left <= right ? 34 : 33;
    } else if (b < 0.0f) {
        code = 31;
    } else if (b > 0.0f) {
        code = 32;
    }
    PadMoveRequest request;
    request.move = {0.0f, 0.0f, b, 0.0f};
    request.speed = band_speed(std::fabs(b));
    request.selector = static_cast<std::uint32_t>(code);
    clear_state(state);
    return request;
}

PadMoveRequest pad_move_hang(PadMoveState& state, const PadMoveInput& input) {
    const float x = drop_negative_zero(pad_checked(input.stick_x));
    const float y = drop_negative_zero(pad_checked(input.stick_y));
    std::int32_t code = -1;
    if (y > 0.9f) {
        code = 17;
    } else if (y < -0.9f) {
        code = 19;
    }
    PadMoveRequest request;
    request.move = {x, 0.0f, 0.0f, 0.0f};
    request.speed = band_speed(std::fabs(x));
    request.selector = static_cast<std::uint32_t>(code);
    clear_state(state);
    return request;
}

PadAimRequest pad_move_aim(PadMoveState& state, const PadAimInput& input) {
    require_finite(input.camera_row0);
    require_finite(input.camera_row1);
    require_finite(input.previous_offset);
    const float aim_scale = pad_checked(input.aim_scale);
    const float elapsed = pad_checked(input.elapsed);

    PadAimRequest request;
    request.selector =
        std::bit_cast<std::uint32_t>(camera_yaw(input.camera_row0, input.camera_row1));

    PadVector v{pad_add(input.second_x, input.stick_x), pad_add(input.second_y, input.stick_y),
                0.0f, 0.0f};
    float t = 0.0f;
    if (!zero3(v)) {
        t = pad_checked(std::sqrt(pad_length_squared(v)));
        v = pad_normalize(v);
    }
    // Softens small deflections: t = 0.5 gives a factor of 0.3 + 0.0625 = 0.3625. At t = 1 the
    // factor is 1, so it meets the uncurved unit vector without a step.
    if (t < 1.0f) {
        const float e = pad_sub(pad_mul(2.0f, t), 1.0f);
        const float bell = pad_mul(0.3f, pad_sub(1.0f, pad_mul(e, e)));
        const float t2 = pad_mul(t, t);
        v = scale(v, pad_add(bell, pad_mul(t2, t2)));
    }
    request.look = v;
    request.look_magnitude = t;

    const float g = pad_mul(pad_mul(aim_scale, 2.0f), 0.88147354f);
    const float side = pad_mul(pad_mul(v[1], 1.4f), g);
    const PadVector target{input.invert != 0 ? side : pad_checked(-side), 0.0f,
                           pad_mul(pad_mul(pad_checked(-v[0]), 1.4f), g), 0.0f};
    // The offset returns to centre ten times as fast as it moves out: at elapsed 1/60, a third of
    // the gap against a thirtieth.
    const float rate = zero3(target) && target[3] == 0.0f ? 20.0f : 2.0f;
    request.smoothed_offset =
        approach_pad_vector(target, input.previous_offset, rate, 0.0f, elapsed);
    if (input.hold == 0) request.shown_offset = request.smoothed_offset;
    clear_state(state);
    return request;
}

PadVector scale_pad_turn(const PadVector& turn) {
    return scale(turn, kTurnScale);
}

// Takes raw floats without pad_checked, so a NaN distance counts as far instead of throwing.
AimDistanceTest aim_distance_test(float distance, float motion) {
    AimDistanceTest result;
    result.far = (std::isnan(distance) || std::fabs(distance) >= 4.0f) ? 1 : 0;
    result.near_and_still = (result.far == 0 && motion == 0.0f) ? 1 : 0;
    return result;
}

bool detect_quick_turn(PadMoveState& state, const PadQuickTurnInput& input) {
    const float y = pad_checked(input.stick_y);
    pad_checked(input.stick_x);
    const float elapsed = pad_checked(input.elapsed);
    const float timer = pad_checked(state.quick_turn_timer);
    for (const float axis : input.axes) pad_checked(axis);

    const auto reset = [&state] {
        state.quick_turn_timer = 0.0f;
        state.quick_turn_armed = 0;
        return false;
    };
    if ((input.selector != 0 && input.selector != 4) || input.busy != 0) return reset();
    if (y < 0.0f) {
        // A flick has to start from rest: while the timer is not running, any nonzero axis resets
        // it, so a stick already in use cannot begin one.
        if (!(timer > 0.0f)) {
            for (const float axis : input.axes)
                if (axis != 0.0f) return reset();
        }
        const float next = pad_add(timer, elapsed);
        state.quick_turn_timer = next;
        if (y < -0.75f) state.quick_turn_armed = 1;
        return false;
    }
    // Must be worked out before reset clears the armed byte. With elapsed 0.05, three frames back
    // reach 0.15 and release starts the turn; five reach 0.25 and it does not.
    const bool turn = y < 0.5f && timer > 0.0f && timer <= 0.2f && state.quick_turn_armed != 0 &&
                      input.posture != 3;
    reset();
    return turn;
}

// ---- Pad gates ----

void apply_pad_gates(std::array<std::uint8_t, 3>& result, std::array<float, 18>& values,
                     const PadGateInput& gate) {
    const auto clear = [&values](std::initializer_list<int> which) {
        for (const int i : which) values[static_cast<std::size_t>(i)] = 0.0f;
    };
    result[1] = 0;
    result[2] = 0;
    const bool disabled =
        gate.disable[0] != 0 || gate.disable[1] != 0 || gate.disable[2] != 0 || gate.state == 19;
    if (disabled) {
        result[0] = 1;
        // Leaves out 8 and 14 to 17, which survive or not by keep_sticks and, for 8, hud[1].
        clear({10, 11, 4, 5, 7, 9, 3, 6, 0, 1, 2, 12, 13});
        if (gate.keep_sticks == 0 && gate.hud[1] == 0) clear({8});
        if (gate.keep_sticks == 0) clear({14, 15, 16, 17});
    } else {
        result[0] = 0;
    }
    if (gate.hud[0] == 0 && gate.hud[1] == 0) {
        if (gate.state == 15 && gate.time_limit != 0.0f)
            pad_control_fail(
                "0024bf6c: the time limit G+48 (00369f90, input +4, 0012fa60 kind 2) is not "
                "hosted");
        if (gate.hud[2] == 0) return;
    }
    result[1] = 1;
    clear({10, 11, 4, 5, 0, 3, 2});
    // Has to read values[9] before the next clear. A disabled pad has already zeroed it, so
    // result[2] then stays 0.
    if (values[9] != 0.0f && gate.confirm == 0 && gate.hud[0] != 0) result[2] = 1;
    clear({9, 7, 6});
    // 14 survives only with hud[1] set and a mode other than 7. Entries 1, 8 and 12 are not
    // touched in this half.
    if (!(gate.hud[1] != 0 && gate.mode != 7)) clear({14});
    clear({15, 16, 17, 13});
}

}  // namespace tovik
