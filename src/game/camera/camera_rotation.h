#pragma once
// The rotation of a quaternion as three row vectors, shared by the camera and
// the weapon-model code. Every input, doubled component, product and sum must
// be finite ("Camera rig requires finite arithmetic"); q is not normalised.

#include <array>

#include "animation_float.h"

namespace tovik {

// Rows are the images of the x, y and z axes: row 0 = (1 - 2yy - 2zz,
// 2xy + 2zw, 2xz - 2yw, 0), row 1 = (2xy - 2zw, 1 - 2xx - 2zz, 2yz + 2xw, 0),
// row 2 = (2xz + 2yw, 2yz - 2xw, 1 - 2xx - 2yy, 0).
std::array<Float4, 3> camera_rotation_matrix(const Float4& q);

}  // namespace tovik
