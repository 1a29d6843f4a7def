#pragma once
// One sprite of each console sprite blend drawn on a real device and the
// images a numpy model of the blend equations gives for them
// (make_particle_image_model.py).

#include <array>
#include <cstdint>
#include <vector>

namespace particle_image_model {

inline constexpr std::uint32_t kSide = 8;

struct ParticleImageCase {
    const char* name;
    std::uint64_t alpha_1;
    std::array<std::uint8_t, 4> texel;
    std::array<std::uint8_t, 4> colour;  // 0x80 is 1.0
    std::array<float, 3> background;
    std::array<std::uint8_t, kSide * kSide * 4> expected;  // B, G, R, A rows
};

const std::vector<ParticleImageCase>& particle_image_cases();

// A heat-haze sprite over pixels kHazeLow..kHazeHigh (both ways) of a uniform
// frame, drawn after the ScreenFxBuf copy.
inline constexpr std::uint32_t kHazeLow = 2;
inline constexpr std::uint32_t kHazeHigh = 6;

struct HazeImageCase {
    const char* name;
    std::uint8_t texel_alpha;
    std::array<std::uint8_t, 4> colour;
    std::array<float, 3> background;
    std::array<std::uint8_t, kSide * kSide * 4> expected;          // B, G, R, A rows
    std::array<std::uint8_t, kSide * kSide> expected_frame_alpha;  // one byte a pixel
};

const std::vector<HazeImageCase>& haze_image_cases();

}  // namespace particle_image_model
