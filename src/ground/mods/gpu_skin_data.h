#pragma once
// What the scene renderer needs to skin a replacement model on the GPU: the
// model's vertices in the skinned vertex layout and the bone palette as the
// rows of its skinned programs' constant block.

#include <cstdint>
#include <span>
#include <vector>

#include "replacement_model.h"

namespace tovik::mods {

// One vertex of the skinned vertex layout (72 bytes): slots beyond the
// vertex's influence count hold bone 0 and weight 0.
struct GpuVertex {
    float position[3];
    float normal[3];
    float uv[2];
    std::uint8_t bones[8];
    float weights[8];
};
static_assert(sizeof(GpuVertex) == 72);

// Rows of four floats of the GPU palette: 128 bones x three position rows,
// then 128 bones x three normal rows.
inline constexpr std::size_t kGpuPaletteRows = 768;

std::vector<GpuVertex> gpu_skin_vertices(const gfx::ReplacementModel& model);

// Fills `buffer` (kGpuPaletteRows x 4 floats) with zeros, then the rows of
// every palette entry; more than 128 entries throw "GPU skin palette past the
// limit".
void write_gpu_palette(std::span<const gfx::SkinPaletteEntry> palette, std::span<float> buffer);

}  // namespace tovik::mods
