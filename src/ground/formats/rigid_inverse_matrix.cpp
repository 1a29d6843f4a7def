/*
 * Inverts a rotation and translation without a general solve: the upper 3 x 3 block is transposed
 * into a copy, and the negated translation is then multiplied by that block.
 */
#include "rigid_inverse_matrix.h"

#include <cmath>

#include "console_float.h"

namespace tovik {
namespace {

float negate_flush(float v) {
    const float n = -v;
    return std::fpclassify(n) == FP_SUBNORMAL ? std::copysign(0.0f, n) : n;
}

}  // namespace

std::array<float, 16> rigid_inverse_matrix4(const std::array<float, 16>& m) {
    std::array<float, 16> r = m;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r[row * 4 + col] = m[col * 4 + row];
    if (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f) return r;
    const float nx = negate_flush(m[12]);
    const float ny = negate_flush(m[13]);
    const float nz = negate_flush(m[14]);
    for (int j = 0; j < 3; ++j) {
        // The x and y products are summed before z joins; another grouping could round
        // differently.
        const float inner = add_flush_denormal(mul_flush_denormal(r[4 + j], ny),
                                               mul_flush_denormal(r[j], nx));
        r[12 + j] = add_flush_denormal(mul_flush_denormal(r[8 + j], nz), inner);
    }
    return r;
}

}  // namespace tovik
