/*
 * Scales x, y and z by one shared factor taken from their flushed squares: (3, 4, 0, 7) gives s =
 * 25, k = 0.2 and (0.6, 0.8, 0, 7).
 */
#include "npc_vector_math.h"

#include <cmath>

#include "console_float.h"

namespace tovik {

std::array<float, 4> normalize3_checked(const std::array<float, 4>& v) {
    const float s = add_flush_denormal(
        add_flush_denormal(mul_flush_denormal(v[0], v[0]), mul_flush_denormal(v[1], v[1])),
        mul_flush_denormal(v[2], v[2]));
    const float k = s == 0.0f ? 3.4028235e38f : 1.0f / std::sqrt(std::fabs(s));
    return {mul_flush_denormal(v[0], k), mul_flush_denormal(v[1], k), mul_flush_denormal(v[2], k),
            v[3]};
}

}  // namespace tovik
