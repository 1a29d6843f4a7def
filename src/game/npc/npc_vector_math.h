#pragma once
// Vector helpers of the NPC AI that other game code borrows.

#include <array>

namespace tovik {

// x, y and z multiplied by 1/sqrt|x*x + y*y + z*z|, every product and sum
// flushing a denormal to a zero of its sign; a zero length multiplies by
// 3.4028235e38 instead. w is kept. Never fails.
std::array<float, 4> normalize3_checked(const std::array<float, 4>& v);

}  // namespace tovik
