/*
 * Turns a texture into the list of level pointers and row pitches the device takes, checking the
 * byte count of every level it hands out. A nonzero block size selects the compressed route, which
 * passes blocks through or decodes them; zero selects the RGBA route. Bad sizes throw.
 */
#include "bc_texture_upload.h"

#include <algorithm>
#include <stdexcept>

#include "bc_blocks.h"
#include "gfx_device.h"

namespace tovik {
namespace {

constexpr std::uint8_t kFormatRgba8 = 1;
constexpr std::uint8_t kFormatBc1 = 6;
constexpr std::uint8_t kFormatBc3 = 7;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

std::uint32_t level_extent(std::uint32_t extent, std::uint32_t level) {
  // A shift by 32 or more is undefined, hence the early 1. A 256 x 64 texture at level 7 is 2 x 1,
  // since 64 >> 7 would be 0.
  return level >= 32 ? 1 : std::max<std::uint32_t>(1, extent >> level);
}

}  // namespace

TextureUpload upload_texture_levels(const gfx::Device* device, const Texture& texture, bool with_mips) {
  if (texture.width == 0 || texture.height == 0) fail("Texture upload of no size");
  TextureUpload up;
  up.width = texture.width;
  up.height = texture.height;

  if (texture.block_size != 0) {
    const std::uint32_t block = texture.block_size;
    check_bc_block_size(block);
    const auto& compressed = texture.block_compressed_levels;
    if (compressed.empty()) fail("Block-compressed texture without levels");
    const auto n = with_mips ? std::uint32_t(compressed.size()) : 1u;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (compressed[i].size() != bc_level_size(level_extent(up.width, i), level_extent(up.height, i), block))
        fail("Block-compressed level size mismatch");
    }
    up.level_count = n;
    const bool native = device != nullptr && device->capabilities().block_compressed && up.width % 4 == 0 &&
                        up.height % 4 == 0;
    if (native) {
      up.format = block == 8 ? kFormatBc1 : kFormatBc3;
      // The pitch covers a row of blocks, rounded up: a level 10 texels wide has 3 blocks, so 24
      // bytes at block size 8.
      for (std::uint32_t i = 0; i < n; ++i)
        up.levels.push_back({compressed[i].data(), (level_extent(up.width, i) + 3) / 4 * block});
      return up;
    }
    up.format = kFormatRgba8;
    up.owned_levels.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t w = level_extent(up.width, i);
      up.owned_levels.push_back(decode_bc_texture(compressed[i], w, level_extent(up.height, i), block));
      // The pointer targets the inner vector's own buffer, which stays put when the result is
      // moved; a copy's levels would still point into the original.
      up.levels.push_back({up.owned_levels.back().data(), w * 4});
    }
    return up;
  }

  // The device reads width x height texels from level 0: a shorter buffer
  // would be read past its end.
  if (texture.rgba.size() != std::uint64_t(up.width) * up.height * 4) fail("Decoded texture size mismatch");
  up.levels.push_back({texture.rgba.data(), up.width * 4});
  if (with_mips) {
    // Level 0 is the rgba buffer, so level i is mips[i - 1].
    for (std::uint32_t i = 1; i <= texture.mips.size(); ++i) {
      const std::uint32_t w = level_extent(up.width, i);
      if (texture.mips[i - 1].size() != std::uint64_t(w) * level_extent(up.height, i) * 4)
        fail("Decoded mip level size mismatch");
      up.levels.push_back({texture.mips[i - 1].data(), w * 4});
    }
    up.level_count = std::uint32_t(up.levels.size());
  }
  return up;
}

}  // namespace tovik
