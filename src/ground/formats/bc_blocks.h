#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik {

// Raises unless the block size is 8 (BC1) or 16 (BC3).
void check_bc_block_size(std::uint32_t block_size);

// Bytes of a w x h level: whole 4 x 4 blocks times the block size. Saturates at
// the largest u64 for sizes no file can hold.
std::uint64_t bc_level_size(std::uint32_t width, std::uint32_t height, std::uint32_t block_size);

// The four R, G, B entries of a BC1 colour block. Four-colour mode when forced
// (BC3) or when colour 0 > colour 1; otherwise entry 3 is black.
std::array<std::array<std::uint8_t, 3>, 4> bc1_palette(std::uint16_t colour0, std::uint16_t colour1,
                                                       bool four_colour_forced);

// The eight alpha values of a BC3 alpha block.
std::array<std::uint8_t, 8> bc3_alpha_palette(std::uint8_t alpha0, std::uint8_t alpha1);

// Decodes one BC1 (block size 8) or BC3 (16) level to RGBA, width x height x 4
// bytes; blocks on the right and bottom edges are clipped.
std::vector<std::uint8_t> decode_bc_texture(std::span<const std::uint8_t> level, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t block_size);

}  // namespace tovik
