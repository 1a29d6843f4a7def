/*
 * Turns a snapshot of an actor's animation state into a list of channel commands, plus motion,
 * side and accumulation values for the caller to read. The producers take the snapshot as const,
 * so results come back only in the returned struct. Locomotion checks its input, copies motion and
 * side into the output, then runs one of three routines: moving or at rest in pass 1, or the
 * second pass. Smoothed motion and accumulation advance at rest and in pass 2, but not while
 * moving in pass 1. Facing and neutral build their own command lists independently.
 */
#include "actor_animation_producers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik {
namespace {

// These are passed as the last argument of push_transition. The mode value goes only with channel
// 10 and the lean value only with channel 14.
constexpr float kShapeEase = 3.0f;
constexpr float kShapeMode = 5.5f;
constexpr float kShapeLean = 6.5f;

// n must be below 32, since a wider shift of a 32-bit word is undefined.
bool bit(std::uint32_t word, unsigned n) {
    return ((word >> n) & 1u) != 0;
}

// One below 0.5 and the other above.
bool opposite_sides(float a, float b) {
    // Exactly 0.5 is on neither side, so a channel leaving the centre, say from 0.5 to 1, does not
    // count as crossing.
    return (a < 0.5f && b > 0.5f) || (a > 0.5f && b < 0.5f);
}

void check_all(const ActorChannelArray& values) {
    for (const float v : values) actor_checked(v);
}

// Runs before any command is built, so bad input throws without a partial result.
void check_locomotion_input(const ActorAnimationSnapshot& s, const ActorAnimationTuning& t,
                            int pass, float approach_step) {
    if (pass != 1 && pass != 2) {
        throw std::invalid_argument("Actor locomotion pass must be 1 or 2");
    }
    // Only pass 1 is restricted. Action 0 or 2 passes by itself, any other action bit needs one of
    // the two action flags in the mask, and either extra flag rejects the call regardless of the
    // action.
    if (pass != 2 && (((s.action & ~2u) != 0 && (s.action_flags & 0x8000020u) == 0) ||
                      (s.extra_flags & 0x48u) != 0)) {
        throw std::runtime_error("Actor animation special mode is outside ordinary producer");
    }
    // stepped_accumulation divides by the duration, so zero must be stopped here.
    if (!std::isfinite(t.duration) || !(t.duration > 0.0f)) {
        throw std::runtime_error("Actor animation tuning is not initialized");
    }
    for (const float timing : t.timings) {
        if (!std::isfinite(timing) || timing < 0.0f) {
            throw std::runtime_error("Actor animation timing is outside nonnegative domain");
        }
    }
    actor_checked(t.duration);
    for (const float timing : t.timings) actor_checked(timing);
    check_all(s.channel_targets);
    for (const float v : s.smoothed_motion) actor_checked(v);
    for (const float v : {s.motion_z, s.motion_w, s.bend_input, s.accumulation, s.blend_level}) {
        actor_checked(v);
    }
    if (s.accumulation < 0.0f || s.accumulation > 1.0f) {
        throw std::runtime_error("Actor animation accumulation outside unit interval");
    }
    // The range value is read only when it is marked present, so an absent one is left unchecked.
    if (s.range_present != 0) actor_checked(s.range_value);
    if (!std::isfinite(s.elapsed) || !(s.elapsed > 0.0f)) {
        throw std::runtime_error("Actor animation elapsed time must be positive");
    }
    actor_checked(s.elapsed);
    for (const float v : {s.motion_x, s.motion_y, s.move_amount}) actor_checked(v);
    check_all(s.channel_values);
    if (!std::isfinite(approach_step) || approach_step < 0.0f) {
        throw std::runtime_error("Actor approach step must be nonnegative");
    }
    actor_checked(approach_step);
}

// Channels 0 and 1 follow how the motion's second and first components run
// ahead of or behind their smoothed copies.
void push_direction_channels(ActorChannelCommands& out, const LocomotionOutput& r,
                             const ActorAnimationTuning& t) {
    // The index is swapped: channel 0 reads motion[1] and channel 1 reads motion[0]. Let a be the
    // motion and b its smoothed copy. A copy that lags or matches a nonzero motion gives the end
    // value, 1 for positive and 0 for negative. A copy that has overshot eases back from that end
    // by the gap: a = 0.4 with b = 0.6 gives 0.8, and a = -0.4 with b = -0.6 gives 0.2.
    for (std::size_t i = 0; i < 2; ++i) {
        const float a = r.motion[1 - i];
        const float b = r.smoothed_motion[1 - i];
        float c = 0.5f;
        if (a == 0.0f && b == 0.0f) {
            c = 0.5f;
        } else if ((a <= 0.0f && b > a) || (a < 0.0f && b == a)) {
            c = 0.0f;
        } else if ((a >= 0.0f && b < a) || (a > 0.0f && b == a)) {
            c = 1.0f;
        } else if (a > 0.0f && b > a) {
            c = actor_sub(1.0f, std::min(actor_sub(b, a), 1.0f));
        } else {
            c = std::min(actor_sub(a, b), 1.0f);
        }
        // Channel 0 is compared with the value of channel 5, and channel 1 with that of channel 6,
        // to choose between the two timings.
        const float duration =
            opposite_sides(out.values()[5 + i], c) ? t.timings[20] : t.timings[19];
        out.push_transition(i, c, duration, kShapeEase);
    }
}

// Moves each smoothed component the fraction k of the way to the motion: from 0.2 towards 1 with k
// = 0.25 gives 0.25 + 0.2 - 0.05 = 0.4. Callers cap k at 1, so a long frame lands on the motion
// instead of passing it.
void smooth(LocomotionOutput& r, float k) {
    for (std::size_t i = 0; i < 4; ++i) {
        const float s = r.smoothed_motion[i];
        r.smoothed_motion[i] = actor_sub(actor_add(actor_mul(r.motion[i], k), s), actor_mul(s, k));
    }
    // Blending alone may approach the motion without meeting it. The snap lets the equality and
    // zero tests in push_direction_channels succeed.
    for (std::size_t i = 0; i < 2; ++i) {
        if (std::fabs(actor_sub(r.smoothed_motion[i], r.motion[i])) < 0.001f) {
            r.smoothed_motion[i] = r.motion[i];
        }
    }
    // For purely sideways motion, a leftover negative second component is dropped at once instead
    // of fading out.
    if (r.motion[0] != 0.0f && r.motion[1] == 0.0f && r.smoothed_motion[1] < 0.0f) {
        r.smoothed_motion[1] = 0.0f;
    }
}

// Pass 1 while moving: the motion may bend towards the lean, then the side,
// crossing and stride channels follow the motion's direction.
void locomotion_moving(const ActorAnimationSnapshot& s, const ActorAnimationTuning& t, bool special,
                       ActorChannelCommands& out, LocomotionOutput& r) {
    const auto& T = t.timings;
    const ActorChannelArray& A = out.values();
    const float c4 = A[4];
    const bool f3 = bit(s.mode_flags, 3);
    const bool f4 = bit(s.mode_flags, 4);
    const bool bit4 = bit(s.motion_flags, 4);

    // Bends forward motion only once channel 4 has reached exactly 1. The bend is strongest
    // straight ahead and fades to nothing at 1.2217305 radians (70 degrees) off the forward axis.
    // Motion (0, 1) with a bend input of 1 turns by about 0.317 radians, to roughly (-0.311,
    // 0.950).
    if (s.turn_enabled != 0 && r.motion[1] > 0.0f && c4 == 1.0f) {
        const float x = r.motion[0];
        const float y = r.motion[1];
        const float z = r.motion[2];
        const float phi = actor_atan2(std::fabs(x), std::fabs(y));
        const float angle = actor_mul(clamp01(actor_mul(actor_sub(1.2217305f, phi), 0.8185111f)),
                                      actor_mul(s.bend_input, 0.31666666f));
        const float sn = actor_sin(angle);
        const float cs = actor_cos(angle);
        const float zero_z = actor_mul(0.0f, z);
        r.motion[0] = actor_add(zero_z, actor_sub(actor_mul(x, cs), actor_mul(sn, y)));
        r.motion[1] = actor_add(zero_z, actor_add(actor_mul(y, cs), actor_mul(x, sn)));
        // For finite input this is zero, so the bent motion keeps only its first two components.
        const float rest = actor_add(zero_z, actor_add(actor_mul(0.0f, y), actor_mul(0.0f, x)));
        r.motion[2] = rest;
        r.motion[3] = rest;
    }

    out.push_transition(10, f3 ? 1.0f : 0.0f, f3 ? T[10] : T[11], kShapeMode);
    out.push_step_toward(11, f4 ? 1.0f : 0.0f, r.approach_step);
    // Read after the bend, so all the direction tests below see the turned motion.
    const float L = r.motion[0];
    const float M = r.motion[1];

    // A crossing of 0.5 below full stride shortens the transition.
    const auto crossing_duration = [&](float current, float target, float full, float crossing) {
        if (!special && c4 == 0.0f) return 0.0f;
        if (!special && opposite_sides(current, target) && !bit4 && c4 < 1.0f) {
            // With full 0.4, crossing 0.1 and channel 4 at 0.5, the duration is 0.1 + 0.3 * 0.5 =
            // 0.25.
            return actor_add(crossing, actor_mul(actor_sub(full, crossing), c4));
        }
        return full;
    };

    // Forward or purely sideways motion aims channel 5 at 1. Backward motion aims it at half the
    // product of channels 3 and 7, which is 0 if either is 0 and 0.5 if both are 1.
    float e = 0.5f;
    if (M < 0.0f) {
        e = actor_mul(actor_mul(A[3], A[7]), 0.5f);
    } else if (M > 0.0f || L != 0.0f) {
        e = 1.0f;
    }
    out.push_transition(5, e, crossing_duration(A[5], e, T[4], T[5]), kShapeEase);

    float side_target = 0.5f;
    if (L < 0.0f) {
        r.side = 0;
        side_target = 0.0f;
    } else if (L > 0.0f) {
        r.side = 1;
        side_target = 1.0f;
    } else if (A[7] > 0.0f) {
        // With no sideways motion the remembered side decides, but only while channel 7 is above
        // zero; otherwise channel 6 returns to the centre. The side itself changes only on nonzero
        // sideways motion.
        side_target = r.side != 0 ? 1.0f : 0.0f;
    }
    out.push_transition(6, side_target, crossing_duration(A[6], side_target, T[2], T[3]),
                        kShapeEase);

    // Works out to |L| / (|L| + |M|): 0 straight ahead or back, 0.5 on a diagonal, 1 fully
    // sideways. For L = 0.3 and M = 0.9 it is 0.25. The angle stays within a quarter turn, so the
    // divisor never drops below about 0.707.
    const float phi = actor_atan2(std::fabs(L), std::fabs(M));
    const float O = clamp01(
        actor_div(actor_div(actor_sin(phi), actor_sin(actor_sub(2.3561945f, phi))), 1.4142135f));
    // These measure how far channels 5 and 6 are from the centre, with 1 at either end. The
    // duration starts at T[8] and moves towards T[7] when O is below channel 3, else T[6], by a
    // mix of the two weighted by O. For O = 0.25, S5 = 1 and S6 = 0.6 the mix is 0.9.
    const float S5 = actor_mul(2.0f, std::fabs(actor_sub(A[5], 0.5f)));
    const float S6 = actor_mul(2.0f, std::fabs(actor_sub(A[6], 0.5f)));
    float X = actor_add(actor_mul(actor_sub(T[O < A[3] ? 7 : 6], T[8]),
                                  actor_add(actor_mul(actor_sub(S6, S5), O), S5)),
                        T[8]);
    if (!special) {
        if (c4 == 0.0f) {
            X = 0.0f;
        } else if (opposite_sides(A[3], O) && !bit4 && c4 < 1.0f) {
            // A crossing below full stride pulls the duration back towards T[8]; at channel 4 =
            // 0.5 half of the difference remains.
            X = actor_add(actor_mul(actor_sub(X, T[8]), c4), T[8]);
        }
    }
    out.push_transition(3, O, X, kShapeEase);

    // With both latches set, channels 7 and 8 get no command at all. Otherwise the first matching
    // case wins, so the order matters: a missing latch clears both channels before accumulation is
    // looked at, and kind 22 is tested before the case that can raise them.
    if (!(s.latch_a != 0 && s.latch_b != 0)) {
        const auto pair = [&](float a7, float a8, float duration) {
            out.push_transition(7, a7, duration, kShapeEase);
            out.push_transition(8, a8, duration, kShapeEase);
        };
        if (s.latch_a == 0 || s.ground_latch == 0) {
            pair(0.0f, 0.0f, T[15]);
        } else if (s.accumulation >= 1.0f && s.special_present != 0 && s.special_kind == 22) {
            pair(0.0f, 0.0f, T[17]);
        } else if (s.accumulation >= 1.0f && !f3 && !f4) {
            if (M < 0.0f) {
                pair(1.0f, 1.0f, T[16]);
            } else {
                pair(0.0f, A[3], T[15]);
            }
        } else {
            pair(0.0f, 0.0f, actor_mul(f3 ? T[18] : T[15], special ? 1.0f : c4));
        }
    }

    // Channel 9 is given channel 6's target except when channel 7 is above zero and the motion is
    // forward; then no command is pushed for it.
    if (A[7] <= 0.0f || M <= 0.0f) {
        out.push_transition(9, out.targets()[6], T[2], kShapeEase);
    }

    // Z is the requested level for channel 2, lowered by each limit in turn. While channel 11 is
    // strictly between 0 and 1 the target stays 0 whatever the request.
    float Z = clamp01(s.move_amount);
    const bool blend = s.latch_a != 0 && s.blend_level >= 0.025f;
    const bool mid = 0.0f < A[11] && A[11] < 1.0f;
    const float duration = (blend || mid || s.move_amount < 0.5f) ? T[1] : T[0];
    float target = 0.0f;
    if (!mid) {
        // The blend replaces the move amount instead of limiting it. As it needs a level of at
        // least 0.025, the result stays below 0.5 and cannot set the trigger.
        if (blend) Z = actor_mul(actor_sub(1.0f, s.blend_level), 0.5f);
        if (s.latch_a != 0 && s.range_present != 0) {
            // The cap falls with the range value: 1 at 0, 0.5 at 2.25, and 0 from 4.5 on.
            Z = std::min(Z, clamp01(actor_add(
                                actor_mul(actor_sub(2.25f, s.range_value), 0.22222222f), 0.5f)));
        }
        if (bit4 || bit(s.motion_flags, 28)) Z = std::min(Z, 0.5f);
        // Channel 4 scales the level until it reaches two thirds: at 0.5 the factor is 0.75, so Z
        // = 0.8 gives 0.6.
        target = actor_mul(std::min(actor_mul(1.5f, c4), 1.0f), Z);
    }
    out.push_transition(2, target, duration, kShapeEase);
    // The comparison is strict, so a level capped at exactly 0.5 by the motion flags does not
    // trigger.
    r.trigger = target > 0.5f && bit(s.mode_flags, 1);
}

// Pass 1 at rest: the channels settle towards their resting targets.
void locomotion_at_rest(const ActorAnimationSnapshot& s, const ActorAnimationTuning& t,
                        bool special, ActorChannelCommands& out, LocomotionOutput& r) {
    const auto& T = t.timings;
    const ActorChannelArray& A = out.values();
    const float c4 = A[4];
    if ((s.mode_flags & 0xe0u) == 0) r.mode_bits |= 1u;
    // In special mode channel 4 is left alone unless motion flag 15 is set. The duration grows
    // with the fourth power of the channel: 0.16 at 0, 0.175 at 0.5 and 0.4 at 1.
    if (!special || bit(s.motion_flags, 15)) {
        const float c4_squared = actor_square(c4);
        const float scale = actor_add(1.0f, actor_mul(1.5f, actor_square(c4_squared)));
        out.push_transition(4, 0.0f, actor_mul(scale, 0.16f), kShapeEase);
    }
    out.push_transition(10, bit(s.mode_flags, 3) ? 1.0f : 0.0f, T[9], kShapeMode);
    out.push_step_toward(11, bit(s.mode_flags, 4) ? 1.0f : 0.0f, r.approach_step);
    if (special) {
        for (const std::size_t n : {3, 5, 6, 7, 8, 9}) out.push_hold(n);
    } else if (c4 == 0.0f) {
        const float stride = actor_mul(T[15], c4);
        out.push_transition(5, 0.5f, T[4], kShapeEase);
        out.push_transition(6, 0.5f, T[2], kShapeEase);
        out.push_transition(7, 0.0f, stride, kShapeEase);
        out.push_transition(8, 0.0f, stride, kShapeEase);
        out.push_transition(9, out.targets()[6], T[2], kShapeEase);
    } else {
        out.push_hold(7);
        out.push_hold(8);
    }
    float lean = 0.5f;
    if (s.lean_enabled != 0 && s.latch_a != 0 && s.ground_latch != 0 && !bit(s.motion_flags, 4)) {
        // A bend input of 1 gives about 0.278, and inputs beyond about 2.25 either way reach the
        // ends 0 and 1.
        lean = clamp01(actor_sub(0.5f, actor_mul(s.bend_input, 0.22207667f)));
    }
    out.push_transition(14, lean, T[14], kShapeLean);
    // Flag 30 wins when both flags are set; with neither, channel 17 heads for the middle.
    const float w = bit(s.motion_flags, 30) ? 0.0f : (bit(s.motion_flags, 31) ? 1.0f : 0.5f);
    out.push_step_toward(17, w, r.approach_step);
    if (c4 != 0.0f) {
        out.push_transition(2, A[2], -1.0f, 0.0f);
    } else {
        out.push_transition(2, 0.0f, T[1], kShapeEase);
    }
    // Must come before smooth, because it compares the motion with the smoothed copy carried over
    // from the snapshot. Smoothing first would shrink the gap it measures.
    push_direction_channels(out, r, t);
    smooth(r, std::min(actor_mul(1.5f, s.elapsed), 1.0f));
    r.accumulation = stepped_accumulation(s.accumulation, r.motion, s.elapsed, t.duration,
                                          s.accumulate_enabled != 0);
}

// This pass drives channel 4 up to 1; the moving routine only reads that channel, and the resting
// one drives it to 0.
void locomotion_second_pass(const ActorAnimationSnapshot& s, const ActorAnimationTuning& t,
                            bool special, ActorChannelCommands& out, LocomotionOutput& r) {
    const auto& T = t.timings;
    const ActorChannelArray& A = out.values();
    push_direction_channels(out, r, t);
    // The blend slows as channel 4 rises. For an elapsed time of 0.02 the factor is 0.6 at channel
    // 4 = 0 but 0.03 at 1, where the rate equals the resting one of 1.5 per unit of time.
    const float weight = actor_sub(1.0f, actor_mul(0.95f, special ? 1.0f : A[4]));
    smooth(r, std::min(actor_mul(actor_mul(30.0f, s.elapsed), weight), 1.0f));
    out.push_transition(14, 0.5f, T[14], kShapeLean);
    out.push_step_toward(17, 0.5f, r.approach_step);
    if (!bit(s.mode_flags, 3) && !bit(s.mode_flags, 4)) {
        // The two mode bits exclude each other: above 0.8 sets 2, 0.5 to 0.8 inclusive sets 4, and
        // lower values set neither.
        if (A[2] > 0.8f) {
            r.mode_bits |= 2u;
        } else if (A[2] >= 0.5f) {
            r.mode_bits |= 4u;
        }
    }
    out.push_transition(4, 1.0f, T[12], kShapeEase);
    r.accumulation = stepped_accumulation(s.accumulation, r.motion, s.elapsed, t.duration,
                                          s.accumulate_enabled != 0);
}

}  // namespace

// Rises while the first three motion components have a squared length above 0.95, about 0.975 in
// length, and accumulation is enabled; otherwise it falls at the same rate. A full run from 0 to 1
// takes the duration: with duration 2 and elapsed 0.1, each call moves it by 0.05. The duration
// must not be zero.
float stepped_accumulation(float accumulation, const Float4& motion, float elapsed, float duration,
                           bool accumulate_enabled) {
    const float q = actor_add(actor_add(actor_square(motion[0]), actor_square(motion[1])),
                              actor_square(motion[2]));
    const float r = actor_mul(actor_div(1.0f, duration), elapsed);
    if (q > 0.95f && accumulate_enabled) {
        return std::min(actor_add(accumulation, r), 1.0f);
    }
    return std::max(actor_sub(accumulation, r), 0.0f);
}

LocomotionOutput produce_locomotion(const ActorAnimationSnapshot& s,
                                    const ActorAnimationTuning& tuning, int pass,
                                    std::optional<bool> special_override, float approach_step) {
    check_locomotion_input(s, tuning, pass, approach_step);
    LocomotionOutput r;
    r.approach_step = approach_step;
    r.motion = {s.motion_x, s.motion_y, s.motion_z, s.motion_w};
    r.smoothed_motion = s.smoothed_motion;
    r.side = s.side;
    // The caller's override, true or false, replaces the test on the snapshot.
    const bool special = special_override.value_or(actor_animation_special(s));
    ActorChannelCommands out(s);
    if (pass == 2) {
        locomotion_second_pass(s, tuning, special, out, r);
    } else {
        out.push_selector(3, 0.0f);
        // Only an exact zero counts as rest; however small, any other amount takes the moving
        // path.
        if (s.move_amount == 0.0f) {
            locomotion_at_rest(s, tuning, special, out, r);
        } else {
            locomotion_moving(s, tuning, special, out, r);
        }
    }
    r.commands = std::move(out.commands());
    return r;
}

FacingOutput produce_facing(const ActorAnimationSnapshot& s) {
    actor_checked(s.elapsed);
    if (!(s.elapsed > 0.0f)) {
        throw std::runtime_error("Actor animation elapsed time must be positive");
    }
    for (const float v : {s.motion_x, s.motion_y, s.move_amount}) actor_checked(v);
    check_all(s.channel_values);

    FacingOutput result;
    // This step is only returned to the caller. The two steps below are used here, at 3 and 0.15
    // times its rate.
    result.approach_step = actor_mul(1.875f, s.elapsed);
    const float aux_step = actor_mul(5.625f, s.elapsed);
    const float facing_step = actor_mul(0.28125f, s.elapsed);
    ActorChannelCommands out(s);
    // Since one test needs kind 6 and the other excludes it, at most one of channels 12 and 13 is
    // aimed at 1.
    out.push_step_toward_snapshot(12, (s.aux_present != 0 && s.aux_kind != 6) ? 1.0f : 0.0f,
                                  aux_step);
    out.push_step_toward_snapshot(13, s.aux_kind == 6 ? 1.0f : 0.0f, aux_step);
    const ActorChannelArray& values = s.channel_values;
    bool hold = true;
    if (!actor_animation_special(s)) {
        // The motion's direction as a fraction of a turn, and its opposite.
        float v = clamp01(
            actor_mul(actor_add(actor_atan2(s.motion_x, s.motion_y), 3.1415927f), 0.15915494f));
        // Motion (0, 1) gives v = 0.5 and (1, 0) gives 0.75, whose opposite is 0.25.
        float w = v > 0.5f ? actor_sub(v, 0.5f) : actor_add(v, 0.5f);
        const float C = values[5];
        const float D = values[6];
        // Both 0 and 1 mean straight back, so small changes there would flip v from end to end.
        // The remembered side picks one end: with side set and channel 5 below 0.5, v = 0.04
        // becomes 1.
        if (v < 0.1f && C < 0.5f && s.side != 0) {
            v = 1.0f;
        } else if (v > 0.9f && C < 0.5f && s.side == 0) {
            v = 0.0f;
        }
        // The opposite direction has the same seam when moving forward. Here channel 6 picks the
        // end: w = 0.03 with channel 6 at 0.2 becomes 1.
        if (w < 0.1f && C > 0.5f && D < 0.5f) {
            w = 1.0f;
        } else if (w > 0.9f && C > 0.5f && D > 0.5f) {
            w = 0.0f;
        }
        // Without this action flag the channels are set outright, with fixed values at rest. With
        // it they step towards the direction while moving, and at rest fall through to the hold
        // below.
        if ((s.action_flags & 4u) == 0) {
            if (s.move_amount == 0.0f) {
                v = 0.5f;
                w = 0.0f;
            }
            out.push_set(15, v);
            out.push_set(16, w);
            hold = false;
        } else if (s.move_amount > 0.0f) {
            out.push_step_toward_snapshot(15, v, facing_step);
            out.push_step_toward_snapshot(16, w, facing_step);
            hold = false;
        }
    }
    // Special mode and flagged rest restate the snapshot's values, so channels 15 and 16 get a
    // command on every path.
    if (hold) {
        out.push_set(15, values[15]);
        out.push_set(16, values[16]);
    }
    result.commands = std::move(out.commands());
    return result;
}

// Sends the channels back to resting values without reading elapsed time or motion. Only the
// commands and the approach step are filled in; the result's other fields keep their defaults and
// must not be taken as updated state.
LocomotionOutput produce_neutral(const ActorAnimationSnapshot& s,
                                 const ActorAnimationTuning& tuning, float approach_step,
                                 NeutralFlags flags) {
    if (!std::isfinite(approach_step) || approach_step < 0.0f) {
        throw std::runtime_error("Actor approach step must be nonnegative");
    }
    actor_checked(approach_step);
    check_all(s.channel_values);
    check_all(s.channel_targets);
    for (const float timing : tuning.timings) {
        if (!std::isfinite(timing) || timing < 0.0f) {
            throw std::runtime_error("Invalid neutral timing");
        }
    }
    const auto& T = tuning.timings;
    const bool special = actor_animation_special(s);
    ActorChannelCommands out(s);
    // As at rest, special mode leaves channel 4 alone unless motion flag 15 is set, but the
    // duration here is a plain timing.
    if (!special || bit(s.motion_flags, 15)) out.push_transition(4, 0.0f, T[13], kShapeEase);
    out.push_transition(10, bit(s.mode_flags, 3) ? 1.0f : 0.0f, T[11], kShapeMode);
    out.push_step_toward_snapshot(11, bit(s.mode_flags, 4) ? 1.0f : 0.0f, approach_step);
    if (special) {
        out.push_hold(3);
    } else {
        out.push_transition(3, 0.0f, T[7], kShapeEase);
    }
    out.push_transition(2, 0.0f, T[1], kShapeEase);
    if (special) {
        for (const std::size_t n : {5, 6, 7, 8, 9}) out.push_hold(n);
    } else {
        out.push_transition(5, 0.5f, T[4], kShapeEase);
        if (!flags.keep_channel_6) out.push_transition(6, 0.5f, T[2], kShapeEase);
        out.push_transition(7, 0.0f, T[15], kShapeEase);
        out.push_transition(8, 0.0f, T[15], kShapeEase);
        // When channel 6 is kept, channel 9 goes to that channel's existing target, so it does not
        // drift to the centre alone.
        out.push_transition(9, flags.keep_channel_6 ? s.channel_targets[6] : 0.5f, T[2],
                            kShapeEase);
    }
    out.push_transition(0, 0.5f, T[19], kShapeEase);
    out.push_transition(1, 0.5f, T[19], kShapeEase);
    if (!flags.keep_channel_14) out.push_transition(14, 0.5f, T[14], kShapeLean);
    if (!flags.keep_channel_17) out.push_step_toward_snapshot(17, 0.5f, approach_step);
    if (!flags.keep_selector) out.push_selector(3, 0.0f);
    LocomotionOutput result;
    result.commands = std::move(out.commands());
    result.approach_step = approach_step;
    return result;
}

}  // namespace tovik
