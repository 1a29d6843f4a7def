#pragma once
// Keeps the camera out of walls. The camera body is an ellipsoid centred
// 1.72 in front of the camera, oriented with it (half-axes 1.72 across, 0.86
// along the view, 1.72 x 0.96 upward). To place the camera, the body sweeps
// in two legs against the level's triangles: from the rig's pivot to its
// focus, then from where that leg stopped to its place in front of the wanted
// position; the camera stands 1.72 behind where the second leg stopped.
// Non-finite values raise "Camera collision requires finite arithmetic".

#include <array>
#include <functional>
#include <span>

#include "animation_float.h"
#include "camera_face_reach.h"
#include "collision_candidates.h"
#include "solo_collision_world.h"

namespace tovik {

struct CameraBody {
    Float4 forward{};      // view direction (row 1 of the rig's rotation)
    Float4 orientation{};  // camera orientation quaternion
    Float4 pivot{};        // start of the first leg
    Float4 focus{};        // end of the first leg
    Float4 wanted{};       // wanted camera position
    Float4 current{};      // current eased camera position
};

struct CameraCollisionResult {
    Float4 position{};  // the camera position to use
    bool hit = false;   // a leg touched something
};

struct CameraCollisionHost {
    // Collects the level's triangles around the body.
    std::function<void(const CameraBody&)> gather;
    // Sweeps the body toward the camera position.
    std::function<CameraCollisionResult(const CameraBody&, const Float4&)> sweep;
};

struct CameraBodyLeg {
    bool hit = false;
    Float4 travel{};  // w = 0
};

// The box the host's gather asks the collision world for.
Bounds camera_body_bounds(const CameraBody& body);

// The two legs toward the wanted position p. Every triangle is checked
// first, in order, as the face query checks its faces; near_the_sweep turns
// and sweeps only the triangles whose world box meets the box of the leg's
// sweep.
CameraCollisionResult collide_camera_body(const CameraBody& body, const Float4& p,
                                          std::span<const FaceCandidate> triangles,
                                          CameraFaceReach reach = CameraFaceReach::near_the_sweep);

// n normalised; (0, 0, 0) stays; "Undefined camera collision normal" when a
// non-zero n has no positive squared length.
std::array<float, 3> camera_collision_normal(const std::array<float, 3>& n);

}  // namespace tovik
