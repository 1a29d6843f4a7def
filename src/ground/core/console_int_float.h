#pragma once
// Integer to single-precision conversion as the console CPU does it.

#include <bit>
#include <cstdint>

namespace tovik {

// A magnitude that needs more than 24 significant bits is truncated toward
// zero to its 24 most significant bits before the sign is applied, so the
// conversion never rounds up (the IEEE conversion rounds to nearest). 0 gives
// +0.0. Never fails.
inline float int_to_float_truncated(std::int32_t value) {
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // One instruction where counting the bits one by one took up to 32
    // steps: a weapon's random spread converts a draw near 2^31 per shot.
    const int bits = std::bit_width(magnitude);
    if (bits > 24) magnitude &= ~((1u << (bits - 24)) - 1u);
    const float result = static_cast<float>(magnitude);  // exact now
    return value < 0 ? -result : result;
}

}  // namespace tovik
