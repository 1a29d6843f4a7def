/*
 * Turns one level of BC1 or BC3 blocks into tightly packed RGBA8 and computes how many bytes such
 * a level takes. The decoder checks block size, extent and buffer length up front, then walks the
 * blocks with a moving pointer and no further range checks. Each 4 x 4 block yields a colour
 * palette, and for BC3 an alpha palette as well, from which packed per-texel indices pick the
 * output bytes. No state outlives a call, and failures are thrown as std::runtime_error.
 */
#include "bc_blocks.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovik {
namespace {

// Copies the top bits of each field into the freed low bits, so that 0 stays 0 and the largest
// value reaches 255: a red of 31 gives 248 | 7 = 255, a green of 32 gives 128 | 2 = 130.
std::array<std::uint8_t, 3> expand565(std::uint16_t c) {
    const unsigned r5 = (c >> 11) & 0x1Fu;
    const unsigned g6 = (c >> 5) & 0x3Fu;
    const unsigned b5 = c & 0x1Fu;
    return {std::uint8_t((r5 << 3) | (r5 >> 2)), std::uint8_t((g6 << 2) | (g6 >> 4)),
            std::uint8_t((b5 << 3) | (b5 >> 2))};
}

std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

}  // namespace

void check_bc_block_size(std::uint32_t block_size) {
    if (block_size != 8 && block_size != 16)
        throw std::runtime_error("Block-compressed texture: " + std::to_string(block_size) +
                                 " bytes a block (BC1 8, BC3 16)");
}

std::uint64_t bc_level_size(std::uint32_t width, std::uint32_t height, std::uint32_t block_size) {
    // Widened before the addition, so a width near 2^32 cannot wrap. A 5 x 5 level of 8-byte
    // blocks takes 2 * 2 * 8 = 32 bytes.
    const std::uint64_t bw = (std::uint64_t(width) + 3) / 4;
    const std::uint64_t bh = (std::uint64_t(height) + 3) / 4;
    const std::uint64_t blocks = bw * bh;  // at most 2^60
    // Tested by division because the product itself could wrap: 2^60 blocks of 16 bytes would come
    // out as 0, and any buffer would then pass for long enough.
    if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * block_size;
}

std::array<std::array<std::uint8_t, 3>, 4> bc1_palette(std::uint16_t colour0, std::uint16_t colour1,
                                                       bool four_colour_forced) {
    std::array<std::array<std::uint8_t, 3>, 4> p{};
    p[0] = expand565(colour0);
    p[1] = expand565(colour1);
    // The raw 16-bit values are compared, not the expanded colours. Equal values select the
    // three-colour mode unless four colours are forced.
    const bool four = four_colour_forced || colour0 > colour1;
    for (std::size_t c = 0; c < 3; ++c) {
        const unsigned a = p[0][c];
        const unsigned b = p[1][c];
        if (four) {
            // Division truncates: 255 and 0 give 170 here and 85 for the next entry.
            p[2][c] = std::uint8_t((2 * a + b) / 3);
            p[3][c] = std::uint8_t((a + 2 * b) / 3);
        } else {
            p[2][c] = std::uint8_t((a + b) / 2);
            p[3][c] = 0;
        }
    }
    return p;
}

std::array<std::uint8_t, 8> bc3_alpha_palette(std::uint8_t alpha0, std::uint8_t alpha1) {
    std::array<std::uint8_t, 8> p{};
    const unsigned a0 = alpha0;
    const unsigned a1 = alpha1;
    p[0] = alpha0;
    p[1] = alpha1;
    // The order of the endpoints selects the mode. 255 and 0 give six steps between them, starting
    // at 6 * 255 / 7 = 218; 0 and 255 give four, starting at 255 / 5 = 51, plus fixed 0 and 255.
    // Equal endpoints take the second mode.
    if (a0 > a1) {
        for (unsigned k = 2; k <= 7; ++k) p[k] = std::uint8_t(((8 - k) * a0 + (k - 1) * a1) / 7);
    } else {
        for (unsigned k = 2; k <= 5; ++k) p[k] = std::uint8_t(((6 - k) * a0 + (k - 1) * a1) / 5);
        p[6] = 0;
        p[7] = 255;
    }
    return p;
}

std::vector<std::uint8_t> decode_bc_texture(std::span<const std::uint8_t> level,
                                            std::uint32_t width, std::uint32_t height,
                                            std::uint32_t block_size) {
    check_bc_block_size(block_size);
    if (width == 0 || height == 0) throw std::runtime_error("Block-compressed texture of no size");
    // The block loop relies on this check for every read. A longer buffer is accepted and its tail
    // ignored.
    if (level.size() < bc_level_size(width, height, block_size))
        throw std::runtime_error("Block-compressed level truncated");

    const bool bc3 = block_size == 16;
    const std::size_t stride = std::size_t(width) * 4;
    std::vector<std::uint8_t> out(stride * height, 0);
    const std::uint32_t blocks_x = (width + 3) / 4;
    const std::uint32_t blocks_y = (height + 3) / 4;
    const std::uint8_t* block = level.data();
    for (std::uint32_t by = 0; by < blocks_y; ++by) {
        // The pointer runs on from one block row to the next, as blocks are stored row by row
        // without padding.
        for (std::uint32_t bx = 0; bx < blocks_x; ++bx, block += block_size) {
            std::array<std::uint8_t, 8> alphas{};
            std::uint64_t alpha_bits = 0;
            const std::uint8_t* colour = block;
            // A BC3 block starts with two alpha endpoints and 48 bits of indices, low byte first;
            // its colour half follows at byte 8.
            if (bc3) {
                alphas = bc3_alpha_palette(block[0], block[1]);
                for (int i = 0; i < 6; ++i) alpha_bits |= std::uint64_t(block[2 + i]) << (8 * i);
                colour = block + 8;
            }
            const std::uint16_t c0 = le16(colour);
            const std::uint16_t c1 = le16(colour + 2);
            const auto palette = bc1_palette(c0, c1, bc3);
            const bool three_colour = !bc3 && c0 <= c1;
            const std::uint32_t indices = std::uint32_t(colour[4]) | std::uint32_t(colour[5]) << 8 |
                                          std::uint32_t(colour[6]) << 16 |
                                          std::uint32_t(colour[7]) << 24;
            // Clips blocks that hang over the edge: with a height of 6 the second block row writes
            // only 2 texel rows.
            const std::uint32_t rows = std::min<std::uint32_t>(4, height - by * 4);
            const std::uint32_t cols = std::min<std::uint32_t>(4, width - bx * 4);
            for (std::uint32_t ty = 0; ty < rows; ++ty) {
                std::uint8_t* dst =
                    out.data() + (std::size_t(by) * 4 + ty) * stride + std::size_t(bx) * 16;
                for (std::uint32_t tx = 0; tx < cols; ++tx, dst += 4) {
                    // Counts within the full 4 x 4 block even when it is clipped, otherwise the
                    // indices would shift. Column 1 of row 2 is texel 9: colour bits 18 and 19,
                    // alpha bits 27 to 29.
                    const unsigned t = ty * 4 + tx;
                    const unsigned ci = (indices >> (2 * t)) & 3u;
                    dst[0] = palette[ci][0];
                    dst[1] = palette[ci][1];
                    dst[2] = palette[ci][2];
                    if (bc3)
                        dst[3] = alphas[(alpha_bits >> (3 * t)) & 7u];
                    else
                        dst[3] = three_colour && ci == 3 ? 0 : 255;
                }
            }
        }
    }
    return out;
}

}  // namespace tovik
