#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "png_image.h"

namespace tovik {

// The block-compressed view of a DDS file: its levels point into the file.
struct DdsLevels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t block_size = 0;                       // 8 (BC1) or 16 (BC3)
    std::vector<std::span<const std::uint8_t>> levels;  // level 0 first
};

// Size and kind of an image file, read from its first bytes.
struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t block_size = 0;  // 8 or 16 for a block-compressed DDS, else 0
};

// 8 (BC1), 16 (BC3) or 0 (anything else) for a span starting with "DDS ".
std::uint32_t dds_block_size(std::span<const std::uint8_t> bytes);

// The levels of a BC1 or BC3 DDS file; nothing for other files.
std::optional<DdsLevels> read_dds_levels(std::span<const std::uint8_t> bytes);

// Decodes an uncompressed 32-bit, BC1 or BC3 DDS file (level 0 only).
Image read_dds(std::span<const std::uint8_t> bytes);

// A DDS or PNG file, chosen by its first bytes.
Image read_image(std::span<const std::uint8_t> bytes);

// Width, height and block size from the first bytes of a PNG or DDS file.
ImageInfo read_image_info(std::span<const std::uint8_t> bytes);

}  // namespace tovik
