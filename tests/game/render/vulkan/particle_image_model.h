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

}  // namespace particle_image_model
