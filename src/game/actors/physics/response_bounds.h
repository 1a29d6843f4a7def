#pragma once
// The box an actor's physical response gathers collision candidates in: the
// floor root's position widened by one extent per axis.

#include <array>

#include "animation_float.h"

namespace tovik {

// Minimum x, y, z, then maximum x, y, z; a position or extent that is not
// finite raises "Actor response box: nonfinite arithmetic".
std::array<float, 6> response_bounds(const Float4& centre, const std::array<float, 3>& extents);

}  // namespace tovik
