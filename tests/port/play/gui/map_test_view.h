#pragma once
// A HUD map camera's view set directly for the map tests: looking along +z
// at a point, turned about z, from halfway between the camera's near and
// far planes. The map's views keep their depth in y and the screen's
// vertical in z, so the world's z goes to the view's y and the world's y to
// its z.

#include <array>
#include <cmath>

#include "console_matrix.h"
#include "hud_map_camera.h"

namespace tovik::test {

inline ConsoleMatrix map_view_at(const HudMapCamera& camera, const std::array<float, 3>& at, float turn = 0.0f) {
    const float c = std::cos(turn), s = std::sin(turn);
    const float depth = (camera.near_distance + camera.far_distance) / 2.0f;
    const float x = -at[0], y = -at[1];
    return {c, 0, s, 0, -s, 0, c, 0, 0, 1, 0, 0, x * c - y * s, depth - at[2], x * s + y * c, 1};
}

}  // namespace tovik::test
