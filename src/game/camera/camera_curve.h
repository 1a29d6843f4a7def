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

}  // namespace tovik
