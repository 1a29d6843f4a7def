#pragma once
// The player's pad as the console game turned it into movement: the stick
// curve the main program applies to raw stick bytes, one movement routine per
// pad selector, the quick-turn flick detector and the gates the play session
// puts in front of the pad.
//
// Every routine computes in single precision one operation at a time in the
// console's order; each operand and result passes `pad_checked`, which
// refuses infinities and NaNs and flushes a denormal to a zero of its sign.
// The routines change the persistent state only at their end, so a failure
// leaves it as it was.

#include <array>
#include <cstdint>

#include "pad_move_records.h"

namespace tovik {

using PadVector = std::array<float, 4>;

// ---- Checked arithmetic ----
float pad_checked(float x);
float pad_add(float a, float b);
float pad_sub(float a, float b);
float pad_mul(float a, float b);
float pad_div(float a, float b);
// Brings an angle into [-pi, pi] by whole turns.
float wrap_pad_angle(float x);
// z*z + (y*y + x*x).
float pad_length_squared(const PadVector& v);
// x, y and z divided by the length; w kept.
PadVector pad_normalize(const PadVector& v);
PadVector approach_pad_vector(const PadVector& target, const PadVector& current, float rate,
                              float threshold, float elapsed);
PadVector approach_pad_vector_split(float rate_along, float rate_against, float threshold,
                                    float current_threshold, float elapsed, const PadVector& target,
                                    const PadVector& current);

// ---- The stick curve of the main program ----
inline constexpr float kPadStickHalfRange = 127.5f;
inline constexpr float kPadStickDeadZone = 56.0f;
// A centred stick value (raw byte - 127.5) through the dead zone, rescaled
// to the full range.
float apply_pad_dead_zone(float centred, float dead_zone);
// Both axes in [-1, 1], y inverted so that pushing away is positive.
std::array<float, 2> normalize_pad_stick(float centred_x, float centred_y, float dead_zone);

// ---- Movement routines, one per pad selector ----
struct PadLockInput {
    PadVector camera_row0{};
    PadVector camera_row1{};
    PadVector target_row0{};
    PadVector target_row1{};
    std::uint8_t has_pick = 0;
    float stick_x = 0.0f;
    float stick_y = 0.0f;
    float strafe_positive = 0.0f;
    float strafe_negative = 0.0f;
    std::uint8_t stand_still = 0;
    std::uint8_t target_hold = 0;
};

struct PadLockRequest : PadMoveRequest {
    float magnitude = 0.0f;
    std::array<float, 3> relative_yaws{};
    float spare = 0.0f;
};

struct PadAimInput {
    PadVector camera_row0{};
    PadVector camera_row1{};
    float aim_scale = 0.0f;
    float stick_x = 0.0f;
    float stick_y = 0.0f;
    float second_x = 0.0f;
    float second_y = 0.0f;
    std::uint8_t invert = 0;
    std::uint8_t hold = 0;
    PadVector previous_offset{};
    float elapsed = 0.0f;
};

struct PadAimRequest : PadMoveRequest {
    PadVector smoothed_offset{};
    PadVector shown_offset{};  // zero while the hold byte is set
    PadVector look{};
    float look_magnitude = 0.0f;
};

// Selectors 0 and 4.
PadMoveRequest pad_move_free(PadMoveState& state, const PadMoveInput& input);
// Selectors 1 to 3 and 9 to 11.
PadMoveRequest pad_move_none(PadMoveState& state);
// Selector 5.
PadLockRequest pad_move_lock(PadMoveState& state, const PadLockInput& input);
// Selector 6: the selector word carries the ladder action code, -1 for none.
PadMoveRequest pad_move_ladder(PadMoveState& state, const PadMoveInput& input,
                               std::uint8_t exit_value);
// Selector 7: the selector word carries the hang action code, -1 for none.
PadMoveRequest pad_move_hang(PadMoveState& state, const PadMoveInput& input);
// Selector 8.
PadAimRequest pad_move_aim(PadMoveState& state, const PadAimInput& input);

PadVector scale_pad_turn(const PadVector& turn);

struct AimDistanceTest {
    std::uint8_t near_and_still = 0;
    std::uint8_t far = 0;
};
AimDistanceTest aim_distance_test(float distance, float motion);

// ---- The quick turn ----
struct PadQuickTurnInput {
    float stick_x = 0.0f;
    float stick_y = 0.0f;
    // The previous frame's stick x and y and two values the actor clears
    // every frame.
    std::array<float, 4> axes{};
    float elapsed = 0.0f;
    std::int32_t selector = 0;
    std::uint8_t busy = 0;
    std::int32_t posture = 0;
};
// True when the stick was flicked back and released: the quick turn starts.
bool detect_quick_turn(PadMoveState& state, const PadQuickTurnInput& input);

// ---- The play session's pad gates ----
struct PadGateInput {
    std::array<std::uint8_t, 3> disable{};  // input zero, two menu flags
    std::uint8_t state = 0;
    std::uint8_t keep_sticks = 0;
    std::array<std::uint8_t, 3> hud{};
    std::uint32_t mode = 0;
    float time_limit = 0.0f;
    std::uint8_t confirm = 0;
};
// result: input disabled, HUD screen, triangle with the start menu.
void apply_pad_gates(std::array<std::uint8_t, 3>& result, std::array<float, 18>& values,
                     const PadGateInput& gate);

}  // namespace tovik
