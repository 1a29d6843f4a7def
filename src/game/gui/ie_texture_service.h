#pragma once
// The texture set an interface-element screen binds its nodes' textures
// against. The drawing side implements it (the HOG textures of the HUD, the
// decorator assets); a screen built without one leaves textures unbound.

#include <cstdint>
#include <string>

namespace tovik {

class IeTextureService {
public:
    virtual ~IeTextureService() = default;

    // The id of the texture of this name (ending in ".TDX"); negative when
    // the set has none.
    virtual std::int32_t find_texture(const std::string& name) = 0;

    // The texture's record word; bit 0x100 means it has translucent texels.
    // Asked only after texture_words_known answered true.
    virtual std::uint32_t texture_record_word(std::int32_t texture) = 0;

    // Whether texture_record_word may be asked.
    virtual bool texture_words_known() = 0;
};

}  // namespace tovik
