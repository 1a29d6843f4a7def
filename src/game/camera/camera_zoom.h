#pragma once
// The zoom sweep: below 64 degrees the rig sweeps its view cone from the
// camera along the view direction against the level's triangles and widens
// the field of view so that the view never zooms past an obstacle. The
// triangles are moved into a normalised view space (x and z divided by the
// depth and by the tangent of half the field of view, z also by 0.75) in
// which the 4:3 view's inscribed ellipse is a circle of radius 1 at every
// depth, clipped at a near depth, and a unit sphere is swept along the depth
// axis with the combat world's face query.
//
// Non-finite values raise "Camera zoom requires finite arithmetic", zero
// divisors "Camera zoom division by zero". Matrices are four rows used with
// row vectors (v' = v M, translation in row 3).

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "animation_float.h"
#include "camera_face_reach.h"
#include "collision_candidates.h"
#include "face_query.h"

namespace tovik {

using ZoomRows = std::array<Float4, 4>;

struct CameraZoomBounds {
    Float4 min{};  // w = 1
    Float4 max{};
};

struct CameraZoomSweep {
    Float4 origin{};
    Float4 sweep{};
    ZoomRows rows{};
    float half_width = 0.0f;
    float depth_scale = 0.0f;
    float half_height = 0.0f;
    float approach_a = 0.0f;
    float approach_b = 0.0f;
    float start_limit = 0.0f;
    float end_limit = 0.0f;
    float fov = 0.0f;
    float near = 0.0f;
};

struct CameraZoomHit {
    bool hit = false;
    // From the camera to the contact, or the whole sweep when nothing was
    // hit; w is 0.
    Float4 contact{};
};

// A gathered triangle and the sign of its collision triangle's orientation
// float: positive counts as +1, anything else (zero and subnormal values
// included) as -1.
struct CameraZoomCandidate {
    FaceCandidate face;
    float orientation = 0.0f;
};

struct CameraZoomHost {
    std::function<void(const CameraZoomBounds&)> gather;
    std::function<CameraZoomHit(const CameraZoomSweep&)> sweep;
};

struct CameraZoom {
    bool hit = false;
    float fov = 0.0f;
    Float4 orientation{};
    float radius = 0.0f;
    float margin = 0.0f;
    Float4 start{};
    Float4 sweep{};

    // Sets up this frame's sweep from the camera matrix and the asked fov.
    void prepare(const ZoomRows& matrix, float fov);
    // Bounds, gather, request, sweep and apply_hit.
    void run(const CameraZoomHost& host);
    CameraZoomBounds bounds() const;
    CameraZoomSweep sweep_request() const;
    // Widens the fov so that the obstacle hit fills it no further than the
    // reach prepare chose.
    void apply_hit(const CameraZoomHit& hit);

    bool operator==(const CameraZoom&) const = default;
};

// One working entry of the sweep: projected vertices, normal and sign, and
// the candidate whose face it was cut from. An entry out of `reached` lies
// wholly outside the box the sweep's face query tests, which would pass over
// it: it keeps its place in the list, but its vertices may be left
// unprojected and it has no normal.
struct ZoomWorkEntry {
    std::array<Float4, 3> vertices{};
    std::array<float, 3> normal{};
    float sign = 1.0f;
    std::uint32_t candidate = 0;
    bool reached = true;
};

// The sweep over the candidates; `faces_out`, when given, receives the
// projected faces (every one: nothing is then left out). near_the_sweep
// projects and prepares only the entries whose box meets the sweep's, with
// the same result.
CameraZoomHit camera_zoom_sweep(const CameraZoomSweep& request,
                                std::span<const CameraZoomCandidate> candidates,
                                std::vector<FaceCandidate>* faces_out = nullptr,
                                CameraFaceReach reach = CameraFaceReach::near_the_sweep);

Float4 zoom_quaternion_from_rows(const std::array<Float4, 3>& rows);
// Transforms each entry into view space, projects it and clips it at
// `near`; a clipped triangle may become two. With `box` (in the projected
// space, the box the sweep's face query tests faces against), an entry that
// does not meet it is marked out of reach and left unprojected where that cannot
// change what the sweep finds.
void clip_zoom_candidates(std::vector<ZoomWorkEntry>& list, const ZoomRows& world_to_view,
                          float near, const FaceBox* box = nullptr);
Float4 clip_edge_at_depth(const Float4& a, const Float4& b, float near);
std::array<float, 3> projected_face_normal(const Float4& p0, const Float4& p1, const Float4& p2,
                                           float sign);
// B A: each row of B times A.
ZoomRows multiply_rows4(const ZoomRows& a, const ZoomRows& b);
Float4 transform_row4(const Float4& v, const ZoomRows& m);
float zoom_quotient(float a, float b);

}  // namespace tovik
