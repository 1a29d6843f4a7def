#pragma once
// The on-screen keyboard's six layouts (US, UK, French, Italian, German,
// Spanish): for each of 49 keys, named by their USB usage number, the
// characters they type plain, shifted, with the alternate key and with both,
// and the dead keys that compose accents with the next key.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tovik::gui {

inline constexpr std::uint16_t kNoCode = 0xFFFF;

struct GuiLayoutEntry {
    std::uint8_t key = 0;
    std::array<std::uint16_t, 4> codes{kNoCode, kNoCode, kNoCode, kNoCode};
    // 0x01 caps lock swaps the plain/shifted pair, 0x02 the alternate pair,
    // 0x04 << n: code n is a dead key.
    std::uint8_t flags = 0;
};

struct GuiDeadKey {
    std::uint16_t code = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;  // base, composed
};

struct GuiKeyboardLayout {
    std::vector<GuiLayoutEntry> entries;
    std::vector<GuiDeadKey> dead_keys;
};

inline constexpr std::size_t kKeyboardLayouts = 6;

// Layout l (0-5).
const GuiKeyboardLayout& keyboard_layout_table(std::size_t layout);

}  // namespace tovik::gui
