#pragma once
// The orientation, the camera and the placement of the 3-D figures some GUI
// screens show (the loadout and scores figures, the agent model). Matrices
// are 4x4 floats row by row with the translation in row 3; points are row
// vectors. Every value computed must be finite: otherwise the operation
// fails with "0035b390: a non-finite stats figure camera or placement".

#include <array>

#include "zh_rotation.h"

namespace tovik::gui {

using FigureMatrix = ZhMatrix;
using FigurePoint = std::array<float, 3>;

// The rotation of the three angles (radians) with the console's own sines
// and cosines.
FigureMatrix figure_rotation(float x, float y, float z);

// The point times M's upper 3x3 (no translation).
FigurePoint figure_transform_point(const FigureMatrix& m, const FigurePoint& point);

// The projection-view matrix of a camera at the eye offset `eye` in view V,
// looking along V's row 1; a record without a positive half field of view
// and near < far fails with "003754a0: a camera record without a positive
// half fov and near < far".
FigureMatrix figure_camera(const FigureMatrix& view, const FigurePoint& eye, double half_fov,
                           double near_plane, double far_plane);

// figure_camera with the eye at (0, -5, 1.5), a half field of view of 0.5236
// and depths 1 to 40.
FigureMatrix default_figure_camera(const FigureMatrix& view);

struct FigurePlacement {
    std::array<float, 4> orientation{};  // quaternion
    std::array<float, 4> position{};
};

// The figure turned about x, then y, then z, moved to `position` and then
// turned by the reference matrix's rotation.
FigurePlacement figure_placement(const std::array<float, 3>& angles,
                                 const std::array<float, 4>& position,
                                 const FigureMatrix& reference);

}  // namespace tovik::gui

namespace tovik {

// The figure camera's perspective projection (1 / tan(half_fov) across, 4/3
// of it upward, the near and far planes) combined with the figure rows and
// the eye position: gui::figure_camera under the name the camera code uses.
inline gui::FigureMatrix figure_camera_projection(const gui::FigureMatrix& figure,
                                                  const gui::FigurePoint& eye, float half_fov,
                                                  float near_plane, float far_plane) {
    return gui::figure_camera(figure, eye, half_fov, near_plane, far_plane);
}

}  // namespace tovik
