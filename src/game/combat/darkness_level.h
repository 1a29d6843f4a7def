#pragma once
// How dark an actor stands, from the light falling on it: 0 (lit) to 100,
// as the stealth pass and the flashlight read it. Errors carry the
// flashlight's prefix "Flashlight: ".

#include <cstdint>

namespace tovik {

// x, y, z: the light sum with 128 = full light. m = the integer part of
// (1 - |sum / 128|) * 100; 0 below the threshold (the lit one when
// `threshold_choice` is set, else the dark one), else scaled from the
// threshold to 100; always 0 when `zero_level` is set.
std::uint32_t darkness_level(float x, float y, float z, std::uint8_t threshold_choice,
                             std::uint8_t zero_level, std::uint32_t lit_threshold,
                             std::uint32_t dark_threshold);

}  // namespace tovik
