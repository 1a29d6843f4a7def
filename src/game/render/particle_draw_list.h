#pragma once
// The particle renderer's draw list: clip-space vertices, heat-haze copy
// boxes and per-batch runs built from the particle system's sprite batches.
// Building it touches no device, so the particle tail builds it on a worker
// thread and the renderer records it later.

#include <cstdint>
#include <functional>
#include <vector>

#include "particle_sprite_batch.h"

namespace tovik {

namespace gfx {
class Texture;
}

// Pixels of the colour target under one heat-haze sprite, copied before the
// sprite is drawn; right >= left and bottom >= top always.
struct HazeCopyBox {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t front = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    std::uint32_t back = 1;
};

struct ParticleRun {
    std::int32_t first_vertex = 0;
    std::int32_t vertex_count = 0;
    // Owned by the renderer's texture caches.
    gfx::Texture* texture = nullptr;
    // 0 to 3 particle blends, 4 the shatter blend, -1 heat haze.
    std::int32_t blend_index = 0;
};

inline constexpr std::size_t kParticleVertexFloats = 9;
inline constexpr std::size_t kHeatHazeVertexFloats = 11;
inline constexpr std::int32_t kHeatHazeBlend = -1;

struct ParticleDrawList {
    // When false the renderer takes targets and size from the scene at
    // recording time.
    bool has_targets = false;
    gfx::Texture* colour_target = nullptr;
    gfx::Texture* depth_target = nullptr;
    gfx::Texture* frame_alpha_target = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // x, y, z, u, v, r, g, b, a per vertex.
    std::vector<float> particle_vertices;
    // x, y, z, u, v, ScreenFxBuf s, t, r, g, b, a per vertex.
    std::vector<float> heat_haze_vertices;
    std::vector<HazeCopyBox> copy_boxes;
    std::vector<ParticleRun> runs;
};

using ParticleTextureLookup = std::function<gfx::Texture*(const particle::ParticleDefinition*)>;

// The blend that reproduces a batch's RQ ALPHA_1 equation; an equation the
// renderer has no blend for fails.
std::int32_t particle_blend_index(std::uint64_t alpha_1);

// Fills the list's vertices, copy boxes and runs (its target fields are left
// alone) for a target of the given size in pixels.
void build_particle_vertices(const std::vector<particle::ParticleSpriteBatch>& batches,
                             const ParticleTextureLookup& lookup, bool screen_fx_ready,
                             bool frame_copy_ready, float width, float height,
                             ParticleDrawList& list);

}  // namespace tovik
