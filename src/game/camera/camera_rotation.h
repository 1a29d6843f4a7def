#pragma once
// The rotation of a quaternion as three row vectors, shared by the camera and
// the weapon-model code. Every input, doubled component, product and sum must
// be finite ("Camera rig requires finite arithmetic"); q is not normalised.

#include <array>

#include "animation_float.h"
#include "root_animation.h"

namespace tovik {

// Rows are the images of the x, y and z axes: row 0 = (1 - 2yy - 2zz,
// 2xy + 2zw, 2xz - 2yw, 0), row 1 = (2xy - 2zw, 1 - 2xx - 2zz, 2yz + 2xw, 0),
// row 2 = (2xz + 2yw, 2yz - 2xw, 1 - 2xx - 2yy, 0).
std::array<Float4, 3> camera_rotation_matrix(const Float4& q);

// q (v.x, v.y, v.z, 0) conj(q), every product checked; w is v.w.
Float4 rotate_by_quaternion(const Float4& q, const Float4& v);

// The rigid placement T (rotation, then translation) applied to v: the
// translation counts v.w times (once for a point, not for a direction).
Float4 transform_rigid_point(const RootTransform& t, const Float4& v);

// The coordinates of the world point p in the rig frame T whose origin was
// moved by s (the shake): T's inverse applied to p - s. These steps refuse
// infinities, NaNs and subnormal values ("Specialized body query requires
// finite normal-or-zero arithmetic"); a zero rotation is kept as it is.
Float4 camera_rig_local(const RootTransform& t, const Float4& s, const Float4& p);

// The rotation rows of three angles (about x, y and z) with the console's
// sines and cosines.
std::array<Float4, 3> euler_rotation_matrix(const Float4& angles);

}  // namespace tovik
