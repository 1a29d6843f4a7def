#pragma once
// The HUD's own float routines, with the console's rules: every product,
// sum and quotient flushes a denormal to a zero of its sign, a zero divisor
// saturates to the largest float, and the trigonometry is the console's.
// The callouts, the target locks and the map screen share them, and the
// render camera through which all three project points onto the screen.

#include <array>
#include <optional>

#include "console_matrix.h"
#include "gui_triangles.h"

namespace tovik {

// a / b; b = 0 gives the largest float with the sign of a * b, 0 / 0 the
// positive largest float.
float hud_divide(float a, float b);
// arccos(x) for |x| <= 1; a finite x outside gives 0 / 0 by hud_divide; a
// non-finite one goes to the console's arccosine, which refuses it.
float hud_acos(float x);
// (x, y, z) / its length; a length of 0 scales by the largest float.
std::array<float, 3> hud_normalize3(float x, float y, float z);
// The rotation by the angle about the unit axis, for row vectors.
ConsoleMatrix hud_axis_rotation(float angle, float x, float y, float z);
// The row vector times the matrix, each column x m0 + y m1 + z m2 + w m3.
ConsoleVector hud_transform(const ConsoleVector& v, const ConsoleMatrix& m);

// The camera a point is projected through (88 bytes on the console):
// viewport left, top, width and height, near and far, the projection.
struct HudRenderCamera {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float near_distance = 0.0f;
    float far_distance = 0.0f;
    ConsoleMatrix projection{};
};

// The map screen's view of the level: its map matrix and render camera.
struct HudMapView {
    ConsoleMatrix map{};
    HudRenderCamera camera;
};

// The point through the projection (after the y/z swap) to screen x and y,
// depth between near and far, and w 1.
ConsoleVector project_to_screen(const HudRenderCamera& camera, const ConsoleVector& point);

// The map screen's render camera: near 1.25 and the map screen's
// projection of this angle, 1.25 and far.
HudRenderCamera make_map_render_camera(float angle, float far_distance,
                                       const std::array<float, 4>& viewport);

// The projection with its rows and its columns 1 and 2 exchanged: the
// HUD's perspective takes its depth on z, while the cameras of the world
// (and the map's) look along y; the projection of a point to the screen
// exchanges the clip's y and z after the matrix, so exchanging on both
// sides takes the depth from y and the height from z.
ConsoleMatrix depth_along_y_projection(const ConsoleMatrix& projection);

// The GUI's perspective camera record for the HUD's camera-space elements
// (x right, y ahead, z up, as the lock tracker places them): the y/z swap,
// then the HUD's perspective of the horizontal half angle, near and far,
// which takes its depth on z; no further x or y scale.
GuiViewProjection hud_gui_camera(float half_angle, float near_distance, float far_distance);

}  // namespace tovik
