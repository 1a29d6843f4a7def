/*
 * Translates between USB keyboard usage numbers and virtual-key codes, and builds a KeyboardState
 * from usage-indexed key bytes and mouse buttons. One constant table serves both directions:
 * indexed from usage to key, searched from key to usage. A sample is built in steps: held keys and
 * mouse buttons first, then the plain Shift, Ctrl and Alt codes derived from them, then the Alt
 * and Enter handling, and last the finishing step. Nothing is kept between calls except the flag
 * the caller passes in.
 */
#include "keyboard_state.h"

#include <array>

namespace tovik {

namespace {

// USB keyboard usages 0..231 to virtual-key codes; 0 for none.
constexpr std::array<std::uint8_t, 232> make_usage_table() {
    // Starts out all zero, so a usage not filled in below, such as 50 or 227, means no key.
    std::array<std::uint8_t, 232> t{};
    for (int i = 0; i < 26; ++i) t[4 + i] = static_cast<std::uint8_t>('A' + i);
    // The digit usages run from 1 to 9 and then 0, so '0' needs its own line: 30 is '1', 38 is '9'
    // and 39 is '0'.
    for (int i = 0; i < 9; ++i) t[30 + i] = static_cast<std::uint8_t>('1' + i);
    t[39] = '0';
    t[40] = 13;                                                                    // Enter
    t[41] = 27;                                                                    // Esc
    t[42] = 8;                                                                     // Backspace
    t[43] = 9;                                                                     // Tab
    t[44] = 32;                                                                    // Space
    t[45] = 189;                                                                   // Minus
    t[46] = 187;                                                                   // Equals
    t[47] = 219;                                                                   // LBracket
    t[48] = 221;                                                                   // RBracket
    t[49] = 220;                                                                   // Backslash
    t[51] = 186;                                                                   // Semicolon
    t[52] = 222;                                                                   // Quote
    t[53] = 192;                                                                   // Grave
    t[54] = 188;                                                                   // Comma
    t[55] = 190;                                                                   // Period
    t[56] = 191;                                                                   // Slash
    t[57] = 20;                                                                    // Caps Lock
    for (int i = 0; i < 12; ++i) t[58 + i] = static_cast<std::uint8_t>(112 + i);   // F1..F12
    t[70] = 44;                                                                    // Print Screen
    t[71] = 145;                                                                   // Scroll Lock
    t[72] = 19;                                                                    // Pause/Break
    t[73] = 45;                                                                    // Insert
    t[74] = 36;                                                                    // Home
    t[75] = 33;                                                                    // PageUp
    t[76] = 46;                                                                    // Delete
    t[77] = 35;                                                                    // End
    t[78] = 34;                                                                    // PageDown
    t[79] = 39;                                                                    // Right
    t[80] = 37;                                                                    // Left
    t[81] = 40;                                                                    // Down
    t[82] = 38;                                                                    // Up
    t[83] = 144;                                                                   // Num Lock
    t[84] = 111;                                                                   // NumDiv
    t[85] = 106;                                                                   // NumMul
    t[86] = 109;                                                                   // NumSub
    t[87] = 107;                                                                   // NumAdd
    // Shares code 13 with usage 40, so either Enter sets the same state entry.
    t[88] = 13;                                                                    // keypad Enter
    for (int i = 0; i < 9; ++i) t[89 + i] = static_cast<std::uint8_t>(97 + i);     // Num1..Num9
    t[98] = 96;                                                                    // Num0
    t[99] = 110;                                                                   // NumDecimal
    for (int i = 0; i < 12; ++i) t[104 + i] = static_cast<std::uint8_t>(124 + i);  // F13..F24
    t[224] = 162;                                                                  // LCtrl
    t[225] = 160;                                                                  // LShift
    t[226] = 164;                                                                  // LAlt
    t[228] = 163;                                                                  // RCtrl
    t[229] = 161;                                                                  // RShift
    t[230] = 165;                                                                  // RAlt
    return t;
}

constexpr std::array<std::uint8_t, 232> kUsageKeys = make_usage_table();

constexpr std::uint8_t kTabUsage = 43;
constexpr std::uint8_t kDeleteUsage = 76;

// Covers the plain codes 16 to 18 as well as the left and right ones, 160 to 165.
bool is_modifier(std::uint8_t key) {
    return key == 16 || key == 17 || key == 18 || (key >= 160 && key <= 165);
}

// SDL's mouse buttons in bit order: left, middle, right, side 1, side 2.
constexpr std::uint8_t kMouseKeys[5] = {1, 4, 2, 5, 6};

}  // namespace

std::uint8_t virtual_key_from_usb_usage(std::size_t usage) {
    // The bound lets callers pass larger scancodes; 232 and above read as 0.
    return usage < kUsageKeys.size() ? kUsageKeys[usage] : 0;
}

std::uint8_t usb_usage_from_virtual_key(std::uint8_t key) {
    if (key == 0) return 0;
    // Searches upwards and takes the first match, which decides between usages sharing a code. The
    // index is at most 231, so the cast loses nothing.
    for (std::size_t usage = 0; usage < kUsageKeys.size(); ++usage)
        if (kUsageKeys[usage] == key) return static_cast<std::uint8_t>(usage);
    return 0;
}

bool usage_types(std::uint8_t usage) {
    return (usage >= 4 && usage <= 57 && usage != kTabUsage) || usage == kDeleteUsage;
}

bool is_typing_key(std::uint8_t key) {
    // Modifiers are tested apart because their usages, 224 and up, lie outside the usage_types
    // range, and 16 to 18 have no usage in the table. Keypad Enter types too: code 13 maps back to
    // usage 40, though usage_types(88) is false.
    return is_modifier(key) || usage_types(usb_usage_from_virtual_key(key));
}

KeyboardState keyboard_state_from_usb_usages(const std::uint8_t* keys, std::size_t count,
                                             std::uint32_t mouse_buttons, bool* enter_with_alt) {
    KeyboardState state{};
    for (std::size_t usage = 0; usage < count; ++usage) {
        const std::uint8_t key = virtual_key_from_usb_usage(usage);
        // Any nonzero byte is stored as 1. Skipping key 0 keeps usages without a code from marking
        // state[0] as held.
        if (keys[usage] != 0 && key != 0) state[key] = 1;
    }
    // Bits above 4 are ignored. A mask of 6, middle and right, sets codes 4 and 2.
    for (std::size_t bit = 0; bit < 5; ++bit) {
        if ((mouse_buttons >> bit) & 1u) state[kMouseKeys[bit]] = 1;
    }
    // Comes after the key loop, as it reads the left and right codes filled in there.
    if (state[160] | state[161]) state[16] = 1;
    if (state[162] | state[163]) state[17] = 1;
    if (state[164] | state[165]) state[kAltKey] = 1;
    // A null pointer skips this step; otherwise the caller has to pass the same flag with each
    // sample, since it carries the Alt and Enter press from one to the next.
    if (enter_with_alt != nullptr) hold_alt_enter(state, *enter_with_alt);
    finish_keyboard_state(state);
    return state;
}

}  // namespace tovik
