/*
 * Defines the resource destructors and the size arithmetic of texture images: a format code gives
 * a unit size and a block edge, from which row bytes and row counts follow.
 */
#include "gfx_resources.h"

#include <stdexcept>
#include <string>

namespace tovik::gfx {

Resource::~Resource() = default;
Buffer::~Buffer() = default;
Texture::~Texture() = default;
BlendState::~BlendState() = default;
DepthState::~DepthState() = default;
RasterState::~RasterState() = default;
SamplerState::~SamplerState() = default;

FormatLayout format_layout(std::uint8_t format) {
    switch (format) {
        case format_rgba8:
        case format_bgra8:
        case format_r32f:
        case format_d24s8:
            return {4, 1};
        case format_r8:
            return {1, 1};
        case format_bc1:
            return {8, 4};
        case format_bc3:
            return {16, 4};
        default:
            throw std::runtime_error("gfx: unknown texture format code " + std::to_string(format) +
                                     ".");
    }
}

std::uint64_t format_row_bytes(std::uint8_t format, std::uint32_t width) {
    const FormatLayout layout = format_layout(format);
    // Rounds up to whole blocks, in 64 bits so that a width near the 32-bit limit cannot wrap: 5
    // texels of format_bc1 take 2 blocks, 16 bytes.
    const std::uint64_t units = (std::uint64_t{width} + layout.block - 1) / layout.block;
    return units * layout.unit_bytes;
}

std::uint32_t format_rows(std::uint8_t format, std::uint32_t height) {
    const FormatLayout layout = format_layout(format);
    return static_cast<std::uint32_t>((std::uint64_t{height} + layout.block - 1) / layout.block);
}

std::uint32_t mip_extent(std::uint32_t extent, std::uint32_t mip) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard; an extent of 5 gives 5,
    // 2, 1, 1.
    const std::uint32_t value = mip >= 32 ? 0 : extent >> mip;
    return value == 0 ? 1 : value;
}

}  // namespace tovik::gfx
