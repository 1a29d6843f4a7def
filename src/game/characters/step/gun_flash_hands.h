#pragma once
// The flash counters of a character's two hands: a weapon that fires from a
// hand starts that hand's counter, the morph host then blends the hand's
// grip, and the gun drawing shows the muzzle flash while it reads 1 or 2.

#include <array>
#include <cstdint>
#include <stdexcept>

namespace tovik::mods {

// Sets the hand's flag to 1; "0013ff40: flash hand outside 0..1 (model +2d90
// / +2d91)" for a hand above 1.
inline void mark_flash_hand(std::array<std::uint8_t, 2>& flags, std::uint32_t hand) {
    if (hand > 1) {
        throw std::runtime_error("0013ff40: flash hand outside 0..1 (model +2d90 / +2d91)");
    }
    flags[hand] = 1;
}

// Once a frame: each running counter goes 1, 2, ..., 8, then back to 0 (a
// byte of -1 also becomes 0).
inline void step_flash_counters(std::array<std::uint8_t, 2>& flags) {
    for (std::uint8_t& counter : flags) {
        if (counter == 0) continue;
        counter = static_cast<std::uint8_t>(counter + 1);
        if (counter >= 9) counter = 0;
    }
}

}  // namespace tovik::mods
