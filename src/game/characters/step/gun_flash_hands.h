#pragma once
// The flash flags of a character's two hands: a weapon that fires from a hand
// marks that hand, and the morph host then blends the hand's grip.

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

}  // namespace tovik::mods
