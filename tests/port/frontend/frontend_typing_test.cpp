#include "frontend_typing.h"

#include <gtest/gtest.h>

#include <vector>

#include "key_bindings.h"

namespace frontend_typing_test {

using tovik::KeyboardEvent;
using tovik::KeyboardState;
using tovik::WindowInputEvent;

// A window key press as the keyboard screen reads it: the USB usage of the
// key, or nothing for the keys that stay the pad's.
TEST(FrontendTyping, KeyPressesTypeTheirUsbKeys) {
    struct Case {
        std::uint8_t key;
        std::uint16_t usage;  // 0: not typed
    };
    for (const Case c : {Case{'A', 4}, Case{'Q', 20}, Case{'E', 8}, Case{'Z', 29}, Case{'1', 30}, Case{'0', 39},
                         Case{13, 40}, Case{27, 41}, Case{8, 42}, Case{32, 44}, Case{189, 45}, Case{191, 56},
                         Case{20, 57}, Case{46, 76},
                         // The pad's keys on the keyboard screen: the arrows
                         // walk the grid; Tab, F7 and the modifiers alone
                         // type nothing.
                         Case{37, 0}, Case{38, 0}, Case{39, 0}, Case{40, 0}, Case{9, 0}, Case{118, 0}, Case{16, 0},
                         Case{160, 0}, Case{17, 0}}) {
        const auto typed = tovik::typed_key_event(WindowInputEvent{0, c.key}, 0x02);
        if (c.usage == 0) {
            EXPECT_FALSE(typed) << int(c.key);
            continue;
        }
        ASSERT_TRUE(typed) << int(c.key);
        EXPECT_EQ(*typed, (KeyboardEvent{1, 0x02, c.usage})) << int(c.key);
    }
    // A wheel step and codes outside the key range are no key presses.
    EXPECT_FALSE(tovik::typed_key_event(WindowInputEvent{1, 'A'}, 0));
    EXPECT_FALSE(tovik::typed_key_event(WindowInputEvent{0, 0}, 0));
    EXPECT_FALSE(tovik::typed_key_event(WindowInputEvent{0, 300}, 0));
    EXPECT_FALSE(tovik::typed_key_event(WindowInputEvent{0, -65}, 0));
}

// With the keyboard on top, the menu bindings read the typing keys as up:
// Shift is no longer Square (which accepted the name), Backspace no longer
// Triangle (which closed the keyboard), Enter and Space no longer Cross.
// The arrows still walk the grid.
TEST(FrontendTyping, TypingKeysLeaveThePad) {
    const tovik::KeyBindingProfile menu = tovik::build_binding_table(false);
    KeyboardState held{};
    for (const std::uint8_t key : {std::uint8_t{16}, std::uint8_t{160}, std::uint8_t{8}, std::uint8_t{13},
                                   std::uint8_t{32}, std::uint8_t{'Q'}, std::uint8_t{'E'}, std::uint8_t{'P'},
                                   std::uint8_t{17}})
        held[key] = 1;
    ASSERT_NE(tovik::binding_buttons(menu, held), 0);
    EXPECT_EQ(tovik::binding_buttons(menu, tovik::without_typing_keys(held)), 0);
    KeyboardState arrows{};
    arrows[37] = arrows[39] = arrows[9] = 1;
    EXPECT_EQ(tovik::without_typing_keys(arrows), arrows);
    EXPECT_EQ(tovik::binding_buttons(menu, tovik::without_typing_keys(arrows)), tovik::binding_buttons(menu, arrows));
}

TEST(FrontendTyping, ModifierBitsOfASample) {
    struct Case {
        std::vector<std::uint8_t> keys;
        std::uint32_t bits;
    };
    for (const Case& c : {Case{{}, 0}, Case{{16, 160}, 0x02}, Case{{16, 161}, 0x20}, Case{{16}, 0x02},
                          Case{{17, 163, 18, 164}, 0x14}, Case{{162, 165}, 0x41}, Case{{17}, 0x01},
                          Case{{18}, 0x04}}) {
        KeyboardState state{};
        for (const std::uint8_t key : c.keys) state[key] = 1;
        EXPECT_EQ(tovik::usb_modifiers(state), c.bits) << c.keys.size();
    }
}

// The Enter that took the name, as the Windows key table may show it: up in
// the first samples after the keyboard closed (the window's message came
// first), then down, then up. Each row is one window iteration's sample;
// the pad must never read it, and reads an Enter pressed once the keys
// have settled.
TEST(FrontendTyping, TheEnterThatTookTheNameNeverReachesTheScreenBeneath) {
    const tovik::KeyBindingProfile menu = tovik::build_binding_table(false);
    KeyboardState enter{};
    enter[13] = 1;
    const KeyboardState none{};
    struct Case {
        const char* what;
        std::vector<bool> enter_down;  // after the keyboard closed, one sample an iteration
    };
    for (const Case& c : {Case{"let go before it closed", {false, false, false}},
                          Case{"still held as it closed", {true, true, false}},
                          Case{"shown late by the key table", {false, false, true, false}},
                          Case{"shown later still", {false, false, false, false, false, false, true}}}) {
        tovik::TypingRelease release;
        EXPECT_EQ(release.pad_sample(enter, true), none) << c.what;
        release.iteration_done();
        release.keyboard_closed();
        for (const bool down : c.enter_down) {
            EXPECT_EQ(tovik::binding_buttons(menu, release.pad_sample(down ? enter : none, false)), 0) << c.what;
            release.iteration_done();
        }
        for (int i = 0; i < tovik::TypingRelease::kSettleIterations && release.waiting(); ++i) {
            EXPECT_EQ(release.pad_sample(none, false), none) << c.what;
            release.iteration_done();
        }
        EXPECT_FALSE(release.waiting()) << c.what;
        // A new press of Enter is the pad's again, and so is every key
        // that never types (an arrow) at any time.
        EXPECT_NE(tovik::binding_buttons(menu, release.pad_sample(enter, false)), 0) << c.what;
    }
    tovik::TypingRelease release;
    release.keyboard_closed();
    KeyboardState arrow{};
    arrow[40] = 1;
    EXPECT_EQ(release.pad_sample(arrow, false), arrow);
}

}  // namespace frontend_typing_test

namespace frontend_typing_opening_test {

using tovik::KeyboardEvent;
using tovik::KeyboardState;
using tovik::WindowInputEvent;

// The iteration the keyboard screen comes up: the window's message for the
// Enter that chose the entry opening it (the pad sample before held Enter)
// types nothing, so the keyboard does not take the empty text and close at
// once; keys pressed since, and every key on a later iteration, type.
TEST(FrontendTyping, TheKeyThatOpenedTheKeyboardTypesNothing) {
    KeyboardState enter_held{};
    enter_held[13] = 1;
    const std::vector<WindowInputEvent> events{{0, 13}, {0, 'P'}};
    struct Case {
        bool opening;
        KeyboardState sample;
        std::vector<std::uint16_t> usages;
    };
    const KeyboardState none{};
    for (const Case& c : {Case{true, enter_held, {19}}, Case{false, enter_held, {40, 19}},
                          Case{true, none, {40, 19}}}) {
        const std::vector<KeyboardEvent> typed = tovik::typed_key_events(events, 0, c.opening, c.sample);
        std::vector<std::uint16_t> usages;
        for (const KeyboardEvent& key : typed) usages.push_back(key.key);
        EXPECT_EQ(usages, c.usages) << c.opening;
    }
}

}  // namespace frontend_typing_opening_test
