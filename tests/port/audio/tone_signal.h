#pragma once
// A test tone for the real outputs: 440 Hz, the same on both channels.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tovik::audio::test {

inline std::vector<std::int16_t> tone_block(std::uint64_t first_frame, int frames) {
    std::vector<std::int16_t> out;
    out.reserve(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first_frame + static_cast<std::uint64_t>(i)) / 48000.0;
        const auto v = static_cast<std::int16_t>(
            std::lround(10000.0 * std::sin(2 * std::numbers::pi * 440.0 * t)));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

}  // namespace tovik::audio::test
