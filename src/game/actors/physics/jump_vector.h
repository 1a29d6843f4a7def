#pragma once
// The rotation of a vector by a quaternion in the order the jump routines
// evaluate it, q . v . conjugate(q), with v's w copied.
//
// Error texts (std::runtime_error):
//   "Actor running jump: nonfinite arithmetic"

#include <array>

#include "checked_arithmetic.h"

namespace tovik {

std::array<float, 4> rotate_jump_vector(const std::array<float, 4>& v,
                                        const std::array<float, 4>& q);

// The same order of evaluation under another family's check.
std::array<float, 4> rotate_jump_vector_checked(const CheckedArithmetic& check,
                                                const std::array<float, 4>& v,
                                                const std::array<float, 4>& q);

}  // namespace tovik
