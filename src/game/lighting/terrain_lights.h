#pragma once
// The point lights that brighten the terrain's baked vertex colours: the
// lights of the frame's table that reach a terrain batch (the best six),
// which of them reach each strip, and the strip's colours recomputed from
// its base colours. The arithmetic follows the vector unit's number rules:
// a NaN is refused, an infinity saturates, a denormal is a signed zero.
// Relight tasks call these on worker threads; each thread has its own
// scratch.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "level_lights.h"
#include "light_table.h"

namespace tovik {

inline constexpr std::size_t kTerrainLightsPerBatch = 6;
inline constexpr std::uint32_t kTerrainLightMask = 4;

// Colour r, g, b already times 128.
struct TerrainLight {
    std::array<float, 3> position{};
    float reach = 0.0f;
    std::array<float, 3> colour{};
    float attenuation_start = 0.0f;
    bool operator==(const TerrainLight&) const = default;
};

struct TerrainSphere {
    std::array<float, 3> centre{};
    float radius = 0.0f;
    bool failed = false;  // computing it raised an error
};

// A terrain vertex: floats 0 to 2 the position, 8 to 10 the colour
// (1.0 = 128 in the byte scale).
using TerrainVertex = std::array<float, 15>;

void select_terrain_lights(const LevelLights& lights, const LightTable& table,
                           const std::array<float, 4>& box_min, const std::array<float, 4>& box_max,
                           std::uint32_t mask, std::vector<TerrainLight>& out);

std::uint32_t terrain_reach_mask(std::span<const TerrainLight> lights, const TerrainSphere& sphere);

TerrainSphere terrain_bounds_sphere(const std::array<float, 3>& minimum,
                                    const std::array<float, 3>& maximum);

// Rewrites the colours of `vertices` (the strip's) from `base_colours`
// (three bytes a vertex) and the lights; `vertex_count` is the strip's.
void relight_terrain_span(std::span<const TerrainLight> lights, const TerrainSphere& sphere,
                          std::uint64_t vertex_count, std::span<const std::uint8_t> base_colours,
                          std::span<TerrainVertex> vertices);

// "--terrain-light-memo": skips vertices certainly out of a light's reach.
void set_terrain_light_memo(bool on);
bool terrain_light_memo();

}  // namespace tovik
