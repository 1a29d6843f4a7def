#pragma once
// The HUD's perspective projection with the console's float rules, which the
// world's security cameras also use to tell whether a point is in view. It
// lives in the header: the world borrows it without linking the HUD, which
// sits above the world through its interface-element screen.

#include "console_float.h"
#include "console_matrix.h"
#include "zh_math.h"

namespace tovik {

// view x P, where P has x scale 1 / tan(half angle), y scale
// 1 / (tan(half angle) x 0.75), z terms (near + far) / (far - near) and
// -(2 far near) / (far - near), and w = view z; every product, sum and
// quotient flushed. A point p is in view when p times the result gives x, y
// and z within +-|w|.
inline ConsoleMatrix perspective_view_matrix(float half_angle, float near_distance,
                                             float far_distance, const ConsoleMatrix& view) {
    const float tangent = zh_math::tanf(half_angle);
    const float x_scale = div_flush_denormal(1.0f, tangent);
    const float y_scale = div_flush_denormal(1.0f, mul_flush_denormal(tangent, 0.75f));
    const float depth = sub_flush_denormal(far_distance, near_distance);
    const float z_scale =
        div_flush_denormal(add_flush_denormal(near_distance, far_distance), depth);
    const float z_offset = div_flush_denormal(
        -mul_flush_denormal(mul_flush_denormal(2.0f, far_distance), near_distance), depth);
    const ConsoleMatrix projection = {x_scale, 0, 0,       0, 0, y_scale, 0,        0,
                                      0,       0, z_scale, 1, 0, 0,       z_offset, 0};
    ConsoleMatrix out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = mul_flush_denormal(view[i * 4], projection[j]);
            for (int k = 1; k < 4; ++k)
                sum = add_flush_denormal(
                    sum, mul_flush_denormal(view[i * 4 + k], projection[k * 4 + j]));
            out[i * 4 + j] = sum;
        }
    }
    return out;
}

}  // namespace tovik
