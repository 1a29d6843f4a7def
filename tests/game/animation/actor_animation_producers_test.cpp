// The actor animation layer's records, command builders and guarded
// arithmetic, and its three channel producers: locomotion (both passes),
// facing and neutral.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "actor_animation_fixture.h"
#include "actor_animation_producers.h"
#include "error_text.h"
#include "zh_math.h"

namespace tovik::actor_producer_tests {
namespace {

using test::error_of;

// Serves as a bad input and, in the arithmetic table, as the marker for a refused call. Test it
// with isnan, since NaN compares unequal even to itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A subnormal: nonzero, but below the smallest normal float, about 1.18e-38. It separates a full
// domain check from one that looks only for NaN and infinity.
constexpr float kTiny = 1e-40f;
const std::string kDomain = "Actor animation value outside finite normal-or-zero domain";

// Turns a command into text so that one string comparison covers all its fields and a failure
// prints readably. Nine significant digits tell any two different floats apart, so equal text
// means equal values, not nearly equal ones. The sign of zero shows too: -0 does not match 0.
std::string describe(const AnimationChannelCommand& c) {
    char text[128];
    std::snprintf(text, sizeof text, "k%d #%llu a=%.9g b=%.9g c=%.9g%s", c.kind,
                  static_cast<unsigned long long>(c.index), c.a, c.b, c.c, c.flag ? " flag" : "");
    return text;
}

std::vector<std::string> describe(const std::vector<AnimationChannelCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands) out.push_back(describe(c));
    return out;
}

// Builds an expected command. Kind 0 sets the channel to a; 1 steps it towards a by at most b; 2
// moves it to a over duration b with shape c, where b = -1 and c = 0 mean hold; 3 is a selector.
// The flag stays false, and describe prints a set flag, so a command that carries one fails the
// comparison.
AnimationChannelCommand cmd(std::int32_t kind, std::uint64_t index, float a, float b = 0.0f,
                            float c = 0.0f) {
    return {kind, index, a, b, c, false};
}

// The commands addressed to one channel (selectors excluded).
std::vector<std::string> on_channel(const std::vector<AnimationChannelCommand>& commands,
                                    std::uint64_t index) {
    // A selector's index is not a channel number: the resting pass emits selector 3, which could
    // otherwise pass for a command to channel 3. An empty result means the channel was left alone.
    std::vector<std::string> out;
    for (const auto& c : commands) {
        if (c.kind != 3 && c.index == index) out.push_back(describe(c));
    }
    return out;
}

ActorAnimationTuning tuning() {
    return test::indexed_actor_tuning();
}

// Expected durations go through the fixture so that they carry the same float rounding as the
// tuning given to the producer. T(4) is 0.01f * 5, about 0.05.
float T(std::size_t i) {
    return tuning().timings[i];
}

// An ordinary actor standing still, not special.
ActorAnimationSnapshot resting() {
    // Several tests lean on these numbers. Channel 4 at 0 means no stride is in progress. The
    // approach step equals what produce_facing derives from an elapsed time of 0.1, that is 1.875
    // * 0.1 = 0.1875.
    ActorAnimationSnapshot s;
    s.elapsed = 0.1f;
    s.channel_values.fill(0.5f);
    s.channel_values[4] = 0.0f;
    s.channel_targets = s.channel_values;
    s.accumulation = 0.5f;
    s.approach_step = 0.1875f;
    s.mode_flags = 0;
    return s;
}

// Changes channel values only; the targets of channels 4 and 11 keep their resting 0 and 0.5.
// Channel 4 at 1 is a full stride. Channel 11 has to leave its resting 0.5, which would take
// channel 2's target down to 0.
ActorAnimationSnapshot moving(float x, float y) {
    ActorAnimationSnapshot s = resting();
    s.motion_x = x;
    s.motion_y = y;
    s.move_amount = 1.0f;
    s.channel_values[4] = 1.0f;
    s.channel_values[11] = 0.0f;
    return s;
}

// Without a value for special, the snapshot's flags and latches decide whether the actor is
// special; passing true makes it so with none of them set.
LocomotionOutput pass1(const ActorAnimationSnapshot& s,
                       std::optional<bool> special = std::nullopt) {
    return produce_locomotion(s, tuning(), 1, special, s.approach_step);
}

// For a moving actor the first pass emits channels 2, 3 and 5 to 11, and the second emits 0, 1, 4,
// 14 and 17 and smooths the motion. At rest the first pass addresses 0, 1, 4, 14 and 17 as well.
LocomotionOutput pass2(const ActorAnimationSnapshot& s,
                       std::optional<bool> special = std::nullopt) {
    return produce_locomotion(s, tuning(), 2, special, s.approach_step);
}

// --- Records, builders and guarded arithmetic -------------------------------

TEST(ActorAnimationRecords, StepTowardMovesBothLocalCopies) {
    ActorAnimationSnapshot s = resting();
    // The target starts away from the value 0.5, so the test can tell that a step overwrites the
    // local target too. The command keeps the requested goal and step, while both local copies get
    // the result, 0.5 + 0.25 = 0.75.
    s.channel_targets[5] = 0.9f;
    ActorChannelCommands out(s);
    out.push_step_toward(5, 1.0f, 0.25f);
    EXPECT_EQ(describe(out.commands()), std::vector<std::string>{describe(cmd(1, 5, 1.0f, 0.25f))});
    EXPECT_EQ(out.values()[5], 0.75f);
    EXPECT_EQ(out.targets()[5], 0.75f);
    // A step larger than the distance stops at the target; downwards too.
    out.push_step_toward(5, 0.7f, 0.25f);
    EXPECT_EQ(out.values()[5], 0.7f);
    out.push_step_toward(6, 0.0f, 0.125f);
    EXPECT_EQ(out.values()[6], 0.375f);
    // The snapshot form computes from the snapshot and changes no copy.
    out.push_step_toward_snapshot(5, 0.0f, 0.25f);
    EXPECT_EQ(out.values()[5], 0.7f);
    EXPECT_EQ(out.targets()[5], 0.7f);
    EXPECT_EQ(describe(out.commands().back()), describe(cmd(1, 5, 0.0f, 0.25f)));
}

TEST(ActorAnimationRecords, TransitionAndHoldKeepLocalTargets) {
    ActorAnimationSnapshot s = resting();
    // Value 0.25, snapshot target 0.5 and new target 0.8 all differ, so the later hold reveals its
    // source: it takes the current value, not the previous target.
    s.channel_values[3] = 0.25f;
    ActorChannelCommands out(s);
    out.push_transition(3, 0.8f, 0.3f, 3.0f);
    EXPECT_EQ(out.targets()[3], 0.8f);
    EXPECT_EQ(out.values()[3], 0.25f);
    out.push_hold(3);
    EXPECT_EQ(out.targets()[3], 0.25f);
    EXPECT_EQ(describe(out.commands()),
              (std::vector<std::string>{describe(cmd(2, 3, 0.8f, 0.3f, 3.0f)),
                                        describe(cmd(2, 3, 0.25f, -1.0f, 0.0f))}));
    const struct {
        float target, duration, shape;
    } refused[] = {
        {0.5f, kTiny, 3.0f}, {kNaN, 0.1f, 3.0f}, {0.5f, 0.1f, INFINITY}, {-kTiny, 0.1f, 3.0f}};
    for (const auto& r : refused) {
        EXPECT_EQ(error_of([&] { out.push_transition(4, r.target, r.duration, r.shape); }),
                  kDomain);
    }
    // These are the two commands from before the loop: a refused push appends nothing.
    EXPECT_EQ(out.commands().size(), 2u);
    EXPECT_EQ(error_of([&] { out.push_step_toward(4, 1.0f, kTiny); }), kDomain);
}

TEST(ActorAnimationRecords, PatchMasks) {
    ActorAnimationPatch patch;
    // Each set bit also lies inside its clear mask, which fixes the order: clear, then set. 0xff
    // without 0xe7 is 0x18, and adding 0x20 gives 0x38; setting first would lose 0x20 again.
    // Likewise 0x2ff without 0x300 is 0xff, and adding 0x100 gives 0x1ff.
    patch.clear_a = 0xe7;
    patch.set_a = 0x20;
    patch.clear_b = 0x300;
    patch.set_b = 0x100;
    EXPECT_EQ(patched_mode_word(0xff, patch), 0x38u);
    EXPECT_EQ(patched_motion_flags(0x2ff, patch), 0x1ffu);
    const ActorAnimationPatch none;
    EXPECT_EQ(patched_mode_word(0xabcd, none), 0xabcdu);
    EXPECT_EQ(patched_motion_flags(0xabcd, none), 0xabcdu);
}

TEST(ActorAnimationRecords, GuardedArithmetic) {
    // Operands and results are guarded separately. 1e-20 * 1e-20 has normal operands but a
    // subnormal product, and 1.5e-38 - 1.2e-38 leaves 3e-39. kTiny * 0 gives a plain 0, so only an
    // operand check can refuse it. Sine, cosine and atan2 must equal zh_math's results exactly.
    const float max = std::numeric_limits<float>::max();
    const struct {
        const char* name;
        std::function<float()> op;
        float expected;  // NaN: refused
    } cases[] = {
        {"add", [] { return actor_add(0.25f, 0.5f); }, 0.75f},
        {"sub to zero", [] { return actor_sub(0.3f, 0.3f); }, 0.0f},
        {"mul", [] { return actor_mul(-2.0f, 0.5f); }, -1.0f},
        {"div", [] { return actor_div(1.0f, 4.0f); }, 0.25f},
        {"square", [] { return actor_square(-3.0f); }, 9.0f},
        {"sin", [] { return actor_sin(0.5f); }, zh_math::sinf(0.5f)},
        {"cos", [] { return actor_cos(0.5f); }, zh_math::cosf(0.5f)},
        {"atan2", [] { return actor_atan2(1.0f, -1.0f); }, zh_math::atan2f(1.0f, -1.0f)},
        {"clamp above", [] { return clamp01(1.5f); }, 1.0f},
        {"clamp below", [] { return clamp01(-0.5f); }, 0.0f},
        {"clamp inside", [] { return clamp01(0.25f); }, 0.25f},
        {"subnormal product", [] { return actor_mul(1e-20f, 1e-20f); }, kNaN},
        {"subnormal difference", [] { return actor_sub(1.5e-38f, 1.2e-38f); }, kNaN},
        {"overflow", [&] { return actor_add(max, max); }, kNaN},
        {"division by zero", [] { return actor_div(1.0f, 0.0f); }, kNaN},
        {"subnormal operand", [] { return actor_mul(kTiny, 0.0f); }, kNaN},
        {"NaN operand", [] { return actor_add(kNaN, 0.0f); }, kNaN},
        {"infinite sine", [] { return actor_sin(INFINITY); }, kNaN},
        {"clamp of NaN", [] { return clamp01(kNaN); }, kNaN},
        {"clamp of subnormal", [] { return clamp01(kTiny); }, kNaN},
    };
    for (const auto& c : cases) {
        if (std::isnan(c.expected)) {
            EXPECT_EQ(error_of(c.op), kDomain) << c.name;
        } else {
            EXPECT_EQ(c.op(), c.expected) << c.name;
        }
    }
}

// --- Locomotion -------------------------------------------------------------

TEST(ActorLocomotion, AtRestEmitsTheRestingSequence) {
    // The order is checked too: the selector comes first, channels 0 and 1 last. Channels 7 and 8
    // take duration 0 because no stride is in progress. Channel 3 gets no command of its own, only
    // the selector that shares its number.
    const ActorAnimationSnapshot s = resting();
    const LocomotionOutput r = pass1(s);
    const std::vector<AnimationChannelCommand> expected = {
        cmd(3, 3, 0.0f),
        cmd(2, 4, 0.0f, 0.16f, 3.0f),
        cmd(2, 10, 0.0f, T(9), 5.5f),
        cmd(1, 11, 0.0f, 0.1875f),
        cmd(2, 5, 0.5f, T(4), 3.0f),
        cmd(2, 6, 0.5f, T(2), 3.0f),
        cmd(2, 7, 0.0f, 0.0f, 3.0f),
        cmd(2, 8, 0.0f, 0.0f, 3.0f),
        cmd(2, 9, 0.5f, T(2), 3.0f),
        cmd(2, 14, 0.5f, T(14), 6.5f),
        cmd(1, 17, 0.5f, 0.1875f),
        cmd(2, 2, 0.0f, T(1), 3.0f),
        cmd(2, 0, 0.5f, T(19), 3.0f),
        cmd(2, 1, 0.5f, T(19), 3.0f),
    };
    EXPECT_EQ(describe(r.commands), describe(expected));
    EXPECT_EQ(r.mode_bits, 1u);
    EXPECT_EQ(r.approach_step, 0.1875f);
    EXPECT_FALSE(r.trigger);
    EXPECT_EQ(r.smoothed_motion, (Float4{}));
    EXPECT_EQ(r.accumulation, 0.5f - 0.05f);
}

TEST(ActorLocomotion, AtRestVariants) {
    struct Case {
        const char* name;
        std::function<void(ActorAnimationSnapshot&)> change;
        // A channel listed here without an expected command must stay silent, as 4 does in the
        // first case and 5 in the stride case. Expected commands follow emission order, not this
        // list, which is why channel 2 comes last in the stride case though it is listed first.
        std::vector<std::uint64_t> channels;  // the channels whose commands are checked
        std::vector<AnimationChannelCommand> expected;
        std::uint32_t mode_bits;
    };
    const Case cases[] = {
        {"special holds 3 and 5 to 9; channel 4 left alone",
         [](ActorAnimationSnapshot& s) {
             s.action_flags = 0x10;
             s.channel_values[3] = 0.3f;
             s.mode_flags = 0x20;
         },
         {3, 4, 5, 6, 7, 8, 9},
         {cmd(2, 3, 0.3f, -1.0f, 0.0f), cmd(2, 5, 0.5f, -1.0f, 0.0f), cmd(2, 6, 0.5f, -1.0f, 0.0f),
          cmd(2, 7, 0.5f, -1.0f, 0.0f), cmd(2, 8, 0.5f, -1.0f, 0.0f), cmd(2, 9, 0.5f, -1.0f, 0.0f)},
         0},
        {"special by motion bit 15 still eases channel 4",
         [](ActorAnimationSnapshot& s) { s.motion_flags = 0x8000; },
         {4},
         {cmd(2, 4, 0.0f, 0.16f, 3.0f)},
         1},
        {"a stride in progress holds 7 and 8 and channel 2; 4 takes longer",
         [](ActorAnimationSnapshot& s) {
             // Halfway through a stride, channel 4 takes longer to reach 0: (1 + 1.5 * 0.0625) *
             // 0.16 = 0.175, against 0.16 when it is already there. Channel 2 sits at 0.7 so that
             // its hold differs from the usual transition to 0.
             s.channel_values[4] = 0.5f;
             s.channel_values[2] = 0.7f;
         },
         {2, 4, 5, 7, 8},
         {cmd(2, 4, 0.0f, (1.0f + 1.5f * 0.0625f) * 0.16f, 3.0f), cmd(2, 7, 0.5f, -1.0f, 0.0f),
          cmd(2, 8, 0.5f, -1.0f, 0.0f), cmd(2, 2, 0.7f, -1.0f, 0.0f)},
         1},
        {"mode bits 3 and 4 and the lean",
         [](ActorAnimationSnapshot& s) {
             s.mode_flags = 0x18;
             // With these three switches set, a bend input of 1 moves channel 14's target below
             // the centre, to 0.5 - 0.22207667 = 0.27792333.
             s.lean_enabled = s.latch_a = s.ground_latch = 1;
             s.bend_input = 1.0f;
             s.channel_values[11] = 0.0f;
         },
         {10, 11, 14},
         {cmd(2, 10, 1.0f, T(9), 5.5f), cmd(1, 11, 1.0f, 0.1875f),
          cmd(2, 14, 0.5f - 0.22207667f, T(14), 6.5f)},
         1},
        {"the lean clamps and motion bit 4 turns it off",
         [](ActorAnimationSnapshot& s) {
             s.lean_enabled = s.latch_a = s.ground_latch = 1;
             s.bend_input = -4.0f;
         },
         {14},
         {cmd(2, 14, 1.0f, T(14), 6.5f)},
         1},
        {"motion bit 4 keeps the lean centred",
         [](ActorAnimationSnapshot& s) {
             s.lean_enabled = s.latch_a = s.ground_latch = 1;
             s.bend_input = 1.0f;
             // The lean inputs match the 0.2779 case, but bit 4 overrides them.
             s.motion_flags = 0x10;
         },
         {14},
         {cmd(2, 14, 0.5f, T(14), 6.5f)},
         1},
        {"motion bit 30 sends channel 17 to 0",
         [](ActorAnimationSnapshot& s) { s.motion_flags = 0xc0000000u; },
         {17},
         {cmd(1, 17, 0.0f, 0.1875f)},
         1},
        {"motion bit 31 sends channel 17 to 1",
         [](ActorAnimationSnapshot& s) { s.motion_flags = 0x80000000u; },
         {17},
         {cmd(1, 17, 1.0f, 0.1875f)},
         1},
    };
    // In the last two rows bit 31 takes channel 17 from its centred 0.5 to 1, and bit 30 wins over
    // it: 0xc0000000 sets both and gives 0.
    for (const Case& c : cases) {
        ActorAnimationSnapshot s = resting();
        c.change(s);
        const LocomotionOutput r = pass1(s);
        std::vector<std::string> got;
        for (const auto& command : r.commands) {
            for (const std::uint64_t channel : c.channels) {
                if (command.kind != 3 && command.index == channel) got.push_back(describe(command));
            }
        }
        EXPECT_EQ(got, describe(c.expected)) << c.name;
        EXPECT_EQ(r.mode_bits, c.mode_bits) << c.name;
    }
}

TEST(ActorLocomotion, DirectionChannelTargets) {
    // a = the motion component, b = its smoothed copy; channel 0 reads the
    // second components, channel 1 the first.
    const struct {
        // If the smoothed copy lags behind or matches the motion, the target sits at the end given
        // by the motion's sign: 1 for 0.5, 0 for -0.5. If the copy overshoots, the target moves
        // back: 0.75 against 0.5 gives 0.75, and 2 against 0.5 clamps at 0. With no motion the
        // target opposes the copy, so 0.5 gives 0.
        float a, b, target;
    } cases[] = {
        {0.0f, 0.0f, 0.5f},     {0.0f, 0.5f, 0.0f},   {-0.5f, -0.5f, 0.0f}, {0.0f, -0.5f, 1.0f},
        {0.5f, 0.0f, 1.0f},     {0.5f, 0.5f, 1.0f},   {0.5f, 0.75f, 0.75f}, {0.5f, 2.0f, 0.0f},
        {-0.5f, -0.75f, 0.25f}, {-0.5f, -3.0f, 1.0f},
    };
    for (const auto& c : cases) {
        ActorAnimationSnapshot s = resting();
        s.motion_y = c.a;
        s.smoothed_motion[1] = c.b;
        s.motion_x = c.a;
        s.smoothed_motion[0] = c.b;
        s.channel_values[5] = 0.7f;  // channel 0 crosses 0.5 when its target is below
        const LocomotionOutput r = pass2(s);
        // Only channel 0 has two timings, 0.21 below the centre and 0.2 otherwise; channel 1 uses
        // T(19) in each row.
        const float crossing0 = c.target < 0.5f ? T(20) : T(19);
        EXPECT_EQ(on_channel(r.commands, 0),
                  std::vector<std::string>{describe(cmd(2, 0, c.target, crossing0, 3.0f))})
            << c.a << " " << c.b;
        EXPECT_EQ(on_channel(r.commands, 1),
                  std::vector<std::string>{describe(cmd(2, 1, c.target, T(19), 3.0f))})
            << c.a << " " << c.b;
    }
}

TEST(ActorLocomotion, MovingBendsTheMotionTowardsTheLean) {
    const struct {
        const char* name;
        float x, y, c4;
        bool turn, bends;
    } cases[] = {
        {"bends", 0.6f, 0.8f, 1.0f, true, true},
        {"bends to the left", -0.6f, 0.8f, 1.0f, true, true},
        {"turning disabled", 0.6f, 0.8f, 1.0f, false, false},
        {"moving backwards", 0.6f, -0.8f, 1.0f, true, false},
        {"stride not full", 0.6f, 0.8f, 0.9f, true, false},
    };
    // A bend needs turn_enabled set, a positive y and channel 4 at 1; the three unbent rows each
    // drop one of these.
    for (const auto& c : cases) {
        ActorAnimationSnapshot s = moving(c.x, c.y);
        s.channel_values[4] = c.c4;
        s.turn_enabled = c.turn ? 1 : 0;
        s.bend_input = 1.0f;
        s.motion_z = 0.25f;
        s.motion_w = 0.5f;
        const LocomotionOutput r = pass1(s);
        if (!c.bends) {
            EXPECT_EQ(r.motion, (Float4{c.x, c.y, 0.25f, 0.5f})) << c.name;
            continue;
        }
        // Double-precision peer of the bend.
        const double phi = std::atan2(std::fabs(c.x), std::fabs(c.y));
        // 0.8185111 is 1 / 1.2217305, so the factor falls from 1 straight ahead to 0 at 1.2217305
        // radians off. For (0.6, 0.8), phi is 0.6435, the factor 0.4733 and the angle 0.1499,
        // which turns the motion to about (0.474, 0.881). The angle uses absolute components but
        // the rotation keeps x's sign, so (-0.6, 0.8) turns the same way, to about (-0.713,
        // 0.701).
        const double angle = std::clamp((1.2217305 - phi) * 0.8185111, 0.0, 1.0) * 0.31666666;
        EXPECT_NEAR(r.motion[0], c.x * std::cos(angle) - std::sin(angle) * c.y, 1e-6) << c.name;
        EXPECT_NEAR(r.motion[1], c.y * std::cos(angle) + c.x * std::sin(angle), 1e-6) << c.name;
        EXPECT_EQ(r.motion[2], 0.0f) << c.name;
        EXPECT_EQ(r.motion[3], 0.0f) << c.name;
        EXPECT_EQ(r.accumulation, 0.0f) << c.name;
    }
}

TEST(ActorLocomotion, MovingStrideAndSideChannels) {
    // Channel 3's target O from the motion's direction and its duration X;
    // channels 5 and 6 with their crossing durations.
    const float full3 = T(6), short3 = T(7), base3 = T(8);
    struct Case {
        const char* name;
        float x, y, c4, a3, a5, a6;
        bool special;
        std::uint32_t motion_flags;
        // Target and duration for channels 3, 5 and 6 in turn. Channel 3's target tells how far
        // sideways the motion points: 0 along y in either direction, 0.5 on the diagonal, 1 along
        // x.
        float o, x3, e5, d5, t6, d6;
        std::uint8_t side;
    };
    // In the half-way row, T(8) + (T(6) - T(8)) * 0.5 = 0.08, and the crossing pulls this half the
    // way back to T(8), giving 0.085. Channels 5 and 6 get midpoints as well: 0.055 between T(4)
    // and T(5), 0.035 between T(2) and T(3). With motion bit 4 set, the three durations are 0.08,
    // T(4) and T(2).
    const Case cases[] = {
        {"sideways, full stride", 1.0f, 0.0f, 1.0f, 0.2f, 0.5f, 1.0f, false, 0, 1.0f, full3, 1.0f,
         T(4), 1.0f, T(2), 1},
        {"sideways, not special and at a standstill", -1.0f, 0.0f, 0.0f, 0.2f, 0.5f, 1.0f, false, 0,
         1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0},
        {"sideways, special and at a standstill", -1.0f, 0.0f, 0.0f, 0.2f, 0.5f, 1.0f, true, 0,
         1.0f, full3, 1.0f, T(4), 0.0f, T(2), 0},
        // S5 = S6 = 0.5: X = (T[6] - T[8]) * 0.5 + T[8], shortened for the
        // crossing of 0.5 below full stride unless motion bit 4 is set.
        {"sideways, crossing half way", 1.0f, 0.0f, 0.5f, 0.2f, 0.25f, 0.25f, false, 0, 1.0f,
         (((full3 - base3) * 0.5f + base3) - base3) * 0.5f + base3, 1.0f,
         T(5) + (T(4) - T(5)) * 0.5f, 1.0f, T(3) + (T(2) - T(3)) * 0.5f, 1},
        {"sideways, crossing with motion bit 4", 1.0f, 0.0f, 0.5f, 0.2f, 0.25f, 0.25f, false, 0x10,
         1.0f, (full3 - base3) * 0.5f + base3, 1.0f, T(4), 1.0f, T(2), 1},
        {"forwards", 0.0f, 1.0f, 1.0f, 0.2f, 1.0f, 0.5f, false, 0, 0.0f, short3, 1.0f, T(4), 0.0f,
         T(2), 0},
        {"backwards", 0.0f, -1.0f, 1.0f, 0.5f, 0.5f, 0.5f, true, 0, 0.0f, base3, 0.5f * 0.5f * 0.5f,
         T(4), 0.0f, T(2), 0},
        {"diagonal", 1.0f, 1.0f, 1.0f, 0.2f, 0.5f, 1.0f, false, 0, 0.5f,
         (full3 - base3) * 0.5f + base3, 1.0f, T(4), 1.0f, T(2), 1},
    };
    // At a standstill the durations are 0 unless the actor is special, which gets the full-stride
    // ones.
    for (const Case& c : cases) {
        ActorAnimationSnapshot s = moving(c.x, c.y);
        s.channel_values[4] = c.c4;
        s.channel_values[3] = c.a3;
        s.channel_values[5] = c.a5;
        s.channel_values[6] = c.a6;
        s.channel_values[7] = 0.5f;
        s.motion_flags = c.motion_flags;
        const LocomotionOutput r = pass1(s, c.special);
        ASSERT_EQ(on_channel(r.commands, 3).size(), 1u) << c.name;
        const AnimationChannelCommand* c3 = nullptr;
        for (const auto& command : r.commands) {
            if (command.kind == 2 && command.index == 3) c3 = &command;
        }
        // Channel 3 is compared within a tolerance because its target and duration come out of
        // arithmetic on the motion's direction; channels 5 and 6 must match digit for digit.
        EXPECT_NEAR(c3->a, c.o, 2e-7f) << c.name;
        EXPECT_NEAR(c3->b, c.x3, 1e-7f) << c.name;
        EXPECT_EQ(on_channel(r.commands, 5),
                  std::vector<std::string>{describe(cmd(2, 5, c.e5, c.d5, 3.0f))})
            << c.name;
        EXPECT_EQ(on_channel(r.commands, 6),
                  std::vector<std::string>{describe(cmd(2, 6, c.t6, c.d6, 3.0f))})
            << c.name;
        EXPECT_EQ(r.side, c.side) << c.name;
    }
}

TEST(ActorLocomotion, SideKeptWhenNotTurning) {
    // No sideways motion: the last side when channel 7 is up, else centred.
    for (const std::uint8_t side : {0, 1}) {
        // With x at 0 the motion names no side, so channel 6 falls back on the snapshot's side,
        // but only while channel 7 is above 0: at 0.25 the target is 0 or 1, at 0 it is 0.5.
        ActorAnimationSnapshot s = moving(0.0f, 1.0f);
        s.side = side;
        s.channel_values[7] = 0.25f;
        LocomotionOutput r = pass1(s);
        EXPECT_EQ(on_channel(r.commands, 6)[0], describe(cmd(2, 6, side, T(2), 3.0f)));
        EXPECT_EQ(r.side, side);
        s.channel_values[7] = 0.0f;
        r = pass1(s);
        EXPECT_EQ(on_channel(r.commands, 6)[0], describe(cmd(2, 6, 0.5f, T(2), 3.0f)));
        // Channel 9 follows channel 6's new target when channel 7 is down.
        EXPECT_EQ(on_channel(r.commands, 9),
                  std::vector<std::string>{describe(cmd(2, 9, 0.5f, T(2), 3.0f))});
    }
}

TEST(ActorLocomotion, StrideChannels7And8) {
    struct Case {
        const char* name;
        std::uint8_t latch_a, latch_b, ground;
        float accumulation;
        std::uint8_t special_kind, special_present;
        std::uint32_t mode_flags;
        float y, c4;
        std::vector<AnimationChannelCommand> expected;
    };
    // Differs from 0 and 1 so that it can be recognised as channel 8's target: with full
    // accumulation, moving forwards outside the special kind, channel 8 goes to channel 3's value.
    const float a3 = 0.3f;
    // The rows also fix which rule wins. A missing latch or missing ground gives T(15) even though
    // full accumulation and kind 22 would otherwise select T(17). Kind 22 counts only with
    // special_present set. Both latches together emit nothing for these channels. The stride
    // scales the duration: at 0.5, T(15) becomes 0.08, and with mode bit 3 T(18) becomes 0.095.
    const Case cases[] = {
        {"no latch",
         0,
         0,
         1,
         1.0f,
         22,
         1,
         0,
         1.0f,
         1.0f,
         {cmd(2, 7, 0, T(15), 3), cmd(2, 8, 0, T(15), 3)}},
        {"not on the ground",
         1,
         0,
         0,
         1.0f,
         22,
         1,
         0,
         1.0f,
         1.0f,
         {cmd(2, 7, 0, T(15), 3), cmd(2, 8, 0, T(15), 3)}},
        {"both latches", 1, 1, 1, 1.0f, 0, 0, 0, 1.0f, 1.0f, {}},
        {"full accumulation in the special kind",
         1,
         0,
         1,
         1.0f,
         22,
         1,
         0,
         1.0f,
         1.0f,
         {cmd(2, 7, 0, T(17), 3), cmd(2, 8, 0, T(17), 3)}},
        {"full accumulation backwards",
         1,
         0,
         1,
         1.0f,
         21,
         1,
         0,
         -1.0f,
         1.0f,
         {cmd(2, 7, 1, T(16), 3), cmd(2, 8, 1, T(16), 3)}},
        {"full accumulation forwards",
         1,
         0,
         1,
         1.0f,
         22,
         0,
         0,
         1.0f,
         1.0f,
         {cmd(2, 7, 0, T(15), 3), cmd(2, 8, a3, T(15), 3)}},
        {"partial accumulation scales by the stride",
         1,
         0,
         1,
         0.5f,
         0,
         0,
         0,
         1.0f,
         0.5f,
         {cmd(2, 7, 0, T(15) * 0.5f, 3), cmd(2, 8, 0, T(15) * 0.5f, 3)}},
        {"mode bit 3 takes timing 18",
         1,
         0,
         1,
         1.0f,
         0,
         0,
         0x8,
         1.0f,
         0.5f,
         {cmd(2, 7, 0, T(18) * 0.5f, 3), cmd(2, 8, 0, T(18) * 0.5f, 3)}},
    };
    for (const Case& c : cases) {
        ActorAnimationSnapshot s = moving(0.0f, c.y);
        s.latch_a = c.latch_a;
        s.latch_b = c.latch_b;
        s.state_bits = 1;  // both latches alone do not make the actor special
        s.ground_latch = c.ground;
        s.accumulation = c.accumulation;
        s.special_kind = c.special_kind;
        s.special_present = c.special_present;
        s.mode_flags = c.mode_flags;
        s.channel_values[4] = c.c4;
        s.channel_values[3] = a3;
        const LocomotionOutput r = pass1(s);
        std::vector<std::string> got = on_channel(r.commands, 7);
        const std::vector<std::string> eight = on_channel(r.commands, 8);
        got.insert(got.end(), eight.begin(), eight.end());
        EXPECT_EQ(got, describe(c.expected)) << c.name;
    }
    // Special: the stride factor is 1.
    ActorAnimationSnapshot s = moving(0.0f, 1.0f);
    // Latch, ground, accumulation and stride match the partial row, which expects 0.08; passing
    // special as true leaves T(15) at its full 0.16.
    s.latch_a = s.ground_latch = 1;
    s.channel_values[4] = 0.5f;
    const LocomotionOutput r = pass1(s, true);
    EXPECT_EQ(on_channel(r.commands, 7)[0], describe(cmd(2, 7, 0, T(15), 3)));
}

TEST(ActorLocomotion, MovingChannel2AndTrigger) {
    struct Case {
        const char* name;
        std::function<void(ActorAnimationSnapshot&)> change;
        float target, duration;
        bool trigger;
    };
    // In these rows targets of 0.5 and above use T(0) and lower ones T(1). The trigger needs mode
    // bit 1 and a higher target: 0.75 sets it, 0.5 does not, and without the mode bit even 1 does
    // not.
    const Case cases[] = {
        {"full speed", [](ActorAnimationSnapshot&) {}, 1.0f, T(0), true},
        {"slow", [](ActorAnimationSnapshot& s) { s.move_amount = 0.4f; }, 0.4f, T(1), false},
        {"weight clamped", [](ActorAnimationSnapshot& s) { s.move_amount = 3.0f; }, 1.0f, T(0),
         true},
        {"half stride", [](ActorAnimationSnapshot& s) { s.channel_values[4] = 0.5f; }, 0.75f, T(0),
         true},
        {"channel 11 in between", [](ActorAnimationSnapshot& s) { s.channel_values[11] = 0.5f; },
         0.0f, T(1), false},
        {"channel 11 arriving", [](ActorAnimationSnapshot& s) { s.channel_values[11] = 0.1f; },
         1.0f, T(0), true},
        {"blend",
         [](ActorAnimationSnapshot& s) {
             s.latch_a = 1;
             s.blend_level = 0.5f;
         },
         0.25f, T(1), false},
        {"blend below its threshold",
         [](ActorAnimationSnapshot& s) {
             s.latch_a = 1;
             s.blend_level = 0.02f;
         },
         1.0f, T(0), true},
        {"range",
         [](ActorAnimationSnapshot& s) {
             s.latch_a = 1;
             s.range_present = 1;
             s.range_value = 2.25f;
         },
         0.5f, T(0), false},
        {"range far away",
         [](ActorAnimationSnapshot& s) {
             s.latch_a = 1;
             s.range_present = 1;
             s.range_value = 0.0f;
         },
         1.0f, T(0), true},
        {"motion bit 28", [](ActorAnimationSnapshot& s) { s.motion_flags = 0x10000000; }, 0.5f,
         T(0), false},
        {"no mode bit 1", [](ActorAnimationSnapshot& s) { s.mode_flags = 0; }, 1.0f, T(0), false},
    };
    for (const Case& c : cases) {
        ActorAnimationSnapshot s = moving(0.0f, 1.0f);
        // Set before the row's change runs, so that the last row can clear it again.
        s.mode_flags = 0x2;
        c.change(s);
        const LocomotionOutput r = pass1(s);
        EXPECT_EQ(on_channel(r.commands, 2),
                  std::vector<std::string>{describe(cmd(2, 2, c.target, c.duration, 3.0f))})
            << c.name;
        EXPECT_EQ(r.trigger, c.trigger) << c.name;
        EXPECT_EQ(r.mode_bits, 0u) << c.name;
        EXPECT_EQ(r.accumulation, 0.0f) << c.name;
    }
}

TEST(ActorLocomotion, MovingPassOrder) {
    ActorAnimationSnapshot s = moving(0.0f, 1.0f);
    s.channel_values[7] = 0.0f;
    const LocomotionOutput r = pass1(s);
    std::vector<std::uint64_t> order;
    // Adding 100 tells selector 3 apart from the later command to channel 3. Channel 9 has to come
    // after channel 6, whose new target it follows when channel 7 is at 0, as here.
    for (const auto& c : r.commands) order.push_back(c.kind == 3 ? 100 + c.index : c.index);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{103, 10, 11, 5, 6, 3, 7, 8, 9, 2}));
}

TEST(ActorLocomotion, SecondPassSmoothsAndSetsModeBits) {
    ActorAnimationSnapshot s = resting();
    s.elapsed = 0.01f;
    s.motion_x = 1.0f;
    // Each component tests a different case: 0 rises to 0.3, -0.5 jumps straight to 0 where plain
    // smoothing would give -0.35, 0.5 falls to 0.35 and 1 falls to 0.7.
    s.smoothed_motion = {0.0f, -0.5f, 0.5f, 1.0f};
    s.channel_values[2] = 0.9f;
    const LocomotionOutput r = pass2(s);
    std::vector<std::uint64_t> order;
    for (const auto& c : r.commands) order.push_back(c.index);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 14, 17, 4}));
    EXPECT_EQ(describe(r.commands[2]), describe(cmd(2, 14, 0.5f, T(14), 6.5f)));
    EXPECT_EQ(describe(r.commands[3]), describe(cmd(1, 17, 0.5f, 0.1875f)));
    EXPECT_EQ(describe(r.commands[4]), describe(cmd(2, 4, 1.0f, T(12), 3.0f)));
    // k = 30 * 0.01 with the stride at 0: each component moves 30% of the way;
    // the second is pulled to 0 from below while the first is non-zero.
    const float k = 30.0f * 0.01f;
    // Equality is exact, so the order of operations matters: an algebraically equal form such as
    // old + (new - old) * k could round differently and fail.
    EXPECT_EQ(r.smoothed_motion[0], (1.0f * k + 0.0f) - 0.0f * k);
    EXPECT_EQ(r.smoothed_motion[1], 0.0f);
    EXPECT_EQ(r.smoothed_motion[2], (0.0f * k + 0.5f) - 0.5f * k);
    EXPECT_EQ(r.smoothed_motion[3], (0.0f * k + 1.0f) - 1.0f * k);
    EXPECT_EQ(r.mode_bits, 2u);

    // Within 0.001 the smoothed copy snaps to the motion; a full stride slows
    // the smoothing to 5%.
    s.smoothed_motion = {0.9995f, 0.0f, 0.0f, 0.0f};
    s.channel_values[4] = 1.0f;
    EXPECT_EQ(pass2(s).smoothed_motion[0], 1.0f);
    s.smoothed_motion = {0.5f, 0.0f, 0.0f, 0.0f};
    // 0.3 * 0.05 = 0.015, so the copy moves from 0.5 to 0.5075. Passing special as true changes
    // nothing: the smoothing still follows the stride, unlike the first pass's durations.
    const float slow = 30.0f * 0.01f * (1.0f - 0.95f);
    EXPECT_NEAR(pass2(s).smoothed_motion[0], 0.5f + 0.5f * slow, 1e-6f);
    EXPECT_NEAR(pass2(s, true).smoothed_motion[0], 0.5f + 0.5f * slow, 1e-6f);
    // A long step smooths at most all the way.
    s.elapsed = 1.0f;
    s.channel_values[4] = 0.0f;
    // Uncapped, the factor would be 30 * 1 = 30 and carry the copy from 0.5 to 15.5.
    EXPECT_EQ(pass2(s).smoothed_motion[0], 1.0f);

    const struct {
        float a2;
        std::uint32_t mode_flags, bits;
    } modes[] = {{0.9f, 0, 2},  {0.8f, 0, 4},   {0.5f, 0, 4},
                 {0.49f, 0, 0}, {0.9f, 0x8, 0}, {0.9f, 0x10, 0}};
    // The bits follow channel 2: 0.5 and 0.8 give 4, 0.9 gives 2 and 0.49 gives none. Mode bit 3
    // or 4 suppresses them even at 0.9.
    for (const auto& m : modes) {
        ActorAnimationSnapshot t = resting();
        t.channel_values[2] = m.a2;
        t.mode_flags = m.mode_flags;
        EXPECT_EQ(pass2(t).mode_bits, m.bits) << m.a2 << " " << m.mode_flags;
    }
}

TEST(ActorLocomotion, Accumulation) {
    const float q95 = std::bit_cast<float>(0x3f562f5au);  // 0.25 + q95^2 is exactly 0.95f
    // Checks the premise of the boundary row: only if the float sum is exactly 0.95f does that row
    // show that the threshold itself counts as not reached.
    ASSERT_EQ(0.5f * 0.5f + q95 * q95, 0.95f);
    const struct {
        const char* name;
        float x, y, start;
        bool enabled;
        float expected;
    } cases[] = {
        {"stays full", 1.0f, 0.0f, 1.0f, true, 1.0f},
        {"rises", 0.0f, -1.0f, 0.5f, true, 0.5f + 0.05f},
        {"exactly 0.95 falls", 0.5f, q95, 1.0f, true, 1.0f - 0.05f},
        {"disabled falls", 1.0f, 0.0f, 0.5f, false, 0.5f - 0.05f},
        {"falls to 0 at most", 0.0f, 0.0f, 0.01f, true, 0.0f},
    };
    // Accumulation rises while it is enabled and x * x + y * y exceeds 0.95, and falls otherwise,
    // by 0.05 for an elapsed time of 0.1. It stays between 0 and 1: 0.01 falls to 0, not to -0.04.
    for (const auto& c : cases) {
        ActorAnimationSnapshot s = resting();
        s.motion_x = c.x;
        s.motion_y = c.y;
        s.accumulation = c.start;
        s.accumulate_enabled = c.enabled ? 1 : 0;
        EXPECT_EQ(pass2(s).accumulation, c.expected) << c.name;
        // The snapshot keeps its resting stride and move amount, so the first pass takes its
        // resting path in spite of the motion and agrees with the second. In the moving cases
        // above it returns 0.
        EXPECT_EQ(pass1(s).accumulation, c.expected) << c.name << " at rest";
    }
}

TEST(ActorLocomotion, Refusals) {
    struct Case {
        const char* name;
        std::function<void(ActorAnimationSnapshot&, ActorAnimationTuning&, float&)> change;
        // An empty string means the pass accepts the input. The two differ only for the special
        // modes: the first pass refuses action 5 and extra flag 0x40, the second accepts both.
        std::string pass1, pass2;
    };
    const std::string special = "Actor animation special mode is outside ordinary producer";
    // The expected text also fixes which check answers. A subnormal timing gets the domain
    // message, a negative or infinite one the timing message. Elapsed time 0 has its own message,
    // a subnormal one does not. An accumulation of -0 passes as 0.
    const Case cases[] = {
        {"action 5", [](auto& s, auto&, auto&) { s.action = 5; }, special, ""},
        {"action 5 allowed by its flags",
         [](auto& s, auto&, auto&) {
             s.action = 5;
             s.action_flags = 0x20;
         },
         "", ""},
        {"action 2 is ordinary", [](auto& s, auto&, auto&) { s.action = 2; }, "", ""},
        {"paired", [](auto& s, auto&, auto&) { s.extra_flags = 0x40; }, special, ""},
        {"no tuning", [](auto&, auto& t, auto&) { t = ActorAnimationTuning{}; },
         "Actor animation tuning is not initialized", "Actor animation tuning is not initialized"},
        {"negative timing", [](auto&, auto& t, auto&) { t.timings[20] = -1.0f; },
         "Actor animation timing is outside nonnegative domain",
         "Actor animation timing is outside nonnegative domain"},
        {"infinite timing", [](auto&, auto& t, auto&) { t.timings[0] = INFINITY; },
         "Actor animation timing is outside nonnegative domain",
         "Actor animation timing is outside nonnegative domain"},
        {"subnormal timing", [](auto&, auto& t, auto&) { t.timings[0] = kTiny; }, kDomain, kDomain},
        {"accumulation above 1", [](auto& s, auto&, auto&) { s.accumulation = 1.5f; },
         "Actor animation accumulation outside unit interval",
         "Actor animation accumulation outside unit interval"},
        {"accumulation -0", [](auto& s, auto&, auto&) { s.accumulation = -0.0f; }, "", ""},
        {"NaN target", [](auto& s, auto&, auto&) { s.channel_targets[17] = kNaN; }, kDomain,
         kDomain},
        {"NaN range",
         [](auto& s, auto&, auto&) {
             // The range is checked only when its present flag is set; the next row leaves the
             // same NaN unflagged and expects no error.
             s.range_present = 1;
             s.range_value = kNaN;
         },
         kDomain, kDomain},
        {"NaN range not present", [](auto& s, auto&, auto&) { s.range_value = kNaN; }, "", ""},
        {"no elapsed time", [](auto& s, auto&, auto&) { s.elapsed = 0.0f; },
         "Actor animation elapsed time must be positive",
         "Actor animation elapsed time must be positive"},
        {"subnormal elapsed time", [](auto& s, auto&, auto&) { s.elapsed = kTiny; }, kDomain,
         kDomain},
        {"NaN channel value", [](auto& s, auto&, auto&) { s.channel_values[0] = kNaN; }, kDomain,
         kDomain},
        {"negative approach step", [](auto&, auto&, float& step) { step = -0.5f; },
         "Actor approach step must be nonnegative", "Actor approach step must be nonnegative"},
    };
    for (const Case& c : cases) {
        ActorAnimationSnapshot s = resting();
        ActorAnimationTuning t = tuning();
        float step = 0.1f;
        c.change(s, t, step);
        EXPECT_EQ(error_of([&] { produce_locomotion(s, t, 1, std::nullopt, step); }), c.pass1)
            << c.name;
        EXPECT_EQ(error_of([&] { produce_locomotion(s, t, 2, std::nullopt, step); }), c.pass2)
            << c.name;
    }
}

// --- Facing -----------------------------------------------------------------

TEST(ActorFacing, StepsFromElapsedTime) {
    ActorAnimationSnapshot s = moving(1.0f, 0.0f);
    // With this flag on a moving actor, channels 15 and 16 get kind 1 steps; without it, as in the
    // next test, they are set directly with kind 0.
    s.action_flags = 0x4;
    s.aux_present = 1;
    s.aux_kind = 3;
    // Elapsed time 0.1 scales each rate: 1.875 gives the approach step 0.1875, 5.625 gives 0.5625
    // for channels 12 and 13, and 0.28125 gives 0.028125 for 15 and 16.
    const FacingOutput f = produce_facing(s);
    EXPECT_FLOAT_EQ(f.approach_step, 0.1875f);
    ASSERT_EQ(f.commands.size(), 4u);
    EXPECT_EQ(describe(f.commands[0]), describe(cmd(1, 12, 1.0f, 5.625f * 0.1f)));
    EXPECT_EQ(describe(f.commands[1]), describe(cmd(1, 13, 0.0f, 5.625f * 0.1f)));
    EXPECT_FLOAT_EQ(f.commands[0].b, 0.5625f);
    EXPECT_EQ(f.commands[2].kind, 1);
    EXPECT_EQ(f.commands[2].index, 15u);
    EXPECT_FLOAT_EQ(f.commands[2].b, 0.028125f);
    EXPECT_FLOAT_EQ(f.commands[3].b, 0.028125f);
    s.aux_kind = 6;
    const FacingOutput six = produce_facing(s);
    EXPECT_EQ(six.commands[0].a, 0.0f);
    EXPECT_EQ(six.commands[1].a, 1.0f);
}

TEST(ActorFacing, DirectionAndItsOpposite) {
    const struct {
        const char* name;
        float x, y, c5, c6;
        std::uint8_t side;
        // Expected values of channels 15 and 16. A full turn maps onto 0 to 1 with ahead at 0.5,
        // right at 0.75 and left at 0.25; w lies half a turn from v. Behind is both 0 and 1, so
        // side decides which end v takes.
        float v, w;
    } cases[] = {
        {"right", 1.0f, 0.0f, 0.5f, 0.5f, 0, 0.75f, 0.25f},
        {"left", -1.0f, 0.0f, 0.5f, 0.5f, 0, 0.25f, 0.75f},
        {"ahead", 0.0f, 1.0f, 0.5f, 0.5f, 0, 0.5f, 1.0f},
        {"behind, last turned left", 0.0f, -1.0f, 0.25f, 0.5f, 0, 0.0f, 0.5f},
        {"behind, last turned right", 0.0f, -1.0f, 0.25f, 0.5f, 1, 1.0f, 0.5f},
        {"just left of behind, turned right", -1e-3f, -1.0f, 0.25f, 0.5f, 1, 1.0f, 0.5f},
        {"opposite wraps up", 1e-3f, 1.0f, 0.75f, 0.25f, 0, 0.5f, 1.0f},
        {"opposite wraps down", -1e-3f, 1.0f, 0.75f, 0.75f, 0, 0.5f, 0.0f},
    };
    // A motion of (0.001, 1) is about 0.00016 of a turn off straight ahead, so its opposite lies
    // just above 0, yet with channel 6 at 0.25 it is expected at the other end, 1. The mirrored
    // row, with channel 6 at 0.75, goes from just under 1 to 0. The tolerance of 1e-3 absorbs the
    // small offset.
    for (const auto& c : cases) {
        ActorAnimationSnapshot s = moving(c.x, c.y);
        s.side = c.side;
        s.channel_values[5] = c.c5;
        s.channel_values[6] = c.c6;
        const FacingOutput f = produce_facing(s);
        ASSERT_EQ(f.commands.size(), 4u) << c.name;
        EXPECT_EQ(f.commands[2].kind, 0) << c.name;
        EXPECT_EQ(f.commands[2].index, 15u) << c.name;
        EXPECT_NEAR(f.commands[2].a, c.v, 1e-3f) << c.name;
        EXPECT_EQ(f.commands[3].index, 16u) << c.name;
        EXPECT_NEAR(f.commands[3].a, c.w, 1e-3f) << c.name;
    }
}

TEST(ActorFacing, RestAndSpecialCases) {
    ActorAnimationSnapshot s = resting();
    s.motion_x = 1.0f;
    // 0.3 and 0.7 match neither the standing values 0.5 and 0 nor the 0.75 and 0.25 this motion
    // gives a moving actor, so setting and keeping cannot be confused.
    s.channel_values[15] = 0.3f;
    s.channel_values[16] = 0.7f;
    // Standing: channels 15 and 16 set to 0.5 and 0 whatever the motion.
    FacingOutput f = produce_facing(s);
    EXPECT_EQ(describe(f.commands[2]), describe(cmd(0, 15, 0.5f)));
    EXPECT_EQ(describe(f.commands[3]), describe(cmd(0, 16, 0.0f)));
    // Flag 2 set while standing, or special: both keep their values.
    for (const auto& change : std::vector<std::function<void(ActorAnimationSnapshot&)>>{
             [](ActorAnimationSnapshot& t) { t.action_flags = 0x4; },
             [](ActorAnimationSnapshot& t) { t.action_flags = 0x400; },
             [](ActorAnimationSnapshot& t) { t.latch_a = t.latch_b = 1; }}) {
        // A copy per change keeps one flag out of the next. Kept values are still emitted as kind
        // 0 commands, so channels 15 and 16 stay at positions 2 and 3.
        ActorAnimationSnapshot t = s;
        change(t);
        f = produce_facing(t);
        EXPECT_EQ(describe(f.commands[2]), describe(cmd(0, 15, 0.3f)));
        EXPECT_EQ(describe(f.commands[3]), describe(cmd(0, 16, 0.7f)));
    }
    // Refusals.
    s.elapsed = 0.0f;
    EXPECT_EQ(error_of([&] { produce_facing(s); }),
              "Actor animation elapsed time must be positive");
    s.elapsed = kNaN;
    EXPECT_EQ(error_of([&] { produce_facing(s); }), kDomain);
    // Restored first, because a NaN left here would give the same domain message and hide whether
    // move_amount is checked.
    s.elapsed = 0.1f;
    s.move_amount = kNaN;
    EXPECT_EQ(error_of([&] { produce_facing(s); }), kDomain);
}

// --- Neutral ----------------------------------------------------------------

TEST(ActorNeutral, RestingTargets) {
    ActorAnimationSnapshot s = resting();
    // Unlike the resting locomotion pass, the selector comes last, channels 4 and 10 use T(13) and
    // T(11), channels 7 and 8 take T(15) although no stride is in progress, channel 3 moves to 0,
    // and accumulation drops to 0 at once. Mode bits 3 and 4 send channels 10 and 11 to 1 in both.
    s.mode_flags = 0x18;
    s.channel_values[11] = 0.0f;
    const LocomotionOutput n = produce_neutral(s, tuning(), 0.25f, {});
    const std::vector<AnimationChannelCommand> expected = {
        cmd(2, 4, 0.0f, T(13), 3.0f),  cmd(2, 10, 1.0f, T(11), 5.5f), cmd(1, 11, 1.0f, 0.25f),
        cmd(2, 3, 0.0f, T(7), 3.0f),   cmd(2, 2, 0.0f, T(1), 3.0f),   cmd(2, 5, 0.5f, T(4), 3.0f),
        cmd(2, 6, 0.5f, T(2), 3.0f),   cmd(2, 7, 0.0f, T(15), 3.0f),  cmd(2, 8, 0.0f, T(15), 3.0f),
        cmd(2, 9, 0.5f, T(2), 3.0f),   cmd(2, 0, 0.5f, T(19), 3.0f),  cmd(2, 1, 0.5f, T(19), 3.0f),
        cmd(2, 14, 0.5f, T(14), 6.5f), cmd(1, 17, 0.5f, 0.25f),       cmd(3, 3, 0.0f),
    };
    EXPECT_EQ(describe(n.commands), describe(expected));
    EXPECT_EQ(n.approach_step, 0.25f);
    EXPECT_EQ(n.accumulation, 0.0f);
    EXPECT_EQ(n.mode_bits, 0u);
    EXPECT_EQ(n.motion, (Float4{}));
}

TEST(ActorNeutral, FlagsAndSpecial) {
    ActorAnimationSnapshot s = resting();
    // Makes channel 6's old target recognisable. With the flags on, channel 6 gets no new command,
    // so channel 9 follows this 0.9; without them it follows the new 0.5.
    s.channel_targets[6] = 0.9f;
    const LocomotionOutput kept = produce_neutral(s, tuning(), 0.25f, {true, true, true, true});
    for (const auto& c : kept.commands) {
        EXPECT_NE(c.kind, 3) << describe(c);
        EXPECT_TRUE(c.index != 6 && c.index != 14 && c.index != 17) << describe(c);
    }
    EXPECT_EQ(on_channel(kept.commands, 9),
              std::vector<std::string>{describe(cmd(2, 9, 0.9f, T(2), 3.0f))});

    // Special: channel 4 untouched, 3 and 5 to 9 hold their values.
    s.action_flags = 0x800;
    s.channel_values[8] = 0.125f;
    const LocomotionOutput special = produce_neutral(s, tuning(), 0.25f, {});
    EXPECT_TRUE(on_channel(special.commands, 4).empty());
    EXPECT_EQ(on_channel(special.commands, 3),
              std::vector<std::string>{describe(cmd(2, 3, 0.5f, -1.0f, 0.0f))});
    EXPECT_EQ(on_channel(special.commands, 8),
              std::vector<std::string>{describe(cmd(2, 8, 0.125f, -1.0f, 0.0f))});
    // Action flag 0x800 is still set, so the actor remains special; adding bit 15 brings back
    // channel 4's transition to 0, as it does in locomotion.
    s.motion_flags = 0x8000;
    EXPECT_EQ(on_channel(produce_neutral(s, tuning(), 0.25f, {}).commands, 4),
              std::vector<std::string>{describe(cmd(2, 4, 0.0f, T(13), 3.0f))});
}

TEST(ActorNeutral, Refusals) {
    const ActorAnimationSnapshot s = resting();
    ActorAnimationTuning t = tuning();
    t.timings[13] = -0.5f;
    EXPECT_EQ(error_of([&] { produce_neutral(s, t, 0.25f, {}); }), "Invalid neutral timing");
    t.timings[13] = kNaN;
    EXPECT_EQ(error_of([&] { produce_neutral(s, t, 0.25f, {}); }), "Invalid neutral timing");
    // Takes a fresh tuning because t still holds the NaN timing, whose refusal could hide the step
    // check.
    EXPECT_EQ(error_of([&] { produce_neutral(s, tuning(), -0.25f, {}); }),
              "Actor approach step must be nonnegative");
    ActorAnimationSnapshot bad = s;
    bad.channel_targets[2] = INFINITY;
    EXPECT_EQ(error_of([&] { produce_neutral(bad, tuning(), 0.25f, {}); }), kDomain);
    // The tuning's duration is not the neutral producer's concern.
    EXPECT_EQ(error_of([&] { produce_neutral(s, ActorAnimationTuning{}, 0.25f, {}); }), "");
}

}  // namespace
}  // namespace tovik::actor_producer_tests
