#pragma once
// Vector helpers of the NPC AI that other game code borrows.

#include <array>

namespace tovik {

// x, y and z multiplied by 1/sqrt|x*x + y*y + z*z|, every product and sum
// flushing a denormal to a zero of its sign; a zero length multiplies by
// 3.4028235e38 instead. w is kept. Never fails.
std::array<float, 4> normalize3_checked(const std::array<float, 4>& v);

// The frame of an actor facing `heading` (yaw = atan2(-x, y)) at `point`:
// row 0 the right side, row 1 forward (-sin, cos, 0), row 2 up, row 3 the
// point with w = 1.
std::array<float, 16> heading_rotation(float heading, const std::array<float, 4>& point);

}  // namespace tovik
