#pragma once
// Two-part gun cases for the LOD1 box with the box a numpy float32 model of
// the bone products gives (make_lod1_cases.py, run at build time).

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

struct Lod1Case {
    std::array<std::array<float, 3>, 12> offsets;
    std::array<std::int32_t, 12> parents;
    std::int32_t bone0;
    std::vector<std::array<std::uint16_t, 8>> vertices0;
    std::int32_t bone_a;
    std::int32_t bone_b;
    std::vector<std::array<std::uint16_t, 8>> vertices1;
    std::vector<float> weights_a;
    std::uint16_t first_b;
    std::vector<float> weights_b;
    std::array<float, 3> min;
    std::array<float, 3> max;
};

extern const std::vector<Lod1Case> kLod1Cases;

}  // namespace tovik::test
