#pragma once
// A vector curve smooths a four-component value toward a target: a cubic
// Hermite segment runs from the current value (with its velocity) to the
// target (at rest), the owner sets how long is left, and each advance keeps a
// damped velocity estimate. The same Hermite bases serve the scalar animation
// channels.
//
// Only NaN and infinity are refused ("Vector curve requires finite
// arithmetic"); subnormal values pass. Every operation works on a copy and
// stores it only when all checks passed.

#include <array>

#include "animation_float.h"

namespace tovik {

struct HermiteSegment {
    Float4 start_value{};
    Float4 start_tangent{};  // start velocity x duration
    Float4 end_value{};
    Float4 end_tangent{};  // end velocity x duration
    float duration = 0.0f;
    float inverse_duration = 0.0f;  // 0 when the duration is 0

    bool operator==(const HermiteSegment&) const = default;
};

// The four cubic Hermite bases at s (h00, h01, h10, h11), each step passed
// through `check`, which returns its argument or raises.
template <typename Check>
std::array<float, 4> hermite_bases(float s, const Check& check) {
    const float s2 = check(s * s);
    const float s3 = check(s2 * s);
    const float h00 = check(check(check(2.0f * s3) - check(3.0f * s2)) + 1.0f);
    const float h01 = check(check(3.0f * s2) - check(2.0f * s3));
    const float h10 = check(check(s3 - check(2.0f * s2)) + s);
    const float h11 = check(s3 - s2);
    return {h00, h01, h10, h11};
}

void check_curve_duration(float duration);
float curve_inverse(float x);
HermiteSegment make_hermite_segment(float duration, const Float4& start_value,
                                    const Float4& start_velocity, const Float4& end_value,
                                    const Float4& end_velocity);
Float4 evaluate_hermite(const HermiteSegment& segment, float time);
void check_hermite_segment(const HermiteSegment& segment);

struct VectorCurve {
    Float4 previous_value{};
    Float4 value{};
    Float4 velocity{};  // per second, damped
    Float4 target{};
    float damping = 0.0f;  // per second
    HermiteSegment segment;
    float remaining = 0.0f;  // seconds left until the target is reached

    // Jumps to `v` at rest.
    void set(const Float4& v);
    // Jumps to `v` keeping the velocity.
    void set_keeping_velocity(const Float4& v);
    void set_target(const Float4& v);
    // Sets the time left; returns the new inverse duration (0 and no change
    // for a negative time).
    float retime(float seconds);
    // Returns true when the curve reached its target in this step.
    bool advance(float dt);
    void rebuild_segment();

    bool operator==(const VectorCurve&) const = default;
};

}  // namespace tovik
