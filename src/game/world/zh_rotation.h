#pragma once
// The two rotation builders that the console's world, camera and GUI code
// share, with the console's single-precision rules: every step is checked
// (an infinity or NaN raises "NI event object: nonfinite arithmetic", a
// denormal becomes a zero of its sign), and the order of operations is kept
// because it decides the last bit of each value.

#include <array>

namespace tovik {

// Row-major 4x4, row vectors.
using ZhMatrix = std::array<std::array<float, 4>, 4>;

// An infinite or NaN x raises "NI event object: nonfinite arithmetic"; a
// denormal gives a zero with x's sign.
float ni_checked(float x);

// The matrix that turns row vectors about the axis (x, y, z) by the angle in
// radians, with the console's own sine and cosine (the sine first).
ZhMatrix& zh_axis_angle_matrix(ZhMatrix& out, float x, float y, float z, float angle);

// Each of q's four rows times r's upper 3x3, the row's fourth component kept.
void zh_rotate_rows(ZhMatrix& q, const ZhMatrix& r);

}  // namespace tovik
