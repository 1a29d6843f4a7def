#pragma once
// The texture memory table of validate: what the recorded replacement images
// cost per level with full mip chains, on the PC (no cap) and on the Tesk
// (a 64 MB cap, images halved but never below the texture they replace),
// against the Tesk's CDRAM and RAM pools; then the largest images and the
// replacement models' images.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mod_tool_findings.h"
#include "texture_memory_cap.h"

namespace tovik::mod_tool {

using TextureFootprint = mods::ImageFootprint;

// The Tesk's cap on replacement textures.
inline constexpr std::uint64_t tesk_texture_cap = 67108864;

struct LargestImage {
    std::string label;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t bytes = 0;
};

// What the texture checks record: footprints by level (the empty level
// counts in every level; "FRONTEND/<screen>" is a front-end screen) and one
// item per recorded image.
struct TextureMemoryRecord {
    std::map<std::string, std::vector<TextureFootprint>, std::less<>> levels;
    std::vector<LargestImage> largest;
};

// The bytes of a full mip chain from width x height down to 1 x 1: 4 bytes a
// texel, or ceil(w/4) * ceil(h/4) blocks of block_bytes.
std::uint64_t mip_chain_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t block_bytes);

// The table and the largest images when any image was recorded, then the
// model images line when models brought images.
void print_texture_memory_report(const TextureMemoryRecord& record, std::uint64_t model_images,
                                 std::uint64_t model_image_bytes, ValidateCounts& counts);

}  // namespace tovik::mod_tool
