#pragma once

#include <cstdint>
#include <vector>

#include "tdx_texture.h"

namespace tovik {

namespace gfx {
class Device;
}

// One level of a texture upload: its first byte and its row pitch.
struct TextureUploadLevel {
  const std::uint8_t* data = nullptr;
  std::uint32_t row_pitch = 0;
};

// What the graphics device's texture creation takes for a texture: an
// immutable, sampled texture of one layer. The level pointers point into the
// texture or into `owned_levels`, so the texture (and this description) must
// outlive their use.
struct TextureUpload {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t level_count = 1;
  std::uint32_t array_size = 1;
  std::uint32_t sample_count = 1;
  std::uint8_t format = 1;  // 1 RGBA8, 6 BC1, 7 BC3
  std::uint8_t usage = 0;   // immutable
  std::uint32_t bind_flags = 8;  // shader resource
  std::vector<TextureUploadLevel> levels;
  std::vector<std::vector<std::uint8_t>> owned_levels;  // levels decoded here
};

// Prepares a texture for upload. Block-compressed levels go to the device as
// they are when it supports block compression and both sides are multiples of
// 4; otherwise (or without a device) they are decoded to RGBA here.
TextureUpload upload_texture_levels(const gfx::Device* device, const Texture& texture, bool with_mips);

}  // namespace tovik
