#pragma once
// The weapon select's entries and the frames its arrows animation plays
// between, by the number of panels in use (0 to 5).

#include <array>
#include <cstdint>

namespace tovik::gui {

// The entry that holsters the weapon (the hand icon).
inline constexpr std::int32_t kSelectHandEntry = -2;
inline constexpr std::size_t kSelectPanelCount = 5;

inline constexpr std::array<float, 6> kSelectStartFrames{0.0f, 50.0f, 60.0f, 70.0f, 80.0f, 1.0f};
inline constexpr std::array<float, 6> kSelectEndFrames{0.0f, 53.0f, 64.0f, 76.0f, 88.0f, 10.0f};

// The smaller of the two; a NaN frame is kept, so that converting it fails.
inline float select_frame_limit(float end, float frame) {
    return end < frame ? end : frame;
}

}  // namespace tovik::gui
