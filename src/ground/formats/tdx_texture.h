#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "png_image.h"

namespace tovik {

// A decoded texture with its levels and animation frames. TDX files decode
// into RGBA levels; textures built from block-compressed replacement images
// carry their compressed levels instead.
struct Texture {
    std::uint32_t width = 0;  // level 0
    std::uint32_t height = 0;
    bool alpha = false;  // the texture carries alpha
    // Level 0: R, G, B, A per texel, rows from top to bottom.
    std::vector<std::uint8_t> rgba;
    // Levels 1, 2, ... in the same form, each (width >> level) x (height >> level).
    std::vector<std::vector<std::uint8_t>> mips;
    std::uint32_t frame_count = 1;
    // Animation frames 1 .. frame_count - 1 of a base texture; empty in frames.
    std::vector<Texture> frames;
    // Per decoded level, the stored alpha before scaling (kept only when some
    // stored alpha exceeds 128).
    std::vector<std::vector<std::uint8_t>> raw_alpha;
    // A mod's replacement, set by the decoded-texture hook and shared by every
    // texture it stands for; the renderers draw it in this texture's place.
    std::shared_ptr<const Texture> replacement;
    // 8 (BC1) or 16 (BC3) with one byte vector per level for block-compressed
    // textures; 0 and empty otherwise.
    std::uint32_t block_size = 0;
    std::vector<std::vector<std::uint8_t>> block_compressed_levels;
};

}  // namespace tovik
