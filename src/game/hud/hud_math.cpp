/*
 * Does the float, vector and matrix arithmetic for the HUD and carries points through a camera to
 * the screen. Sums, differences, products and quotients go through the flushing helpers one
 * operation at a time, so the order of the operations is part of the result. Matrices are sixteen
 * floats in row order, applied to row vectors, with translation in elements 12 to 14. A camera is
 * built first, then handed with a point to the projection, which transforms, divides by w and
 * scales to the viewport. No state is kept between calls.
 */
#include "hud_math.h"

#include <cmath>

#include "console_float.h"
#include "hud_projection.h"
#include "zh_math.h"

namespace tovik {
namespace {

float hud_add(float a, float b) { return add_flush_denormal(a, b); }
float hud_sub(float a, float b) { return sub_flush_denormal(a, b); }
float hud_mul(float a, float b) { return mul_flush_denormal(a, b); }

}  // namespace

float hud_divide(float a, float b) { return div_flush_denormal(a, b); }

float hud_acos(float x) {
    // NaN fails the <= comparison, so the finiteness test must stay for it to reach acosf instead
    // of the quotient below.
    if (!std::isfinite(x) || std::fabs(x) <= 1.0f) return zh_math::acosf(x);
    return hud_divide(0.0f, 0.0f);
}

std::array<float, 3> hud_normalize3(float x, float y, float z) {
    const float squared = hud_add(hud_add(hud_mul(x, x), hud_mul(y, y)), hud_mul(z, z));
    // (3, 0, 4) gives 25, then 5, then a factor of 0.2 and (0.6, 0, 0.8). Components near 1e-20
    // have squares that flush to 0, so they scale like a zero length.
    const float factor = hud_divide(1.0f, flush_denormal(std::sqrt(squared)));
    return {hud_mul(x, factor), hud_mul(y, factor), hud_mul(z, factor)};
}

ConsoleMatrix hud_axis_rotation(float angle, float x, float y, float z) {
    const float c = zh_math::cosf(angle);
    const float s = zh_math::sinf(angle);
    const float t = hud_sub(1.0f, c);
    const float txy = hud_mul(hud_mul(t, x), y);
    const float tyz = hud_mul(hud_mul(t, y), z);
    const float tzx = hud_mul(hud_mul(t, z), x);
    const float sx = hud_mul(s, x);
    const float sy = hud_mul(s, y);
    const float sz = hud_mul(s, z);
    // A quarter turn about z has c = 0, s = 1 and t = 1, so the first row is (0, 1, 0) and x turns
    // towards y.
    return {hud_add(hud_mul(t, hud_mul(x, x)), c),
            hud_add(txy, sz),
            hud_sub(tzx, sy),
            0.0f,
            hud_sub(txy, sz),
            hud_add(hud_mul(t, hud_mul(y, y)), c),
            hud_add(tyz, sx),
            0.0f,
            hud_add(tzx, sy),
            hud_sub(tyz, sx),
            hud_add(hud_mul(t, hud_mul(z, z)), c),
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            1.0f};
}

ConsoleVector hud_transform(const ConsoleVector& v, const ConsoleMatrix& m) {
    ConsoleVector out{};
    for (int j = 0; j < 4; ++j) {
        float sum = hud_mul(v[0], m[j]);
        sum = hud_add(sum, hud_mul(v[1], m[4 + j]));
        sum = hud_add(sum, hud_mul(v[2], m[8 + j]));
        out[j] = hud_add(sum, hud_mul(v[3], m[12 + j]));
    }
    return out;
}

ConsoleVector project_to_screen(const HudRenderCamera& camera, const ConsoleVector& point) {
    // P x the y/z swap: the projection with its columns 1 and 2 exchanged.
    ConsoleMatrix swapped = camera.projection;
    // The swap works on a copy, so the caller's camera keeps its projection.
    for (int i = 0; i < 4; ++i) std::swap(swapped[i * 4 + 1], swapped[i * 4 + 2]);
    const ConsoleVector clip = hud_transform(point, swapped);
    const float k = hud_divide(1.0f, clip[3]);
    const float half_width = hud_mul(camera.width, 0.5f);
    const float half_height = hud_mul(camera.height, 0.5f);
    // With near 1.25 and far 101.25 this is 50, and a z/w of -1, 0 or 1 gives a depth of 1.25,
    // 51.25 or 101.25.
    const float half_depth = hud_mul(hud_sub(camera.far_distance, camera.near_distance), 0.5f);
    return {hud_add(hud_mul(hud_mul(half_width, k), clip[0]),
                    hud_sub(hud_add(camera.left, half_width), half_width)),
            hud_add(hud_mul(hud_mul(half_height, k), clip[1]),
                    hud_sub(hud_add(camera.top, half_height), half_height)),
            hud_add(hud_mul(hud_mul(half_depth, k), clip[2]),
                    hud_add(camera.near_distance, half_depth)),
            1.0f};
}

HudRenderCamera make_map_render_camera(float angle, float far_distance,
                                       const std::array<float, 4>& viewport) {
    HudRenderCamera camera;
    camera.left = viewport[0];
    camera.top = viewport[1];
    camera.width = viewport[2];
    camera.height = viewport[3];
    camera.near_distance = 1.25f;
    camera.far_distance = far_distance;
    // The near distance here must equal the field set above, since the projected depth is scaled
    // from the fields.
    camera.projection = view_projection(angle, 1.25f, far_distance, kConsoleIdentity);
    return camera;
}

ConsoleMatrix depth_along_y_projection(const ConsoleMatrix& projection) {
    // The permutation is its own inverse: element 6 takes element 9 and the reverse, so applying
    // the function twice restores the matrix.
    constexpr std::array<std::size_t, 4> swap = {0, 2, 1, 3};
    ConsoleMatrix out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r * 4 + c] = projection[swap[r] * 4 + swap[c]];
    return out;
}

GuiViewProjection hud_gui_camera(float half_angle, float near_distance, float far_distance) {
    const ConsoleMatrix p = view_projection(half_angle, near_distance, far_distance, kConsoleIdentity);
    // Row r of swap x P is row r of P with rows 1 and 2 exchanged.
    constexpr std::array<std::size_t, 4> swapped = {0, 2, 1, 3};
    GuiViewProjection camera;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) camera.projection[r * 4 + c] = p[swapped[r] * 4 + c];
    return camera;
}

}  // namespace tovik
