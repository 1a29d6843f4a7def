#pragma once
// What the in-game canvas and its weapon select share: the select's hand
// entry, the frames its arrows animation plays between by the number of
// panels in use (0 to 5), and the decorator messages they send.

#include <array>
#include <cstdint>

namespace tovik::gui {

// The entry that holsters the weapon (the hand icon).
inline constexpr std::int32_t kSelectHandEntry = -2;
inline constexpr std::size_t kSelectPanelCount = 5;

inline constexpr std::array<float, 6> kSelectStartFrames{0.0f, 50.0f, 60.0f, 70.0f, 80.0f, 1.0f};
inline constexpr std::array<float, 6> kSelectEndFrames{0.0f, 53.0f, 64.0f, 76.0f, 88.0f, 10.0f};

// Decorator clips (message 6) and the frame query (message 9).
inline constexpr std::uint16_t kDecoratorClip = 6;
inline constexpr std::uint16_t kDecoratorQuery = 9;
inline constexpr std::uint32_t kClipOnWake = 0x004c21f8u;
inline constexpr std::uint32_t kClipOnSleep = 0x004c2200u;
inline constexpr std::uint32_t kClipOnActivate = 0x004c2278u;
inline constexpr std::uint32_t kQueryFrame = 0x7ffe0000u;

// The smaller of the two; a NaN frame is kept, so that converting it fails.
inline float select_frame_limit(float end, float frame) {
    return end < frame ? end : frame;
}

}  // namespace tovik::gui
