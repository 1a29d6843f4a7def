#pragma once
// Scene draw hook 002b1cb0: the ripples and splash rings of the world's
// water effects drawn as textured quads with the level's special-effect
// textures, through the shatter-piece path of the play session's second
// particle renderer (the one that also draws the decals). When the frame's
// particle objects were not entered in the draw list, the hook then draws
// the ones still waiting.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <vector>

#include "tdx_texture.h"
#include "water_draw_records.h"

namespace tovik {
class ParticleRenderer;
class WaterEffectSet;
}  // namespace tovik

namespace tovik::play {

struct WaterEffectDraw {
    ParticleRenderer* renderer = nullptr;    // the decal particle renderer
    const WaterEffectSet* water = nullptr;   // the water sink's set; none: no water drawn
    WaterTextureFrames* texture_frames = nullptr;
    // The level's SPECFX.HOG textures with their animation frames, by handle;
    // each base image is registered under its handle at level start.
    const std::vector<Texture>* effect_textures = nullptr;
    std::uint64_t triangle_total = 0;  // the frame's water triangles, summed over frames
    std::set<std::uint32_t> capture;
    std::uint32_t frame = 0;
    std::ostream* out = nullptr;
    bool particles_on = false;
    bool objects_in_draw_list = false;
    // Draws every particle object still at draw state 0, in index order.
    std::function<void()> draw_waiting_particle_objects;
};

// The renderer's texture key of a water texture's animation frame: the
// handle for frame 0, else handle x 256 + 0x10000 + frame.
std::int32_t water_texture_key(std::uint32_t handle, std::int32_t frame);

void draw_water_effects(WaterEffectDraw& draw);

}  // namespace tovik::play
