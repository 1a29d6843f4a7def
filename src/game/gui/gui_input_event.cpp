/*
 * Translates a key number and its modifier bits into one character byte through two parallel
 * tables.
 */
#include "gui_input_event.h"

namespace tovik::gui {

std::uint8_t key_character(std::uint16_t key, std::uint32_t modifiers) {
    // Keys 4 to 57, unshifted and shifted. Escape (41) shows as "E".
    static constexpr char kUnshifted[] =
        "abcdefghijklmnopqrstuvwxyz1234567890\nE\b\t -=[]?\\;'?,./";
    static constexpr char kShifted[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()\nE\b\t _+{}?|:\"?<>?";
    // 54 includes the closing NUL, leaving 53 characters for keys 4 to 56.
    static_assert(sizeof kUnshifted == 54 && sizeof kShifted == 54);
    const bool shift = (modifiers & 0x22u) != 0;
    // Key 30 reads index 26: '1', or '!' with shift.
    if (key >= 4 && key <= 56)
        return static_cast<std::uint8_t>((shift ? kShifted : kUnshifted)[key - 4]);
    if (key >= 58 && key <= 65) return static_cast<std::uint8_t>(key + 70);
    return 0;
}

}  // namespace tovik::gui
