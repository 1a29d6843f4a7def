#pragma once
// A flat-silhouette shadow worked out by a numpy model of the shadow
// programs (make_shadow_image_model.py): its scene and the images it gives.

#include <array>
#include <cstdint>

namespace shadow_image_model {

inline constexpr std::uint32_t kFrame = 8;
inline constexpr std::uint32_t kLayer = 128;

extern const std::array<float, 4> kCaster;  // x0, x1, y0, y1
extern const std::array<std::uint8_t, 3> kReceiver;
extern const std::uint8_t kSilhouette;
extern const std::array<std::uint8_t, kFrame * kFrame * 4> kFrameImage;  // B, G, R, A
extern const std::array<std::uint8_t, kLayer * kLayer * 4> kLayerImage;  // B, G, R, A

}  // namespace shadow_image_model
