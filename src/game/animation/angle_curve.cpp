/*
 * Moves an angle towards a target along a Hermite curve, taking the shorter way round. set_target
 * arms the timer by making `remaining` equal to `duration`; advance recognises that as a fresh
 * start, fixes the end points and then steps the value, velocity and timer. Both work on a copy
 * and store it last, so an exception leaves the curve unchanged.
 */
#include "angle_curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "vector_curve.h"

namespace tovik {

namespace {

constexpr const char* kFinite = "Angle curve requires finite arithmetic";
constexpr float kAngleCurvePi = 3.14159274f;
constexpr float kAngleCurveTwoPi = 6.28318548f;
constexpr int kAngleCurveMaxWrapSteps = 65536;

[[noreturn]] void angle_curve_fail(const char* text) {
    throw std::runtime_error(text);
}

float finite(float v) {
    if (!std::isfinite(v)) angle_curve_fail(kFinite);
    return v;
}

}  // namespace

// Brings the angle into -pi to pi, both ends included: 4.0 becomes about -2.283.
float wrap_heading_angle(float angle) {
    float x = finite(angle);
    int steps = 0;
    while (x > kAngleCurvePi || x < -kAngleCurvePi) {
        if (++steps == kAngleCurveMaxWrapSteps)
            angle_curve_fail("Angle curve wrapping exceeds bounded iteration count");
        const float next = finite(x + (x > kAngleCurvePi ? -kAngleCurveTwoPi : kAngleCurveTwoPi));
        // At large magnitudes a full turn is lost in rounding: near 1e9 floats are 64 apart, so
        // the subtraction returns the same number.
        if (next == x) angle_curve_fail("Angle curve wrapping made no progress");
        x = next;
    }
    return x;
}

AngleCurve AngleCurve::make(float damping) {
    AngleCurve curve;
    curve.damping = finite(damping);
    return curve;
}

void AngleCurve::set_target(AngleCurve& curve, float target, float duration) {
    finite(target);
    finite(duration);
    AngleCurve next = curve;
    // A negative duration changes only the target and lets the timer run on. Tangents are per
    // whole curve, not per second, so they scale with the new length. Zero leaves no time, and the
    // next advance lands on the target.
    if (duration >= 0.0f) {
        const float k = finite(curve.inverse_duration * duration);
        next.start_tangent = finite(curve.start_tangent * k);
        next.end_tangent = finite(curve.end_tangent * k);
        next.duration = duration;
        next.inverse_duration = duration == 0.0f ? 0.0f : finite(1.0f / duration);
        next.remaining = duration;
    }
    next.target = target;
    curve = next;
}

bool AngleCurve::advance(AngleCurve& curve, float elapsed) {
    finite(elapsed);
    if (!(elapsed > 0.0f)) angle_curve_fail("Angle curve elapsed time must be positive");
    const float per_second = finite(1.0f / elapsed);
    for (float v : {curve.value, curve.velocity, curve.target, curve.damping, curve.start_value,
                    curve.start_tangent, curve.end_value, curve.end_tangent, curve.duration,
                    curve.inverse_duration, curve.remaining}) {
        finite(v);
    }
    if (curve.duration < 0.0f || curve.remaining < 0.0f)
        angle_curve_fail("Angle curve timer is negative");

    AngleCurve next = curve;
    if (curve.remaining == curve.duration && curve.duration > 0.0f) {
        // Shifts the target by full turns to within half a turn of the value: from 3.0 to -3.0 the
        // target becomes about 3.283.
        next.target = finite(curve.value + wrap_heading_angle(finite(curve.target - curve.value)));
        next.start_value = curve.value;
        next.start_tangent = finite(curve.velocity * curve.duration);
        next.end_value = next.target;
        next.end_tangent = finite(curve.duration * 0.0f);
        next.inverse_duration = finite(1.0f / curve.duration);
    } else if (curve.remaining != 0.0f) {
        // Mid-curve, a changed target moves the end point, kept within half a turn of the previous
        // end, while the start stays fixed.
        next.target =
            finite(curve.end_value + wrap_heading_angle(finite(curve.target - curve.end_value)));
        next.end_value = next.target;
        next.end_tangent = 0.0f;
    }
    const float left = std::max(finite(curve.remaining - elapsed), 0.0f);

    float v = next.target;
    if (left != 0.0f) {
        // s is the elapsed fraction: duration 1 with 0.75 left gives 0.25.
        const float s = next.duration == 0.0f
                            ? 1.0f
                            : finite(next.inverse_duration * finite(next.duration - left));
        const auto [h00, h01, h10, h11] = hermite_bases(s, finite);
        v = finite(finite(next.end_tangent * h11) +
                   finite(finite(next.start_tangent * h10) +
                          finite(finite(next.end_value * h01) + finite(next.start_value * h00))));
        // The value itself is not wrapped, but an angle the wrap refuses
        // still ends the step.
        wrap_heading_angle(v);
    }
    // Damping 2 over 0.1 seconds keeps 0.8 of the velocity; the floor at 0 stops a long step from
    // reversing it.
    const float keep = std::max(finite(1.0f - finite(next.damping * elapsed)), 0.0f);
    next.velocity = finite(keep * finite(wrap_heading_angle(finite(v - curve.value)) * per_second));
    next.previous = curve.value;
    next.value = v;
    next.remaining = left;
    // True only on the step that runs the timer out, not on later ones.
    const bool ended = curve.remaining > 0.0f && left == 0.0f;
    curve = next;
    return ended;
}

}  // namespace tovik
