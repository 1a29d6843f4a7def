#pragma once
// What the scene renderer draws of a frame's shadows: the shadow slots, each
// rendered into one layer of the 128 x 128 shadow buffers from casters of the
// overlay mesh, and the receivers, runs of scene surfaces drawn again with
// passes that look a buffer (or a projector texture) up. The play session
// fills it each frame from the shadow scene's slots and receiver batches.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik {

struct ShadowSlotDraw {
    static constexpr std::uint8_t kSilhouette = 1;
    static constexpr std::uint8_t kCharacter = 2;
    static constexpr std::uint32_t kToLastSurface = 0xFFFFFFFFu;
    std::uint8_t type = kSilhouette;
    // The projector's matrix in the console's column-major layout, applied as
    // (position, 1) x clip.
    std::array<float, 16> clip{};
    std::array<float, 4> scale{};
    std::array<float, 4> offset{};
    float silhouette_colour = 0.0f;  // a byte value 0..255
    std::uint32_t first_caster = 0;  // overlay surfaces
    std::uint32_t caster_count = 0;  // kToLastSurface: up to the last overlay surface
};

struct ShadowPassDraw {
    static constexpr std::uint8_t kSilhouetteShadow = 1;
    static constexpr std::uint8_t kCharacterShadow = 2;
    static constexpr std::uint8_t kTextureProjector = 3;
    std::uint64_t slot = 0;  // the shadow-buffer layer
    std::uint8_t type = kSilhouetteShadow;
    std::int32_t projector_texture = -1;  // type 3
    std::array<float, 16> clip{};
    std::array<float, 4> scale{};
    std::array<float, 4> offset{};
    std::array<float, 4> facing{};
};

struct ShadowReceiverDraw {
    std::uint32_t first_surface = 0;  // scene surfaces
    std::uint32_t count = 0;
    std::vector<std::vector<ShadowPassDraw>> pass_lists;
};

struct ShadowDrawFrame {
    std::vector<ShadowSlotDraw> slots;
    std::vector<ShadowReceiverDraw> receivers;
};

}  // namespace tovik
