#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tovik {

// A 32-bit BMP file (54-byte header, rows top to bottom) around the given
// pixels, which are stored unchanged in the caller's channel order.
std::vector<std::uint8_t> encode_bmp(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels);

}  // namespace tovik
