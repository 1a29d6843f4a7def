#pragma once
// A level's sky: the SKY section's layer records, grouped into skies of at
// most eight layers, and the motion of each layer of the drawn sky. One layer
// is the sky box; the others drift across it, wrap and fade toward its edge,
// and may turn with the camera's heading. Every float step follows the sky's
// rule (sky_check_float): a NaN or infinity raises "Skybox: nonfinite
// arithmetic" and a denormal becomes a zero of its sign.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "particle_float.h"
#include "sky_guard.h"
#include "zh_rotation.h"

namespace tovik {

struct SkyRecord {
    std::int32_t group = 0;
    std::int32_t tag = 0;
    std::string name;
    float drift_x = 0.0f;
    float drift_y = 0.0f;
    float spin = 0.0f;
    std::uint8_t box = 0;
    bool operator==(const SkyRecord&) const = default;
};

inline constexpr std::uint32_t kSkyAlwaysFlag = 0x01;
inline constexpr std::uint32_t kSkyWrapFlag = 0x04;
inline constexpr std::uint32_t kSkyHeadingFlag = 0x08;
inline constexpr std::uint32_t kSkyBoxFlag = 0x10;
inline constexpr std::size_t kMaxSkyLayers = 8;

struct SkyLayer {
    std::string name;
    std::array<float, 4> drift{};  // (drift x, drift y, 0, 0)
    std::array<float, 4> spin{};   // (0, 0, spin, 0)
    std::uint32_t flags = 0;
    bool operator==(const SkyLayer&) const = default;
};

struct Sky {
    std::uint32_t key = 0;  // group << 16 | the last record's tag
    std::vector<SkyLayer> layers;
};

// Low corner (x, y, z, w) then high corner.
using SkyModelBox = std::array<float, 8>;

struct SkyLayerFrame {
    std::uint8_t fade = 0;
    std::array<float, 4> colour_offset{};  // on the 0..128 colour scale
    ZhMatrix transform{};                  // rows 0-2 rotation, row 3 translation
};

std::vector<SkyRecord> read_sky_section(std::span<const std::uint8_t> bytes,
                                        std::size_t byte_length, std::uint32_t record_count);
std::vector<Sky> build_sky_layers(std::span<const SkyRecord> records);
// One motion state per layer, measured against the sky box layer's model box;
// the play session advances them with particle::advance_sky_layer.
std::vector<particle::SkyLayerDrift> draw_sky_layers(std::span<const SkyLayer> layers,
                                                     std::span<const SkyModelBox> boxes);
// The layer's fade and transform for this frame; a heading-coupled layer
// turns with the camera direction (x, y of the camera matrix's second row).
SkyLayerFrame sky_layer_frame(particle::SkyLayerDrift& state,
                              const std::array<float, 2>& camera_direction);
std::array<float, 4> fade_sky_colour(const std::array<float, 4>& colour,
                                     const std::array<float, 4>& offset);

}  // namespace tovik
