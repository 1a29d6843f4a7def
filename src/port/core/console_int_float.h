#pragma once
// Integer to single-precision conversion as the console CPU does it.

#include <cstdint>

namespace tovik {

// A magnitude that needs more than 24 significant bits is truncated toward
// zero to its 24 most significant bits before the sign is applied, so the
// conversion never rounds up (the IEEE conversion rounds to nearest). 0 gives
// +0.0. Never fails.
inline float int_to_float_truncated(std::int32_t value) {
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    unsigned bits = 0;
    for (std::uint32_t m = magnitude; m != 0; m >>= 1) ++bits;
    if (bits > 24) magnitude &= ~((1u << (bits - 24)) - 1u);
    const float result = static_cast<float>(magnitude);  // exact now
    return value < 0 ? -result : result;
}

}  // namespace tovik
