/*
 * Builds the rotation, camera and placement used to draw a figure. Points are row vectors: the
 * first three rows of a matrix are its axes and the last row holds the translation. Rotation and
 * point arithmetic is checked for finite results at each step, while the camera is computed in
 * double and narrowed at the end. The functions keep no state between calls.
 */
#include "gui_figure_math.h"

#include <cmath>
#include <stdexcept>

#include "aim_arithmetic.h"
#include "zh_math.h"

namespace tovik::gui {

namespace {

constexpr const char* kNonFinite = "0035b390: a non-finite stats figure camera or placement";

float finite(float x) {
    if (!std::isfinite(x)) throw std::runtime_error(kNonFinite);
    return x;
}

float mul(float a, float b) {
    return finite(a * b);
}
float add(float a, float b) {
    return finite(a + b);
}
float sub(float a, float b) {
    return finite(a - b);
}

double dot3(const std::array<float, 4>& row, const FigurePoint& p) {
    return static_cast<double>(row[0]) * p[0] + static_cast<double>(row[1]) * p[1] +
           static_cast<double>(row[2]) * p[2];
}

}  // namespace

// Angles are in radians, and three zeros give the identity.
FigureMatrix figure_rotation(float x, float y, float z) {
    const float cx = finite(zh_math::cosf(x));
    const float sx = finite(zh_math::sinf(x));
    const float cy = finite(zh_math::cosf(y));
    const float sy = finite(zh_math::sinf(y));
    const float cz = finite(zh_math::cosf(z));
    const float sz = finite(zh_math::sinf(z));
    FigureMatrix m{};
    m[0] = {sub(mul(cz, cy), mul(mul(sz, sy), sx)), add(mul(mul(cz, sy), sx), mul(sz, cy)),
            -mul(cx, sy), 0.0f};
    m[1] = {-mul(sz, cx), mul(cz, cx), sx, 0.0f};
    m[2] = {add(mul(mul(sz, cy), sx), mul(cz, sy)), sub(mul(sz, sy), mul(mul(cz, cy), sx)),
            mul(cy, cx), 0.0f};
    m[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

// Applies only the three axis rows; the translation in the last row is ignored.
FigurePoint figure_transform_point(const FigureMatrix& m, const FigurePoint& point) {
    FigurePoint out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const float px = mul(point[0], m[0][i]);
        const float py = mul(point[1], m[1][i]);
        const float pz = mul(point[2], m[2][i]);
        out[i] = add(pz, add(py, px));
    }
    return out;
}

// Depth runs along view row 1. With near 1 and far 40, b is 41/39 and c is -80/39, so depth 1
// gives -1 and depth 40 gives 40, which is 1 after division by the depth.
FigureMatrix figure_camera(const FigureMatrix& view, const FigurePoint& eye, double half_fov,
                           double near_plane, double far_plane) {
    // Written as a negated condition so that a NaN fails it too.
    if (!(half_fov > 0.0 && near_plane > 0.0 && near_plane < far_plane))
        throw std::runtime_error(
            "003754a0: a camera record without a positive half fov and near < far");
    const FigurePoint p = figure_transform_point(view, eye);
    const double k = 1.0 / std::tan(half_fov);
    // The extra 4/3 keeps proportions right on a 4 to 3 picture.
    const double k2 = k * 4.0 / 3.0;
    const double b = (near_plane + far_plane) / (far_plane - near_plane);
    const double c = far_plane * -2.0 * near_plane / (far_plane - near_plane);
    const double j = -dot3(view[1], p);
    FigureMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = {static_cast<float>(view[0][i] * k), static_cast<float>(view[2][i] * k2),
                  static_cast<float>(view[1][i] * b), view[1][i]};
    }
    out[3] = {static_cast<float>(-dot3(view[0], p) * k), static_cast<float>(-dot3(view[2], p) * k2),
              static_cast<float>(j * b + c), static_cast<float>(j)};
    return out;
}

FigureMatrix default_figure_camera(const FigureMatrix& view) {
    return figure_camera(view, {0.0f, -5.0f, 1.5f}, 0.5236, 1.0, 40.0);
}

FigurePlacement figure_placement(const std::array<float, 3>& angles,
                                 const std::array<float, 4>& position,
                                 const FigureMatrix& reference) {
    FigureMatrix q{};
    for (std::size_t i = 0; i < 4; ++i) q[i][i] = 1.0f;
    const float axes[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // Turns about x, y and z in this order; another order would give a different orientation.
    for (std::size_t a = 0; a < 3; ++a) {
        FigureMatrix turn{};
        zh_axis_angle_matrix(turn, axes[a][0], axes[a][1], axes[a][2], angles[a]);
        zh_rotate_rows(q, turn);
    }
    for (float v : position) finite(v);
    // Set after the three turns, so the figure's own angles do not move its position.
    q[3] = position;
    try {
        zh_rotate_rows(q, reference);
    } catch (const std::runtime_error&) {
        // Replaces the helper's message with the one used throughout this namespace.
        throw std::runtime_error(kNonFinite);
    }
    Matrix16 flat{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) flat[r * 4 + c] = q[r][c];
    return {matrix_to_quaternion(flat), q[3]};
}

}  // namespace tovik::gui
