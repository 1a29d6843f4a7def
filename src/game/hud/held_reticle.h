#pragma once
// The reticle of the held item: which entry of the HUD's reticle set the
// held item asks for next.

#include <cstdint>
#include <optional>

namespace tovik {

// The held item as the reticle reads it: its hold class (weapon record
// +240), reticle index (+304), mode (+256), and whether an item is held.
struct HudCrosshairRecord {
    std::uint8_t kind = 0;
    std::uint32_t word = 0;
    std::uint8_t mode = 0;
    std::uint8_t present = 0;
    friend bool operator==(const HudCrosshairRecord&, const HudCrosshairRecord&) = default;
};

// -1 while cycling is off. Without a request, a cycle state whose next
// index is 0 or more answers that index. Otherwise a held item other than
// hold classes 3, 4 and 10, with the hand check on, answers 0 on a request
// and its reticle index + 1 (0 for a negative index) without one; else the
// cycle's negative next index, or -1 without a cycle state.
std::int32_t next_held_index(bool cycling, bool request, const HudCrosshairRecord& held,
                             const std::optional<std::int32_t>& cycle, bool hand_check);

}  // namespace tovik
