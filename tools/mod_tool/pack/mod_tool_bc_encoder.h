#pragma once
// The tool's BC1/BC3 encoder and DDS writer for the handheld build's
// textures. Indices are chosen against the game's own decoder palettes, so
// the error minimised is the error the game shows. Deterministic and free of
// shared state: worker threads run it on their own pictures at once.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik::mod_tool {

struct Bc3AlphaFit {
    int a0 = 0;
    int a1 = 0;
    std::array<std::uint8_t, 16> indices{};
    std::int64_t error = 0;
};

struct Bc1ColourFit {
    std::uint16_t c0 = 0;
    std::uint16_t c1 = 0;
    std::array<std::uint8_t, 16> indices{};
    std::int64_t error = 0;
};

using BlockAlphas = std::array<int, 16>;
using BlockColours = std::array<std::array<int, 3>, 16>;

struct BlockTexture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t block_bytes = 0;  // 8 BC1, 16 BC3
    std::vector<std::vector<std::uint8_t>> levels;  // top level first
};

// One RGBA8 level (rows from the top) as BC1 (8) or BC3 (16) blocks.
std::vector<std::uint8_t> compress_bc(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t block_bytes);

// Fills the 8-byte alpha part of a BC3 block.
void encode_bc3_alpha_block(std::span<std::uint8_t, 8> out, const BlockAlphas& alphas);
Bc3AlphaFit fit_bc3_alpha(const BlockAlphas& alphas, int a0, int a1);

Bc1ColourFit encode_bc1_colour_block(const BlockColours& colours);
Bc1ColourFit fit_bc1_colours(const BlockColours& colours, std::uint16_t first,
                             std::uint16_t second);

std::uint16_t pack_rgb565(float r, float g, float b);

// The whole DDS file ("DXT1" or "DXT5") of a level chain.
std::vector<std::uint8_t> write_dds(const BlockTexture& texture);

}  // namespace tovik::mod_tool
