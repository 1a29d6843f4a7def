/*
 * Moves a four-component value toward a target along a cubic: free functions build, check and
 * evaluate one segment, and the curve's methods decide which segment applies. A timed move needs a
 * target, then a time from retime, then repeated advances. With no time left, the next advance
 * lands on the target at once. Tangents are stored multiplied by the duration, so a change of
 * duration has to rescale or rebuild them.
 */
#include "vector_curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovik {

namespace {

constexpr std::string_view kVectorCurveFinite = "Vector curve requires finite arithmetic";

[[noreturn]] void vector_curve_fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}

float vector_curve_finite(float v) {
    if (!std::isfinite(v)) vector_curve_fail(kVectorCurveFinite);
    return v;
}

void finite4(const Float4& v) {
    for (float c : v) vector_curve_finite(c);
}

Float4 scaled(const Float4& v, float k) {
    return {vector_curve_finite(v[0] * k), vector_curve_finite(v[1] * k),
            vector_curve_finite(v[2] * k), vector_curve_finite(v[3] * k)};
}

}  // namespace

void check_curve_duration(float duration) {
    vector_curve_finite(duration);
    if (duration < 0.0f) vector_curve_fail("Vector curve duration is negative");
}

// Zero marks an instant segment and yields 0 in place of a division. A tiny duration still raises:
// 1e-39 would invert to 1e39, beyond float range.
float curve_inverse(float x) {
    if (x == 0.0f) return 0.0f;
    return vector_curve_finite(1.0f / vector_curve_finite(x));
}

HermiteSegment make_hermite_segment(float duration, const Float4& start_value,
                                    const Float4& start_velocity, const Float4& end_value,
                                    const Float4& end_velocity) {
    check_curve_duration(duration);
    finite4(start_value);
    finite4(start_velocity);
    finite4(end_value);
    finite4(end_velocity);
    HermiteSegment segment;
    segment.start_value = start_value;
    segment.start_tangent = scaled(start_velocity, duration);
    segment.end_value = end_value;
    segment.end_tangent = scaled(end_velocity, duration);
    segment.duration = duration;
    segment.inverse_duration = curve_inverse(duration);
    return segment;
}

Float4 evaluate_hermite(const HermiteSegment& segment, float time) {
    vector_curve_finite(time);
    // At s = 1 h01 is 1 and the other bases are 0, so an instant segment gives its end value.
    const float s =
        segment.duration == 0.0f ? 1.0f : vector_curve_finite(segment.inverse_duration * time);
    const auto [h00, h01, h10, h11] = hermite_bases(s, vector_curve_finite);
    Float4 out{};
    for (int i = 0; i < 4; ++i) {
        float sum = vector_curve_finite(vector_curve_finite(segment.end_value[i] * h01) +
                                        vector_curve_finite(segment.start_value[i] * h00));
        sum = vector_curve_finite(sum + vector_curve_finite(segment.start_tangent[i] * h10));
        out[i] = vector_curve_finite(sum + vector_curve_finite(segment.end_tangent[i] * h11));
    }
    return out;
}

void check_hermite_segment(const HermiteSegment& segment) {
    finite4(segment.start_value);
    finite4(segment.end_value);
    finite4(segment.start_tangent);
    finite4(segment.end_tangent);
    check_curve_duration(segment.duration);
    vector_curve_finite(segment.inverse_duration);
}

void VectorCurve::set(const Float4& v) {
    finite4(v);
    // Built before any member is assigned, so a raise leaves the curve as it was.
    HermiteSegment rebuilt = make_hermite_segment(segment.duration, v, {}, target, {});
    value = v;
    velocity = {};
    segment = rebuilt;
}

void VectorCurve::set_keeping_velocity(const Float4& v) {
    finite4(v);
    segment = make_hermite_segment(segment.duration, v, velocity, target, {});
    value = v;
}

void VectorCurve::set_target(const Float4& v) {
    finite4(v);
    target = v;
}

float VectorCurve::retime(float seconds) {
    vector_curve_finite(seconds);
    if (seconds < 0.0f) return 0.0f;
    check_hermite_segment(segment);
    const float scale = vector_curve_finite(segment.inverse_duration * seconds);
    HermiteSegment next = segment;
    // Keeping the velocities means scaling by new over old duration: from 2 s to 1 s, 0.5 x 1
    // halves the tangents. An old duration of 0 clears them.
    next.start_tangent = scaled(segment.start_tangent, scale);
    next.end_tangent = scaled(segment.end_tangent, scale);
    next.duration = seconds;
    next.inverse_duration = curve_inverse(seconds);
    segment = next;
    remaining = seconds;
    return next.inverse_duration;
}

void VectorCurve::rebuild_segment() {
    segment = make_hermite_segment(segment.duration, value, velocity, target, {});
}

bool VectorCurve::advance(float dt) {
    vector_curve_finite(dt);
    if (!(dt > 0.0f)) vector_curve_fail("Vector curve elapsed time must be positive");
    const float per_second = vector_curve_finite(1.0f / dt);
    finite4(value);
    finite4(velocity);
    finite4(target);
    vector_curve_finite(damping);
    check_hermite_segment(segment);
    check_curve_duration(remaining);

    VectorCurve next = *this;
    // Equal times mean nothing has elapsed since retime, so the segment restarts from the present
    // value and velocity. Later steps keep the start and swap in the target, which may move
    // mid-run.
    if (next.remaining == next.segment.duration && next.segment.duration > 0.0f) {
        next.rebuild_segment();
    } else if (next.remaining != 0.0f) {
        next.segment.end_value = next.target;
        next.segment.end_tangent = {};
    }
    next.remaining = std::max(vector_curve_finite(remaining - dt), 0.0f);
    Float4 reached = next.target;
    if (next.remaining != 0.0f) {
        // From 0 to 8 at rest, with duration 1 and a first dt of 0.25, h01 is 0.15625 and the
        // component reaches 1.25. The fourth component is held at 1 until arrival, which takes the
        // target's own.
        reached = evaluate_hermite(next.segment,
                                   vector_curve_finite(next.segment.duration - next.remaining));
        reached[3] = 1.0f;
    }
    // Clamped so that strong damping can't reverse the velocity. In the example above, damping 2
    // keeps 0.5, turning 1.25 / 0.25 = 5 into 2.5 per second.
    const float keep =
        std::max(vector_curve_finite(1.0f - vector_curve_finite(dt * damping)), 0.0f);
    for (int i = 0; i < 4; ++i) {
        next.velocity[i] = vector_curve_finite(
            vector_curve_finite(vector_curve_finite(reached[i] - value[i]) * per_second) * keep);
    }
    next.previous_value = value;
    next.value = reached;
    // Compares the time left before and after the step, so a curve already at rest reports false.
    const bool arrived = remaining > 0.0f && next.remaining == 0.0f;
    *this = next;
    return arrived;
}

}  // namespace tovik
