#pragma once
// What the terrain relighting keeps per terrain batch: the batch's lighting
// (its vertex range, its box, the point lights gathered for it and the light
// set whose on-mask switches them) and its relight state, the last two light
// states it was lit with and the colours of the older one, so that a light
// switched back and forth swaps colours instead of relighting them.

#include <array>
#include <cstdint>
#include <vector>

#include "terrain_lights.h"

namespace tovik {

inline constexpr std::size_t kTerrainBatchLightLimit = 32;

struct TerrainBatchLighting {
    std::uint64_t first_vertex = 0;
    std::uint64_t vertex_count = 0;
    std::array<float, 4> box_min{};
    std::array<float, 4> box_max{};
    std::vector<TerrainLight> lights;  // gathered, at most 32
    std::int32_t light_set = -1;       // -1: no light set
};

struct TerrainRelightState {
    static constexpr std::uint8_t kCurrentValid = 1;
    static constexpr std::uint8_t kAlternateSaved = 2;
    std::uint8_t flags = 0;
    std::vector<TerrainLight> current;
    std::vector<TerrainLight> alternate;
    std::vector<float> saved_colours;  // three a vertex, of the alternate state
};

// The batch's gathered lights whose bit is set in `mask`, in order.
std::vector<TerrainLight> terrain_lights_on(const TerrainBatchLighting& batch, std::uint32_t mask);

}  // namespace tovik
