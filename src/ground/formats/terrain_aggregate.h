#pragma once
// The level's static geometry as one model and one collision mesh: the level's
// own model and collision first, then every placed object's, each object moved
// into the level by its placement first.

#include <array>
#include <cstdint>
#include <vector>

#include "col5_collision.h"
#include "population.h"
#include "wxm_model.h"

namespace tovik {

struct TerrainAggregateLimits {
    static constexpr std::uint64_t model_vertices = 10'000'000;
    static constexpr std::uint64_t model_indices = 30'000'000;
    static constexpr std::uint64_t collision_vertices = 10'000'000;
};

// Appends `piece` and `piece_collision`, renumbering their vertex, index,
// texture and material references. The limits are checked before anything
// changes ("Terrain aggregate exceeds supported limits").
void build_terrain_aggregate(WxmModel& aggregate, ColMesh& aggregate_collision,
                             const WxmModel& piece, const ColMesh& piece_collision);

// Moves an object's model and collision vertices into the level by the
// placement of its GOB record: positions by the basis and position, normals
// and material axes by the basis's inverse transpose (the basis itself when it
// is orthonormal). The basis and position are checked before anything
// changes; a later failure leaves the model partly transformed, and the
// loader abandons the level.
void transform_object_geometry(WxmModel& model, std::vector<std::array<float, 3>>& collision,
                               const PopulationObject& object);

}  // namespace tovik
