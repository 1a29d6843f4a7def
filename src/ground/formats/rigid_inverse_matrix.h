#pragma once
// The inverse of a rigid 4 x 4 matrix as the collision code stores one: row
// vectors, the translation in the last row, last column (0, 0, 0, 1).

#include <array>

namespace tovik {

// The rotation part transposed and, unless the translation is all zero, the
// translation row replaced by -t times the transposed rotation; the last
// column is copied. Subnormal intermediate results become zeros of the same
// sign, as on the console; it never fails.
std::array<float, 16> rigid_inverse_matrix4(const std::array<float, 16>& m);

}  // namespace tovik
