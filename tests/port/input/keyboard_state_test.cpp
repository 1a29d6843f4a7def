// The Linux keyboard sample: USB usages (SDL scancodes) and SDL's mouse
// buttons to virtual-key codes, with the plain modifier codes and Alt+Enter.

#include "keyboard_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovik::keyboard_state_test {

std::vector<int> down_keys(const KeyboardState& state) {
    std::vector<int> keys;
    for (int k = 0; k < 256; ++k) {
        if (state[static_cast<std::size_t>(k)] != 0) keys.push_back(k);
    }
    return keys;
}

TEST(KeyboardState, UsagesAndMouseButtonsGiveKeyCodes) {
    struct Case {
        std::vector<std::size_t> usages;
        std::uint32_t mouse;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {{}, 0, {}},
        {{4, 29, 30, 39}, 0, {'0', '1', 'A', 'Z'}},
        {{58, 69, 104, 115}, 0, {112, 123, 124, 135}},  // F1, F12, F13, F24
        {{89, 97, 98, 99}, 0, {96, 97, 105, 110}},      // Num1, Num9, Num0, NumDecimal
        {{72, 41, 82, 53}, 0, {19, 27, 38, 192}},       // Pause, Esc, Up, Grave
        {{225}, 0, {16, 160}},                          // LShift also holds Shift
        {{228}, 0, {17, 163}},
        {{40, 226}, 0, {18, 164}},    // Alt holds Enter up
        {{88}, 0, {13}},              // keypad Enter
        {{50, 231}, 0, {}},           // usages without a code
        {{}, 0x1F, {1, 2, 4, 5, 6}},  // left, middle, right, side buttons
        {{}, 0x04, {2}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> keys(300, 0);
        for (std::size_t u : c.usages) keys[u] = 1;
        EXPECT_EQ(down_keys(keyboard_state_from_usb_usages(keys.data(), keys.size(), c.mouse)),
                  c.keys);
    }
    // A short array is read only as far as it goes.
    const std::uint8_t one[5] = {0, 0, 0, 0, 1};
    EXPECT_EQ(down_keys(keyboard_state_from_usb_usages(one, 5, 0)), std::vector<int>{'A'});
    EXPECT_EQ(virtual_key_from_usb_usage(100000), 0);
}

// Samples one after another, each the keys held then: Enter whose press
// came with Alt stays up until it is let go, whenever Alt is let go.
TEST(KeyboardState, EnterPressedWithAltStaysUpUntilLetGo) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::size_t>> samples;  // the usages held in each
        std::vector<int> enter;                          // Enter read in each
    };
    const std::size_t enter = 40, keypad_enter = 88, alt = 226, right_alt = 230;
    const Case cases[] = {
        {"Alt let go first", {{alt}, {alt, enter}, {enter}, {enter}, {}}, {0, 0, 0, 0, 0}},
        {"Enter let go first", {{alt, enter}, {alt}, {}}, {0, 0, 0}},
        {"a new press after", {{alt, enter}, {enter}, {}, {enter}}, {0, 0, 0, 1}},
        {"Alt pressed while Enter is held", {{enter}, {enter, alt}, {enter}}, {1, 0, 0}},
        {"right Alt, keypad Enter", {{right_alt, keypad_enter}, {keypad_enter}, {}}, {0, 0, 0}},
        {"plain Enter", {{enter}, {enter}, {}}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool taken = false;
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            std::vector<std::uint8_t> keys(232, 0);
            for (const std::size_t usage : c.samples[i]) keys[usage] = 1;
            const KeyboardState state = keyboard_state_from_usb_usages(keys.data(), keys.size(), 0, &taken);
            EXPECT_EQ(state[13], c.enter[i]) << "sample " << i;
        }
    }
}

}  // namespace tovik::keyboard_state_test
