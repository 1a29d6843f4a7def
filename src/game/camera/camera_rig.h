#pragma once
// The camera rig turns the player camera's wishes (where to look from, which
// way to face, how long the boom is, how wide the view is, how hard it
// shakes) into the camera matrix, position and half field of view. Every
// quantity eases toward a target along a curve; the boom is pulled in by the
// camera body's collision sweep; below 64 degrees the zoom sweep keeps the
// view from zooming past what lies in front; shake displacements come from
// the game's random source.
//
// The update works on a copy and replaces the rig only at the end, so a
// failure leaves it as it was ("Camera rig requires finite arithmetic" for a
// non-finite value; the curves, zoom and collision raise their own).

#include <array>
#include <cstdint>
#include <functional>

#include "animation_float.h"
#include "camera_collision.h"
#include "camera_curve.h"
#include "camera_zoom.h"
#include "vector_curve.h"

namespace tovik {

// The game's random source: one signed 32-bit integer per call.
using CameraRandom = std::function<std::int32_t()>;

struct CameraRig {
    CameraCurve orientation;  // shortest arc
    VectorCurve focus;        // origin of the rig frame
    VectorCurve pivot;        // start of the body's first collision leg
    CameraCurve aim_lead;     // two-stage rotation easing read by the player camera
    CameraCurve aim_follow;
    VectorCurve look_lead;  // two-stage vector easing read by the player camera
    VectorCurve look_follow;
    CameraCurve heading;             // applied after base_orientation; shortest arc
    VectorCurve boom_target;         // wanted offset after the first collision sweep
    VectorCurve boom;                // eased offset
    VectorCurve boom_clear;          // offset used for the position, after the second sweep
    ScalarCameraCurve view_tangent;  // tangent of the half field of view
    ScalarCameraCurve tremor;        // the tremor part of the shake amplitude
    ScalarCameraCurve shake;         // the timed part
    float shake_countdown = 0.0f;    // seconds before shake's target drops to 0
    float shake_fade = 0.0f;         // seconds of that drop
    VectorCurve shake_offset;        // world displacement
    Float4 base_orientation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 focus_target{0.0f, 0.0f, 0.0f, 1.0f};
    // Wanted camera offset in the rig frame: the shoulder offset in x, minus
    // the boom length in y.
    Float4 boom_offset{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 position{};
    float half_fov = 0.0f;
    float fov = 0.0f;
    float fov_target = 0.0f;
    bool active = false;
    bool reset = true;  // the next update snaps every eased quantity
    bool collide = false;
    bool pivot_held = false;  // the owner sets pivot's target
    // Rows 0 to 2: the camera's x, y (view) and z axes; row 3 the position.
    std::array<Float4, 4> matrix{};
    CameraZoom zoom;

    explicit CameraRig(float fov);

    // One frame. Elapsed 0 or an inactive rig changes nothing.
    void update(float elapsed, const CameraCollisionHost* collision, const CameraZoomHost* zoom,
                const CameraRandom* random);

    bool operator==(const CameraRig&) const = default;
};

// Moves focus and pivot (values, targets and transition ends) by delta
// without disturbing their motion.
void shift_camera_rig(CameraRig& rig, const Float4& delta);

// amplitude x (-sin b cos a, cos b cos a, sin a) for two drawn integers a
// and b taken as radians; w = 1.
Float4 camera_shake_offset(float amplitude, const CameraRandom* random);

}  // namespace tovik
