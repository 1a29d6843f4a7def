#pragma once
// What the gun HOG loader asks of whoever owns the textures: a 16-bit id for
// each part's texture name line (0xFFFF: not found) and an id to fall back on
// when a part's LOD0 texture is missing.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gun_hog_view.h"

namespace tovik {

inline constexpr std::uint16_t kTextureNotFound = 0xFFFF;

class GunTextureHost {
public:
    virtual ~GunTextureHost() = default;
    // Once before the parts' texture ids are resolved.
    virtual void begin_textures() = 0;
    // Once after begin_textures, with the gun HOG's member list.
    virtual void member_list(const std::vector<HogMember>& members) = 0;
    virtual std::uint16_t texture_id(const std::array<std::uint8_t, 16>& name,
                                     const std::array<std::uint8_t, 16>& written) = 0;
    // `offset` is the model offset of the id being resolved.
    virtual std::uint16_t fallback_texture_id(std::uint64_t offset, std::string_view tag) = 0;
    // Once after the bounding box.
    virtual void end_textures() = 0;
};

}  // namespace tovik
