#pragma once

#include <cstdint>
#include <vector>

#include "gfx_resources.h"
#include "tdx_texture.h"

namespace tovik {

// What the graphics device's texture creation takes for a texture: an
// immutable, sampled texture of one layer (format RGBA8, BC1 or BC3) and one
// {data, row pitch} per level, level 0 first, ready for
// `device.create_texture(upload.desc, upload.levels.data(), labels)`. The level
// pointers point into the texture or into `owned_levels`, so the texture (and
// this description) must outlive their use.
struct TextureUpload {
    gfx::TextureDesc desc;
    std::vector<gfx::SubresourceData> levels;
    std::vector<std::vector<std::uint8_t>> owned_levels;  // levels decoded here
};

namespace gfx {
class Device;
}

// Prepares a texture for upload. Block-compressed levels go to the device as
// they are when it supports block compression and both sides are multiples of
// 4; otherwise (or without a device) they are decoded to RGBA here.
TextureUpload upload_texture_levels(const gfx::Device* device, const Texture& texture,
                                    bool with_mips);

}  // namespace tovik
