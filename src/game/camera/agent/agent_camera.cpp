/*
 * Derives a figure's own rotation first, because both the projection and the view depend on it.
 * The view starts as identity, takes the preset's x, y and z turns in that order, then its
 * placement row, and last the figure's rotation.
 */
#include "agent_camera.h"

#include <cmath>

#include "appearance_keys.h"
#include "zh_rotation.h"

namespace tovik {

AgentCameraMatrices agent_camera_matrices(const AgentCameraPreset& p,
                                          const std::array<float, 4>& a) {
    for (float v :
         {p.half_fov, p.eye_x, p.eye_y, p.eye_z, p.angle_x, p.angle_y, p.angle_z, a[0], a[1], a[2]})
        if (!std::isfinite(v)) raise_appearance_error(0x0028d870, "a non-finite agent camera");
    AgentCameraMatrices out;
    out.figure = gui::figure_rotation(a[0], a[1], a[2]);
    out.projection = figure_camera_projection(out.figure, {p.eye_x, -p.eye_y, p.eye_z}, p.half_fov,
                                              2.0f, 15000.0f);
    gui::FigureMatrix view{};
    for (int i = 0; i < 4; ++i) view[i][i] = 1.0f;
    const float axes[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const float angles[3] = {p.angle_x, p.angle_y, p.angle_z};
    for (int k = 0; k < 3; ++k) {
        ZhMatrix turn{};
        zh_axis_angle_matrix(turn, axes[k][0], axes[k][1], axes[k][2], angles[k]);
        zh_rotate_rows(view, turn);
    }
    // Written after the preset turns, so they can't move the placement; the figure's rotation
    // below comes later and does turn this row.
    view[3] = {0.0f, 0.0f, -3.0f, 1.0f};
    if (a[0] != 0.0f || a[1] != 0.0f || a[2] != 0.0f || a[3] != 0.0f)
        zh_rotate_rows(view, out.figure);
    out.view = view;
    return out;
}

}  // namespace tovik
