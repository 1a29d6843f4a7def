/*
 * Steps an animation channel whose value already equals its target and compares the outcome bit
 * for bit. A table pairs a starting channel with either the channel expected after the step or the
 * text of an error. The cases start from one resting channel and alter a few of its fields, and a
 * helper turns a channel into integers so that two states can be compared as arrays.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "animation_channel.h"
#include "error_text.h"

namespace tovik::animation_channel_test {
namespace {

using test::error_of;

// Works on bit patterns because float comparison treats -0 and +0 as equal and would hide the sign
// changes tested below. A field left out of this list goes unchecked, so a new channel field must
// be added here and the array sizes raised.
std::array<std::uint32_t, 13> channel_bits(const AnimationChannel& c) {
    const std::array<float, 12> values = {
        c.previous_value, c.value,     c.velocity,    c.target,   c.damping,          c.start_value,
        c.start_tangent,  c.end_value, c.end_tangent, c.duration, c.inverse_duration, c.remaining};
    std::array<std::uint32_t, 13> out{};
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = std::bit_cast<std::uint32_t>(values[i]);
    out[12] = c.wrap;
    return out;
}

// A channel whose value stands on its target: one step (0.05 s), bit for
// bit, beside what the step is to leave (or the error it is to raise).
TEST(AnimationChannel, AStepOnTheTargetLeavesOnlyWhatTheStepChanges) {
    // Three times the smallest subnormal, bit pattern 3: above zero but below the range of normal
    // floats.
    const float tiny = std::numeric_limits<float>::denorm_min() * 3.0f;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        AnimationChannel before;
        AnimationChannel after;  // unused when `error` is set
        std::optional<std::string> error;
        float dt = 0.05f;
    };
    AnimationChannel rest;
    rest.previous_value = rest.value = rest.target = 0.25f;
    rest.damping = 2.0f;
    rest.start_value = 0.1f;
    rest.end_value = 0.25f;
    rest.duration = 0.5f;
    rest.inverse_duration = 2.0f;

    std::vector<Case> cases;
    cases.push_back({"at rest", rest, rest, std::nullopt});
    {
        AnimationChannel wrapping = rest;
        wrapping.previous_value = wrapping.value = wrapping.target = 0.75f;
        wrapping.wrap = true;
        cases.push_back({"wrapping, at rest", wrapping, wrapping, std::nullopt});
    }
    {
        AnimationChannel before = rest;
        before.velocity = -0.0f;
        AnimationChannel after = rest;
        after.velocity = 0.0f;
        cases.push_back({"a velocity of -0 becomes +0", before, after, std::nullopt});
    }
    {
        AnimationChannel before = rest;
        before.velocity = 0.5f;
        cases.push_back({"a velocity is damped to +0", before, rest, std::nullopt});
    }
    {
        AnimationChannel before = rest;
        before.previous_value = 0.125f;
        cases.push_back({"the previous value follows", before, rest, std::nullopt});
    }
    {
        AnimationChannel before = rest;
        before.remaining = -0.0f;
        cases.push_back({"a remaining time of -0 becomes +0", before, rest, std::nullopt});
    }
    {
        AnimationChannel before = rest;
        before.previous_value = before.value = before.target = tiny;
        AnimationChannel after = before;
        // The previous value and the target keep the tiny number; the value alone becomes zero.
        after.value = 0.0f;
        cases.push_back({"a subnormal target shows as zero", before, after, std::nullopt});
    }
    {
        AnimationChannel before = rest;
        // The largest float times a step of 4 leaves the float range, while times the default 0.05
        // it would stay finite, hence this case's own dt.
        before.damping = std::numeric_limits<float>::max();
        cases.push_back({"the damping's product overflows",
                         before,
                         {},
                         "Animation channel requires finite values",
                         4.0f});
    }
    {
        AnimationChannel before = rest;
        before.start_tangent = inf;
        cases.push_back(
            {"a value that is not finite", before, {}, "Animation channel requires finite values"});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AnimationChannel c = k.before;
        if (k.error) {
            EXPECT_EQ(error_of([&] { c.advance(k.dt); }), *k.error);
            // A step that throws must leave the channel exactly as it was.
            EXPECT_EQ(channel_bits(c), channel_bits(k.before));
            continue;
        }
        // Cases without an error keep the default dt, so the literal is the same step.
        EXPECT_FALSE(c.advance(0.05f));
        EXPECT_EQ(channel_bits(c), channel_bits(k.after));
    }
}

}  // namespace
}  // namespace tovik::animation_channel_test
