/*
 * Builds the description and the per-level pointers that a texture creation call needs. A non-zero
 * block size selects the block-compressed path, which hands over the blocks unchanged or decodes
 * each level into storage owned by the result; otherwise the RGBA buffers of the texture are
 * referenced directly. Level sizes must match exactly, and a mismatch throws before anything is
 * returned.
 */
#include "bc_texture_upload.h"

#include <algorithm>
#include <stdexcept>

#include "bc_blocks.h"
#include "gfx_device.h"
#include "gfx_resources.h"

namespace tovik {
namespace {

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// Halves per level and stops at 1: an extent of 5 gives 5, 2, 1, 1. Shifting a 32-bit value by 32
// or more is undefined, hence the separate case.
std::uint32_t level_extent(std::uint32_t extent, std::uint32_t level) {
    return level >= 32 ? 1 : std::max<std::uint32_t>(1, extent >> level);
}

}  // namespace

TextureUpload upload_texture_levels(const gfx::Device* device, const Texture& texture,
                                    bool with_mips) {
    if (texture.width == 0 || texture.height == 0) fail("Texture upload of no size");
    TextureUpload up;
    gfx::TextureDesc& desc = up.desc;
    desc.width = texture.width;
    desc.height = texture.height;
    desc.mip_levels = 1;
    desc.array_layers = 1;
    desc.samples = 1;
    desc.format = gfx::format_rgba8;
    desc.usage = gfx::usage_immutable;
    desc.bind = gfx::bind_sampled;

    if (texture.block_size != 0) {
        const std::uint32_t block = texture.block_size;
        check_bc_block_size(block);
        const auto& compressed = texture.block_compressed_levels;
        if (compressed.empty()) fail("Block-compressed texture without levels");
        const auto n = with_mips ? std::uint32_t(compressed.size()) : 1u;
        // All levels are checked before the first is used, so both the native and the decoding
        // branch can rely on their sizes.
        for (std::uint32_t i = 0; i < n; ++i) {
            if (compressed[i].size() !=
                bc_level_size(level_extent(desc.width, i), level_extent(desc.height, i), block))
                fail("Block-compressed level size mismatch");
        }
        desc.mip_levels = n;
        // Only level 0 has to be a multiple of 4; smaller levels may end in partial blocks.
        const bool native = device != nullptr && device->capabilities().block_compressed &&
                            desc.width % 4 == 0 && desc.height % 4 == 0;
        if (native) {
            desc.format = block == 8 ? gfx::format_bc1 : gfx::format_bc3;
            // The pitch is the bytes of one row of blocks, not of texels: a level 6 wide has 2
            // blocks, so 16 bytes for BC1.
            for (std::uint32_t i = 0; i < n; ++i)
                up.levels.push_back(
                    {compressed[i].data(), (level_extent(desc.width, i) + 3) / 4 * block});
            return up;
        }
        up.owned_levels.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t w = level_extent(desc.width, i);
            up.owned_levels.push_back(
                decode_bc_texture(compressed[i], w, level_extent(desc.height, i), block));
            // The pointer refers to the decoded buffer itself, which stays in place when the
            // result is moved. A copied result would still point into the buffers of the one it
            // was copied from.
            up.levels.push_back({up.owned_levels.back().data(), w * 4});
        }
        return up;
    }

    // The device reads width x height texels from level 0: a shorter buffer
    // would be read past its end.
    if (texture.rgba.size() != std::uint64_t(desc.width) * desc.height * 4)
        fail("Decoded texture size mismatch");
    up.levels.push_back({texture.rgba.data(), desc.width * 4});
    if (with_mips) {
        // The mips list starts at level 1, hence the index i - 1.
        for (std::uint32_t i = 1; i <= texture.mips.size(); ++i) {
            const std::uint32_t w = level_extent(desc.width, i);
            if (texture.mips[i - 1].size() != std::uint64_t(w) * level_extent(desc.height, i) * 4)
                fail("Decoded mip level size mismatch");
            up.levels.push_back({texture.mips[i - 1].data(), w * 4});
        }
        desc.mip_levels = std::uint32_t(up.levels.size());
    }
    return up;
}

}  // namespace tovik
