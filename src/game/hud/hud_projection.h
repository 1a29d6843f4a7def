#pragma once
// The HUD's perspective projection with the console's float rules, which the
// world's security cameras also use to tell whether a point is in view.

#include "console_matrix.h"

namespace tovik {

// view x P, where P has x scale 1 / tan(half angle), y scale
// 1 / (tan(half angle) x 0.75), z terms (near + far) / (far - near) and
// -(2 far near) / (far - near), and w = view z; every product, sum and
// quotient flushed. A point p is in view when p times the result gives x, y
// and z within +-|w|.
ConsoleMatrix perspective_view_matrix(float half_angle, float near_distance, float far_distance,
                                      const ConsoleMatrix& view);

}  // namespace tovik
