#pragma once
// Looping QR-ADPCM data for the sound benchmarks: 64 frames, the first
// flagged loop start, the last end of loop and repeat.

#include <cstdint>
#include <vector>

namespace tovik::bench {

inline std::vector<std::uint8_t> looping_adpcm() {
    std::vector<std::uint8_t> bytes;
    for (int f = 0; f < 64; ++f) {
        bytes.push_back(static_cast<std::uint8_t>(0x10 | (f % 13)));
        bytes.push_back(f == 0 ? 4 : (f == 63 ? 3 : 0));
        for (int i = 0; i < 14; ++i) bytes.push_back(static_cast<std::uint8_t>(f * 31 + i * 7));
    }
    return bytes;
}

}  // namespace tovik::bench
