/*
 * Moves a quaternion or a float along a Hermite segment toward a target that may change while the
 * move runs. A restart stores the duration as the time left; the next step finds the two equal and
 * builds the segment from the current value and velocity, and later steps just re-aim its end
 * until the time runs out. Each step also leaves a damped velocity behind, which the next restart
 * turns into its start tangent. Arithmetic is checked as it goes and throws, and a step assigns
 * its copy last, so a failed step leaves the curve as it was.
 */
#include "camera_curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void fail(const char* text) {
    throw std::runtime_error(text);
}

float finite(float v) {
    if (!std::isfinite(v)) fail("Camera curve requires finite arithmetic");
    return v;
}

void finite4(const Float4& v) {
    for (float c : v) finite(c);
}

float dot4(const Float4& a, const Float4& b) {
    float sum = finite(a[0] * b[0]);
    for (int i = 1; i < 4; ++i) sum = finite(sum + finite(a[i] * b[i]));
    return sum;
}

Float4 negated(const Float4& v) {
    return {-v[0], -v[1], -v[2], -v[3]};
}

}  // namespace

Float4 camera_quaternion_product(const Float4& a, const Float4& b) {
    auto m = [](float x, float y) { return finite(x * y); };
    auto s = [](float x, float y) { return finite(x + y); };
    auto d = [](float x, float y) { return finite(x - y); };
    return {
        d(s(m(a[3], b[0]), s(m(b[3], a[0]), m(b[2], a[1]))), m(a[2], b[1])),
        d(s(m(a[3], b[1]), s(m(b[3], a[1]), m(b[0], a[2]))), m(a[0], b[2])),
        d(s(m(a[3], b[2]), s(m(b[3], a[2]), m(b[1], a[0]))), m(a[1], b[0])),
        d(d(d(m(b[3], a[3]), m(b[2], a[2])), m(b[1], a[1])), m(b[0], a[0])),
    };
}

CameraCurve::CameraCurve(const Float4& value, const Float4& velocity_, bool shortest_arc_,
                         float damping_) {
    finite4(value);
    finite4(velocity_);
    finite(damping_);
    previous = current = target = value;
    velocity = velocity_;
    damping = damping_;
    segment.start_value = segment.end_value = value;
    segment.start_tangent = segment.end_tangent = velocity_;
    shortest_arc = shortest_arc_;
}

void CameraCurve::restart(float duration) {
    finite(duration);
    if (duration < 0.0f) return;
    // The reciprocal first: a duration whose reciprocal overflows fails
    // with the curve as it was.
    const float inverse = duration == 0.0f ? 0.0f : finite(1.0f / duration);
    segment.duration = duration;
    segment.inverse_duration = inverse;
    remaining = duration;
}

void CameraCurve::step(float elapsed, float inverse_elapsed) {
    finite(elapsed);
    finite(inverse_elapsed);
    finite4(current);
    finite4(velocity);
    finite4(target);
    finite(damping);
    finite(segment.duration);
    if (segment.duration < 0.0f) fail("Camera curve duration is negative");
    finite(remaining);

    CameraCurve next = *this;
    next.previous = current;
    if (remaining == segment.duration && segment.duration > 0.0f) {
        // q and -q are the same rotation, so the target's sign is chosen to lie nearest the value
        // the segment starts from; otherwise the curve would go the long way round.
        if (shortest_arc && dot4(next.target, current) < 0.0f) next.target = negated(next.target);
        next.segment = make_hermite_segment(segment.duration, current, velocity, next.target, {});
    } else if (remaining != 0.0f) {
        // Once the segment runs, the reference is its old end and not the current value, so
        // re-aiming does not flip the end to the opposite sign halfway.
        if (shortest_arc && dot4(next.target, segment.end_value) < 0.0f) {
            next.target = negated(next.target);
        }
        next.segment.end_value = next.target;
        next.segment.end_tangent = {};
    }
    next.remaining = std::max(finite(remaining - elapsed), 0.0f);
    // With no time left the target is taken exactly as it stands; only values sampled from the
    // segment are normalised below.
    Float4 sample = next.target;
    if (next.remaining != 0.0f) {
        sample = evaluate_hermite(next.segment, finite(next.segment.duration - next.remaining));
        const float xy = finite(finite(sample[1] * sample[1]) + finite(sample[0] * sample[0]));
        const float n2 =
            finite(finite(sample[3] * sample[3]) + finite(finite(sample[2] * sample[2]) + xy));
        if (!(n2 > 0.0f)) fail("Camera quaternion curve sampled a zero quaternion");
        const float k = finite(1.0f / finite(std::sqrt(n2)));
        for (float& c : sample) c = finite(c * k);
    }
    next.current = sample;
    const Float4 back = {-current[0], -current[1], -current[2], current[3]};
    // Applies the turn from current to sample once more, starting at sample (the conjugate undoes
    // a unit current). The velocity is thus the difference to the extrapolated next value; if
    // sample equals current, it is zero.
    Float4 ahead = camera_quaternion_product(camera_quaternion_product(sample, back), sample);
    if (shortest_arc && dot4(ahead, sample) < 0.0f) ahead = negated(ahead);
    // Damping acts on the velocity alone, so it shows only when a restart uses that velocity. With
    // damping 15, an elapsed time of 0.02 keeps 0.7 of it, and 0.1 would give -0.5, which is held
    // at 0.
    const float keep = std::max(finite(1.0f - finite(elapsed * damping)), 0.0f);
    for (int i = 0; i < 4; ++i) {
        next.velocity[i] = finite(finite(finite(ahead[i] - sample[i]) * inverse_elapsed) * keep);
    }
    *this = next;
}

// The time left and the segment stay untouched, so the curve rests on the target only if no
// transition is still running.
void CameraCurve::snap() {
    finite4(target);
    previous = current = target;
    velocity = {};
}

ScalarCameraCurve::ScalarCameraCurve(float value, float damping_) {
    previous = current = target = start_value = end_value = finite(value);
    damping = finite(damping_);
}

void ScalarCameraCurve::restart(float duration_) {
    finite(duration_);
    if (duration_ < 0.0f) return;
    inverse_duration = duration_ == 0.0f ? 0.0f : finite(1.0f / duration_);
    duration = remaining = duration_;
}

void ScalarCameraCurve::step(float elapsed, float inverse_elapsed) {
    finite(elapsed);
    finite(inverse_elapsed);
    finite(current);
    finite(velocity);
    finite(target);
    finite(damping);
    finite(duration);
    if (duration < 0.0f) fail("Camera curve duration is negative");
    finite(remaining);

    ScalarCameraCurve next = *this;
    next.previous = current;
    if (remaining == duration && duration > 0.0f) {
        next.start_value = current;
        // The scalar segment runs over a parameter from 0 to 1, so a velocity per second becomes a
        // tangent by the duration: 2 per second over 0.5 s gives 1.
        next.start_tangent = finite(velocity * duration);
        next.end_value = target;
        next.end_tangent = finite(0.0f * duration);
        next.inverse_duration = finite(1.0f / duration);
    } else if (remaining != 0.0f) {
        next.end_value = target;
        next.end_tangent = 0.0f;
    }
    next.remaining = std::max(finite(remaining - elapsed), 0.0f);
    float sample = next.target;
    if (next.remaining != 0.0f) {
        const float t = finite(next.duration - next.remaining);
        // The share of the transition already done: a duration of 0.2 with 0.05 left gives t =
        // 0.15 and s = 0.75.
        const float s = next.duration == 0.0f ? 1.0f : finite(t * next.inverse_duration);
        const auto [h00, h01, h10, h11] = hermite_bases(s, finite);
        const float base = finite(finite(h01 * next.end_value) + finite(h00 * next.start_value));
        sample = finite(finite(h11 * next.end_tangent) +
                        finite(finite(h10 * next.start_tangent) + base));
    }
    next.current = sample;
    const float keep = std::max(finite(1.0f - finite(damping * elapsed)), 0.0f);
    next.velocity = finite(finite(finite(sample - current) * inverse_elapsed) * keep);
    *this = next;
}

void ScalarCameraCurve::step_with_countdown(float& countdown, float fade, float elapsed,
                                            float inverse_elapsed) {
    finite(countdown);
    finite(fade);
    finite(elapsed);
    finite(inverse_elapsed);
    ScalarCameraCurve next = *this;
    float left = countdown;
    if (left > 0.0f) {
        left = finite(left - elapsed);
        if (left <= 0.0f) {
            next.target = 0.0f;
            left = 0.0f;
            // The restart has to come before the step below, so that the fade begins in the same
            // call that ends the countdown. The overshoot is dropped: with 0.01 left, 0.03 elapsed
            // and a fade of 0.5, the step still takes the full 0.03 and leaves 0.47.
            if (fade >= 0.0f) next.restart(fade);
        }
    }
    next.step(elapsed, inverse_elapsed);
    *this = next;
    countdown = left;
}

}  // namespace tovik
