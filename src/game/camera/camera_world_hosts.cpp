/*
 * Wires the camera's collision and zoom steps to the level's triangles through callbacks that
 * capture this object. Both gathers share one scratch buffer but fill separate batches, so
 * gathering for one leaves the other's candidates in place.
 */
#include "camera_world_hosts.h"

#include <bit>

namespace tovik {

CameraCollisionHost CameraWorldHosts::collision_host() {
    CameraCollisionHost host;
    host.gather = [this](const CameraBody& body) {
        const auto& triangles = world_.expand(camera_body_bounds(body), scratch_, 0);
        CollisionCandidateBatch::xyz_query(triangles, body_batch_);
    };
    host.sweep = [this](const CameraBody& body, const Float4& p) {
        // Uses the batch as it stands, so a body that has moved needs a new gather first.
        return collide_camera_body(body, p, body_batch_.candidates);
    };
    return host;
}

CameraZoomHost CameraWorldHosts::zoom_host() {
    CameraZoomHost host;
    host.gather = [this](const CameraZoomBounds& box) {
        const Bounds bounds{{box.min[0], box.min[1], box.min[2]},
                            {box.max[0], box.max[1], box.max[2]}};
        const auto& triangles = world_.expand(bounds, scratch_, 0);
        CollisionCandidateBatch::xyz_query(triangles, zoom_batch_);
        zoom_candidates_.clear();
        zoom_candidates_.reserve(triangles.size());
        // Pairs by index, so the batch must hold one candidate per triangle in the same order. The
        // coefficient's bits are reinterpreted, not converted: 0x3F800000 becomes 1.0, which the
        // sweep counts as +1.
        for (std::size_t k = 0; k < triangles.size(); ++k)
            zoom_candidates_.push_back(
                {zoom_batch_.candidates[k], std::bit_cast<float>(triangles[k].coefficient)});
    };
    host.sweep = [this](const CameraZoomSweep& request) {
        return camera_zoom_sweep(request, zoom_candidates_);
    };
    return host;
}

}  // namespace tovik
