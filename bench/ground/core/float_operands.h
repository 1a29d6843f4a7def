#pragma once
// Repeatable operands for the float benchmarks: 4096 values spread over
// [low, high) by a fixed linear congruential generator.

#include <cstdint>
#include <vector>

namespace tovik::bench {

inline std::vector<float> spread(float low, float high, std::uint32_t seed) {
    std::vector<float> out(4096);
    std::uint32_t state = seed;
    for (float& v : out) {
        state = state * 1664525u + 1013904223u;
        v = low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
    }
    return out;
}

}  // namespace tovik::bench
