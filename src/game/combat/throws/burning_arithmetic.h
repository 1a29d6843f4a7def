#pragma once
// The console arithmetic of the burning, fire-effect and fire-zone routines:
// every single-precision value is checked, and conversions to integers
// truncate and refuse what the console's cvt.w.s cannot hold.
//
// Error texts (std::runtime_error), each starting "Actor burning: ":
//   "nonfinite arithmetic", "cvt.w.s outside the integer range",
//   "cvt.s.w of an integer that is not exactly representable"

#include <cstdint>

namespace tovik {

// A non-finite value raises; a subnormal one becomes a zero of its sign.
float burning_checked(float x);
// Truncation toward zero of a checked value within the 32-bit range.
std::int32_t zh_float_to_int_checked(float x);
// The whole tenths of x: x x 1000 / 100, truncated.
std::int32_t zh_tenths(float x);
// A countdown of console frames at 15 per second, never below 0; a count at
// or below 0 stays as it is.
std::int32_t count_down_frames(std::int32_t count, float dt);

}  // namespace tovik
