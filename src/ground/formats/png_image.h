#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tovik {

// A decoded image: 8-bit R, G, B, A per pixel, rows from top to bottom.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes a non-interlaced PNG of any standard colour type and bit depth into
// 8-bit RGBA. Chunk CRCs are always checked.
Image read_png(std::span<const std::uint8_t> bytes);

// Writes 8-bit RGBA as a PNG with one stored zlib stream and no row filtering.
std::vector<std::uint8_t> write_png(const Image& image);

// Appends one chunk (length, four-character type, data, CRC) to `out`.
void write_png_chunk(std::string_view type, std::span<const std::uint8_t> data,
                     std::vector<std::uint8_t>& out);

}  // namespace tovik
