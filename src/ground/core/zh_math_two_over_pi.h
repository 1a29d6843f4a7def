#pragma once
// The base-256 digits of 2/pi that the large-argument reduction of the
// console math library multiplies by; the console holds the same 198 bytes.

#include <cstdint>

namespace tovik::zh_math::detail {

inline constexpr int kTwoOverPiEntries = 198;
extern const std::uint8_t two_over_pi[kTwoOverPiEntries];

}  // namespace tovik::zh_math::detail
