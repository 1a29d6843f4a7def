#pragma once
// The camera's quaternion smoothing curve: the same protocol as the
// animation's vector curve (the owner moves the target, restarts the
// transition with a duration and steps it once per frame), with a unit
// quaternion as its value. A restarted transition starts from the current
// value with the current velocity, so the motion stays smooth; a duration of
// 0 lands on the target at the next step.
//
// Every input and intermediate result must be finite ("Camera curve requires
// finite arithmetic"); each operation works on a copy and stores it only when
// it succeeded.

#include "animation_float.h"
#include "vector_curve.h"

namespace tovik {

// The Hamilton product a b, each product, sum and difference checked:
// x = aw bx + (bw ax + bz ay) - az by, and likewise for y and z;
// w = ((bw aw - bz az) - by ay) - bx ax.
Float4 camera_quaternion_product(const Float4& a, const Float4& b);

struct CameraCurve {
    Float4 previous{};
    Float4 current{};
    Float4 velocity{};  // per second; the start tangent of the next segment
    Float4 target{};
    float damping = 0.0f;  // per second
    HermiteSegment segment;
    float remaining = 0.0f;  // seconds left of the transition
    // Keeps targets on the hemisphere of the value they are compared with.
    bool shortest_arc = false;

    CameraCurve() = default;
    // At rest at `value`: previous, current, target and both segment ends are
    // `value`, both tangents `velocity`, no time left.
    CameraCurve(const Float4& value, const Float4& velocity, bool shortest_arc, float damping);

    // Restarts the transition so that it ends `duration` seconds later; a
    // negative duration changes nothing.
    void restart(float duration);
    // Advances by `elapsed` seconds (`inverse_elapsed` is 1 / elapsed).
    void step(float elapsed, float inverse_elapsed);
    // Jumps to the target at rest.
    void snap();

    bool operator==(const CameraCurve&) const = default;
};

// The same protocol for one float (the rig's view tangent and shake
// strengths), without hemisphere tests and without normalising.
struct ScalarCameraCurve {
    float previous = 0.0f;
    float current = 0.0f;
    float velocity = 0.0f;  // per second
    float target = 0.0f;
    float damping = 0.0f;  // per second
    float start_value = 0.0f;
    float start_tangent = 0.0f;  // start velocity x duration
    float end_value = 0.0f;
    float end_tangent = 0.0f;
    float duration = 0.0f;
    float inverse_duration = 0.0f;  // 0 when the duration is 0
    float remaining = 0.0f;

    ScalarCameraCurve() = default;
    // At rest at `value` with the given damping.
    ScalarCameraCurve(float value, float damping);

    void restart(float duration);
    void step(float elapsed, float inverse_elapsed);
    // A strength that holds and then fades: while `countdown` is positive it
    // counts down by `elapsed`; when it runs out the target drops to 0 and,
    // unless `fade` is negative, the transition restarts with `fade` seconds.
    // Then the curve steps. The countdown is written back only on success.
    void step_with_countdown(float& countdown, float fade, float elapsed, float inverse_elapsed);

    bool operator==(const ScalarCameraCurve&) const = default;
};

}  // namespace tovik
