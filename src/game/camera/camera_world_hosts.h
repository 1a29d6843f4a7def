#pragma once
// The camera's two level hosts over a collision world, as the play session
// fills them for the followed actor's world: each gather expands the world
// over the asked bounds and keeps the triangles as candidates, each sweep
// runs the camera's own sweep over what the last gather kept.

#include <vector>

#include "camera_collision.h"
#include "camera_zoom.h"
#include "solo_collision_world.h"

namespace tovik {

class CameraWorldHosts {
public:
    // The world must outlive the hosts this object hands out, and so must
    // this object.
    explicit CameraWorldHosts(const SoloCollisionWorld& world) : world_(world) {}
    CameraWorldHosts(const CameraWorldHosts&) = delete;
    CameraWorldHosts& operator=(const CameraWorldHosts&) = delete;

    // gather: the triangles in camera_body_bounds(body); sweep:
    // collide_camera_body over them.
    CameraCollisionHost collision_host();
    // gather: the triangles in the zoom's bounds, each with the sign float
    // its COL triangle carries; sweep: camera_zoom_sweep over them.
    CameraZoomHost zoom_host();

    const CollisionCandidateBatch& body_candidates() const { return body_batch_; }
    const std::vector<CameraZoomCandidate>& zoom_candidates() const { return zoom_candidates_; }

private:
    const SoloCollisionWorld& world_;
    SoloCollisionWorld::ExpandScratch scratch_;
    CollisionCandidateBatch body_batch_;
    CollisionCandidateBatch zoom_batch_;
    std::vector<CameraZoomCandidate> zoom_candidates_;
};

}  // namespace tovik
