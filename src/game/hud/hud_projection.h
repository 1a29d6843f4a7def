#pragma once
// The HUD's perspective projection with the console's float rules, which the
// world's security cameras also use to tell whether a point is in view. It
// lives in the header: the world borrows it without linking the HUD, which
// sits above the world through its interface-element screen.

#include "console_float.h"
#include "console_matrix.h"
#include "zh_math.h"

namespace tovik {

// The projection record of the HUD's camera: the matrix, then -near,
// 1 / near, far and 1 / far.
struct HudPerspective {
    ConsoleMatrix matrix{};
    float minus_near = 0.0f;
    float inverse_near = 0.0f;
    float far_distance = 0.0f;
    float inverse_far = 0.0f;
};

// x scale 1 / tan(angle), y scale 1 / (0.75 tan(angle)), z terms
// (near + far) / (far - near) and -(2 far near) / (far - near), and w = view
// z; every product, sum and quotient flushed, a zero divisor saturating.
inline HudPerspective hud_perspective(float angle, float near_distance, float far_distance) {
    const float tangent = zh_math::tanf(angle);
    const float x_scale = div_flush_denormal(1.0f, tangent);
    const float y_scale = div_flush_denormal(1.0f, mul_flush_denormal(0.75f, tangent));
    const float depth = sub_flush_denormal(far_distance, near_distance);
    const float z_scale =
        div_flush_denormal(add_flush_denormal(near_distance, far_distance), depth);
    const float z_offset = div_flush_denormal(
        -mul_flush_denormal(mul_flush_denormal(2.0f, far_distance), near_distance), depth);
    HudPerspective out;
    out.matrix = {x_scale, 0, 0,       0, 0, y_scale, 0,        0,
                  0,       0, z_scale, 1, 0, 0,       z_offset, 0};
    out.minus_near = -near_distance;
    out.inverse_near = div_flush_denormal(1.0f, near_distance);
    out.far_distance = far_distance;
    out.inverse_far = div_flush_denormal(1.0f, far_distance);
    return out;
}

// The row times the matrix, each column summed from row 0 down with every
// product and partial sum flushed.
inline ConsoleVector row_times_matrix(const ConsoleVector& row, const ConsoleMatrix& m) {
    ConsoleVector out{};
    for (int j = 0; j < 4; ++j) {
        float sum = mul_flush_denormal(row[0], m[j]);
        for (int k = 1; k < 4; ++k)
            sum = add_flush_denormal(sum, mul_flush_denormal(row[k], m[k * 4 + j]));
        out[j] = sum;
    }
    return out;
}

// m x the perspective, row by row.
inline ConsoleMatrix view_projection(float angle, float near_distance, float far_distance,
                                     const ConsoleMatrix& m) {
    const ConsoleMatrix projection = hud_perspective(angle, near_distance, far_distance).matrix;
    ConsoleMatrix out{};
    for (int i = 0; i < 4; ++i) {
        const ConsoleVector row = row_times_matrix({m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]},
                                                   projection);
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = row[j];
    }
    return out;
}

// A point p is in view when p times the result gives x, y and z within
// +-|w|.
inline ConsoleMatrix perspective_view_matrix(float half_angle, float near_distance,
                                             float far_distance, const ConsoleMatrix& view) {
    return view_projection(half_angle, near_distance, far_distance, view);
}

}  // namespace tovik
