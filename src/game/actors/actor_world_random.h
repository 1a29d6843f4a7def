#pragma once
// The actor world's random numbers: a 64-bit linear congruential state whose
// step gives 31 bits.

#include <cstdint>

namespace tovik {

// state = state x 0x5851F42D4C957F2D + 1 (mod 2^64); the result is bits 32..62
// of the new state.
inline std::uint32_t next_random(std::uint64_t& state) {
    state = state * 0x5851F42D4C957F2DULL + 1;
    return static_cast<std::uint32_t>(state >> 32) & 0x7FFFFFFFu;
}

}  // namespace tovik
