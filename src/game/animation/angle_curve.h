#pragma once
// An angle that eases toward a target heading (radians) along a cubic
// Hermite segment, always the shorter way round the circle, keeping a damped
// angular velocity. Actors follow their heading with one, and the animation
// model turns an actor's rotation curve with the same routine.
//
// Only NaN and infinity are refused ("Angle curve requires finite
// arithmetic"); subnormal values pass. The routines fail before they store
// anything.

namespace tovik {

struct AngleCurve {
    float previous = 0.0f;
    float value = 0.0f;
    float velocity = 0.0f;  // radians per second, damped
    float target = 0.0f;
    float damping = 0.0f;  // per second
    float start_value = 0.0f;
    float start_tangent = 0.0f;  // x duration
    float end_value = 0.0f;
    float end_tangent = 0.0f;  // x duration
    float duration = 0.0f;
    float inverse_duration = 0.0f;  // 0 for duration 0
    // Time left in the segment; equal to `duration` before it starts.
    float remaining = 0.0f;

    static AngleCurve make(float damping);
    // True when the running segment ended in this step.
    static bool advance(AngleCurve& curve, float elapsed);
    // A negative duration keeps the running segment's timing and only bends
    // its end toward the new target.
    static void set_target(AngleCurve& curve, float target, float duration);

    bool operator==(const AngleCurve&) const = default;
};

// The angle brought into [-pi, pi] by whole turns; both ends stay as given.
float wrap_heading_angle(float angle);

}  // namespace tovik
