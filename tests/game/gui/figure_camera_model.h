#pragma once
// Random figure cameras with the matrices a numpy model works out for them
// (make_figure_camera_model.py), as float bit patterns.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

struct FigureCameraCase {
    std::array<std::uint32_t, 16> view;
    std::array<std::uint32_t, 3> eye;
    double half_fov;
    double near_plane;
    double far_plane;
    std::array<std::uint32_t, 16> expected;
};

extern const std::vector<FigureCameraCase> kFigureCameraCases;

}  // namespace tovik::test
