#pragma once
// Key tracks and evaluation times with the results a numpy float32 model of
// the console works out for them (make_ie_key_model.py), as bit patterns.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

struct IeKeyModelCase {
    std::array<std::uint32_t, 12> matrix;
    std::array<std::uint32_t, 6> positions;  // two positions before any walk
    // Flattened keys: two VERTEX sub-tracks (time x y z), DIFFUSE (time r g b),
    // then OPACITY, ROT_Y and UVSCL_V (time value).
    std::array<std::vector<std::uint32_t>, 6> tracks;
    std::vector<std::uint32_t> times;
    // Per time: positions (6), diffuse (4), rotation y, uv scale v, then the
    // bounds x, y, width, height.
    std::vector<std::uint32_t> expected;
};

extern const std::vector<IeKeyModelCase> kIeKeyModelCases;

}  // namespace tovik::test
