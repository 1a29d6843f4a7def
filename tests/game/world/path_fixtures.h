#pragma once
// Pathed population objects for the world tests.

#include <bit>
#include <cstdint>
#include <vector>

#include "population.h"

namespace tovik::test {

// A kind-2 object on a path through `points` (rotations default to none).
inline PopulationObject pathed_object(const std::vector<PopulationVec3>& points, std::uint32_t mode,
                                      float file_speed, float end_delay = 0.0f,
                                      std::vector<PopulationVec4> rotations = {},
                                      std::uint32_t id = 7) {
    PopulationObject object;
    object.kind = 2;
    object.id = id;
    object.model = "lift.wxm";
    object.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    object.path_mode = mode;
    object.path_delay = std::bit_cast<std::uint32_t>(end_delay);
    object.path_speed = file_speed;
    object.path_points = points;
    if (rotations.empty()) rotations.assign(points.size(), PopulationVec4{0, 0, 0, 1});
    object.path_rotations = std::move(rotations);
    return object;
}

}  // namespace tovik::test
