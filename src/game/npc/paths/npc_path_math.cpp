/*
 * Squares, sums and roots in single precision, flushing subnormals after each step, with the
 * squared form serving callers that just compare distances.
 */
#include "npc_path_math.h"

#include <cmath>

#include "console_float.h"

namespace tovik {

float npc_length3(float x, float y, float z) {
    // The order x with y, then z, is part of the result: float addition rounds differently when
    // regrouped, and near ties could then change.
    const float s =
        add_flush_denormal(add_flush_denormal(mul_flush_denormal(x, x), mul_flush_denormal(y, y)),
                           mul_flush_denormal(z, z));
    return flush_denormal(std::sqrt(std::fabs(s)));
}

float npc_distance3(const NpcVec4& a, const NpcVec4& b) {
    return npc_length3(sub_flush_denormal(a[0], b[0]), sub_flush_denormal(a[1], b[1]),
                       sub_flush_denormal(a[2], b[2]));
}

float npc_distance3_squared(const NpcVec4& a, const NpcVec4& b) {
    const float x = sub_flush_denormal(a[0], b[0]);
    const float y = sub_flush_denormal(a[1], b[1]);
    const float z = sub_flush_denormal(a[2], b[2]);
    return add_flush_denormal(
        add_flush_denormal(mul_flush_denormal(x, x), mul_flush_denormal(y, y)),
        mul_flush_denormal(z, z));
}

}  // namespace tovik
