#pragma once
// The console blend cases drawn on a real device and the images a numpy
// model of the console rasterizer gives for them (make_blend_image_model.py).

#include <array>
#include <cstdint>
#include <vector>

namespace blend_image_model {

inline constexpr std::uint32_t kSide = 8;

struct BlendImageCase {
    const char* name;
    std::uint64_t alpha_1;
    bool raw_texture;
    std::array<float, 4> foreground;  // left half; the right half has its own alpha
    float foreground_right_alpha;
    std::array<std::uint8_t, 4> texel;
    std::uint8_t raw_alpha;
    std::array<float, 3> background;
    bool alpha_test;
    std::array<float, 3> late;  // the quad drawn last, behind the foreground
    std::array<std::uint8_t, kSide * kSide * 4> expected;  // B, G, R, A rows
};

const std::vector<BlendImageCase>& blend_image_cases();

}  // namespace blend_image_model
