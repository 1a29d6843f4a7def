#pragma once
// The two numerical routines of a bullet's object scan: the inverse of a
// rigid frame, and the test of one object against the bullet's line, which
// answers the distance along the frame's forward (y) axis. The inverse works
// in strictly validated single precision; the test in the console vector
// unit's saturating arithmetic, where an overflow becomes the largest float
// of its sign and a subnormal a zero, instead of failing.
//
// Error texts (std::runtime_error):
//   "Projectile candidate arithmetic outside finite normal-or-zero domain"
//   "Projectile candidate vector-unit arithmetic produced a NaN"

#include <array>

#include "bullet_scan.h"

namespace tovik {

using ProjectileMatrix = std::array<std::array<float, 4>, 4>;
using ProjectilePoint = std::array<float, 4>;

struct ProjectileCandidateHit {
    float distance = 0;  // meaningful only with `hit`
    bool hit = false;
};

// Transposes the rotation and turns the translation row into -t times the
// transposed rotation; a frame with no translation is only transposed.
ProjectileMatrix invert_projectile_frame(ProjectileMatrix frame);

// `frame` takes world points into the bullet's frame. A hit when the point
// lies ahead, the near side of the box's bounding sphere is closer than
// `range`, and the line passes within the sphere's radius.
ProjectileCandidateHit test_projectile_candidate(const ProjectileMatrix& frame,
                                                 const ProjectilePoint& point,
                                                 const ProjectilePoint& corner_a,
                                                 const ProjectilePoint& corner_b, float range);

// The two routines as the combat world's bullet scan takes them.
BulletScanGeometry projectile_scan_geometry();
// Lends them to the bullet scan (the combat library cannot link this one).
void install_projectile_scan_geometry();

}  // namespace tovik
