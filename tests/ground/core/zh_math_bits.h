#pragma once
// A float's bit pattern and back, for the math tests that compare results
// bit for bit.

#include <bit>
#include <cstdint>

namespace tovik::zh_math::bit_views {

inline std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}
inline float from_bits(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

}  // namespace tovik::zh_math::bit_views
