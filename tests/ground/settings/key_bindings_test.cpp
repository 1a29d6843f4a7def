// Key names, "bind." and "hotkey." lines with their exact errors, and the
// evaluation of a profile over a keyboard sample with reserved keys.

#include "key_bindings.h"
#include "error_text.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

namespace tovik::key_bindings_test {

using test::error_of;

constexpr auto from = &settings_test::settings_from;

KeyboardState keys_down(std::initializer_list<std::uint8_t> keys) {
    KeyboardState state{};
    for (std::uint8_t k : keys) state[k] = 1;
    return state;
}

// Restores the process-wide reserved keys after a test sets them.
class ReservedKeys : public ::testing::Test {
protected:
    void TearDown() override { set_reserved_hotkey_keys({}); }
};

TEST(KeyBindings, KeyNamesReadAndPrint) {
    struct Case {
        const char* text;
        int code;  // -1: unknown
    };
    const Case cases[] = {
        {"a", 'A'},       {" Z\t", 'Z'}, {"7", '7'},   {"f1", 112},    {"F24", 135},
        {"f25", -1},      {"F0", -1},    {"num0", 96}, {"NUM9", 105},  {"num10", -1},
        {"mouseleft", 1}, {"Mouse5", 6}, {"ESC", 27},  {"Quote", 222}, {"lbracket", 219},
        {"VK144", -1},    {"pause", -1}, {"", -1},     {"f", 'F'},     {"Space Bar", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::uint8_t> code = key_from_name(c.text);
        EXPECT_EQ(code ? int{*code} : -1, c.code);
    }
    EXPECT_EQ(error_of([] { key_from_name("F99999999999"); }), "stoi argument out of range");

    struct Name {
        int code;
        const char* name;
    };
    const Name names[] = {{'Q', "Q"},      {'0', "0"},   {96, "Num0"},
                          {122, "F11"},    {135, "F24"}, {2, "MouseRight"},
                          {160, "LShift"}, {19, "VK19"}, {255, "VK255"}};
    for (const Name& n : names) EXPECT_EQ(key_name(static_cast<std::uint8_t>(n.code)), n.name);
    // Every name the table prints reads back as its code.
    for (int code = 1; code < 256; ++code) {
        const std::string name = key_name(static_cast<std::uint8_t>(code));
        if (name.starts_with("VK")) continue;
        EXPECT_EQ(key_from_name(name), code) << name;
    }
}

TEST(KeyBindings, BindLinesAndTheirErrors) {
    struct Case {
        std::vector<PortSettingEntry> lines;
        const char* error;
    };
    const Case cases[] = {
        {{{"bind.play.cross", ""}}, "port settings: bind.play.cross: unknown key ''"},
        {{{"bind.play.cross", "space,,j"}}, "port settings: bind.play.cross: unknown key ''"},
        {{{"bind.play.cross", "space, Bogus "}},
         "port settings: bind.play.cross: unknown key 'Bogus'"},
        {{{"bind.play.cross", "F11"}},
         "port settings: bind.play.cross: F11 is the fullscreen toggle (reserved)"},
        {{{"bind.play.cross", "f25"}}, "port settings: bind.play.cross: unknown key 'f25'"},
        {{{"bind.play.cross", "VK144"}}, "port settings: bind.play.cross: unknown key 'VK144'"},
        {{{"bind.cross", "j"}}, "port settings: bind.cross: needs bind.<menu|play>.<input>"},
        {{{"bind.game.cross", "j"}}, "port settings: bind.game.cross: the profile is menu or play"},
        {{{"bind.play.Jump", "j"}}, "port settings: bind.play.Jump: unknown input 'jump'"},
        {{{"bind.play.stick_left.north", "j"}},
         "port settings: bind.play.stick_left.north: unknown input 'stick_left.north'"},
        // The profile is checked before the key list, the key list before the input.
        {{{"bind.game.jump", "F11"}}, "port settings: bind.game.jump: the profile is menu or play"},
        {{{"bind.play.jump", "F11"}},
         "port settings: bind.play.jump: F11 is the fullscreen toggle (reserved)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front().first + "=" + c.lines.front().second);
        EXPECT_EQ(error_of([&] { parse_key_bindings(from(c.lines)); }), c.error);
    }
}

TEST(KeyBindings, BindLinesReplaceListsAndFreeKeysFromDefaultButtons) {
    const KeyBindingSet defaults = default_binding_set();
    EXPECT_EQ(defaults.bind_lines, 0);
    EXPECT_EQ(defaults.menu.inputs[6], (KeyList{13, 32}));
    EXPECT_EQ(defaults.play.inputs[2], (KeyList{'I', 2}));
    EXPECT_EQ(defaults.play.inputs[kStickLeftUp + 2], (KeyList{'A', 37}));
    EXPECT_TRUE(defaults.menu.inputs[kWalkInput].empty());

    // none leaves cross unbound; profile and input ignore letter case; a key
    // not spelled "bind." in lower case is not a binding line.
    KeyBindingSet set = parse_key_bindings(from({{"bind.play.cross", " NONE "},
                                                 {"bind.PLAY.Square", "space, j, space"},
                                                 {"Bind.play.l2", "x"}}));
    EXPECT_TRUE(set.play.inputs[6].empty());
    EXPECT_EQ(set.play.inputs[7], (KeyList{32, 'J'}));
    EXPECT_EQ(set.play.inputs[0], (KeyList{'Q'}));
    EXPECT_EQ(set.bind_lines, 2);

    // Enter moves from menu cross to triangle; cross keeps Space.
    set = parse_key_bindings(from({{"bind.menu.triangle", "enter"}}));
    EXPECT_EQ(set.menu.inputs[4], (KeyList{13}));
    EXPECT_EQ(set.menu.inputs[6], (KeyList{32}));
    // A button bound by an earlier line keeps its keys.
    set = parse_key_bindings(from({{"bind.menu.cross", "enter"}, {"bind.menu.triangle", "enter"}}));
    EXPECT_EQ(set.menu.inputs[4], (KeyList{13}));
    EXPECT_EQ(set.menu.inputs[6], (KeyList{13}));
    // Stick inputs neither take keys nor lose them; the other profile is untouched.
    set = parse_key_bindings(from({{"bind.play.stick_left.up", "i"}, {"bind.play.r1", "w"}}));
    EXPECT_EQ(set.play.inputs[2], (KeyList{'I', 2}));
    EXPECT_EQ(set.play.inputs[kStickLeftUp], (KeyList{'I'}));
    EXPECT_EQ(set.play.inputs[3], (KeyList{'W'}));
    EXPECT_EQ(set.menu, defaults.menu);
    // Mouse buttons may be bound.
    set = parse_key_bindings(from({{"bind.menu.menu_dpad.left", "Mouse4"}}));
    EXPECT_EQ(set.menu.inputs[kMenuDpadUp + 2], (KeyList{5}));
}

TEST(KeyBindings, HotkeyLinesAndTheirErrors) {
    struct Case {
        std::vector<PortSettingEntry> lines;
        const char* error;
    };
    const Case cases[] = {
        {{{"hotkey.pause", "F11"}},
         "port settings: hotkey.pause and hotkey.fullscreen both use F11"},
        {{{"hotkey.port_menu", "esc"}},
         "port settings: hotkey.pause and hotkey.port_menu both use Esc"},
        {{{"hotkey.port_menu", "p, F11"}},
         "port settings: hotkey.fullscreen and hotkey.port_menu both use F11"},
        {{{"hotkey.fullscreen", "MouseLeft"}},
         "port settings: hotkey.fullscreen: a hotkey is a keyboard key, not a mouse button"},
        {{{"hotkey.port_menu", "pause"}}, "port settings: hotkey.port_menu: unknown key 'pause'"},
        {{{"hotkey.menu", "F8"}},
         "port settings: hotkey.menu: the hotkeys are hotkey.pause, hotkey.fullscreen and "
         "hotkey.port_menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front().first + "=" + c.lines.front().second);
        EXPECT_EQ(error_of([&] { parse_hotkeys(from(c.lines)); }), c.error);
    }

    EXPECT_EQ(parse_hotkeys(from({})), WindowHotkeys{});
    const WindowHotkeys moved = parse_hotkeys(from({{"hotkey.pause", "F11, esc, f11"},
                                                    {"hotkey.Fullscreen", "none"},
                                                    {"HOTKEY.pause", "F11"},
                                                    {"hotkey.port_menu", "f8"}}));
    EXPECT_EQ(moved.pause, (KeyList{122, 27}));
    EXPECT_TRUE(moved.fullscreen.empty());
    EXPECT_EQ(moved.port_menu, (KeyList{119}));
    // A later line replaces an earlier one whole.
    EXPECT_EQ(parse_hotkeys(from({{"hotkey.pause", "q"}, {"hotkey.pause", "home"}})).pause,
              (KeyList{36}));

    EXPECT_EQ(hotkey_keys_with_pause(moved), (KeyList{19, 122, 27, 119}));
    const struct {
        int key;
        int kind;
        const char* name;
    } kinds[] = {{19, 1, "pause"}, {122, 1, "pause"}, {119, 3, "port_menu"}, {118, 0, "none"}};
    for (const auto& k : kinds) {
        EXPECT_EQ(is_window_hotkey_key(static_cast<std::uint8_t>(k.key), moved), k.kind) << k.key;
        EXPECT_STREQ(hotkey_kind_name(k.kind), k.name);
    }
    EXPECT_EQ(is_window_hotkey_key(122, WindowHotkeys{}), 2);
}

TEST_F(ReservedKeys, EvaluationSkipsReservedKeys) {
    const KeyBindingProfile play = build_binding_table(true);
    const KeyBindingProfile menu = build_binding_table(false);
    struct Case {
        const char* what;
        std::initializer_list<std::uint8_t> down;
        KeyPadState pad;
        std::uint16_t menu_buttons;
    };
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"walk forward", {'W', 16}, {0, 0.0f, 0.6f, 0, 0}, 0x0080},
        {"left and right cancel", {'A', 'D'}, {0, 0.0f, 0, 0, 0}, 0},
        {"arrow and right stick", {37, 'T', 'H'}, {0, -1.0f, 0, 1.0f, 1.0f}, 0x8000},
        {"mouse buttons", {1, 2}, {0x0084, 0, 0, 0, 0}, 0},
        {"menu keys", {13, 'Q', '1'}, {0x0001, 0, 0, 0, 0}, 0x0045},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyboardState state = keys_down(c.down);
        EXPECT_EQ(binding_pad_state(play, state), c.pad);
        EXPECT_EQ(binding_buttons(menu, state), c.menu_buttons);
    }
    // The arrows give direction bits only through menu_dpad in the play profile.
    const KeyboardState up = keys_down({38});
    EXPECT_EQ(binding_mask(play, up), 0);
    EXPECT_EQ(menu_dpad_mask(play, up), 0x1000);
    EXPECT_EQ(binding_buttons(play, keys_down({39, 'Y'})), 0x3000);
    EXPECT_TRUE(binding_pressed(play, up));
    EXPECT_TRUE(binding_pressed(play, keys_down({16})));
    EXPECT_FALSE(binding_pressed(play, keys_down({'L'})));

    // A play binding to the pause key never presses its input.
    const KeyBindingSet set = parse_key_bindings(from({{"bind.play.triangle", "esc, r"}}));
    set_reserved_hotkey_keys(hotkey_keys_with_pause(WindowHotkeys{}));
    EXPECT_EQ(reserved_hotkey_keys(), (KeyList{19, 27, 122, 118}));
    EXPECT_EQ(binding_mask(set.play, keys_down({27})), 0);
    EXPECT_EQ(binding_mask(set.play, keys_down({27, 'R'})), 0x0010);
    EXPECT_FALSE(key_list_pressed({27, 19}, keys_down({27, 19})));
    EXPECT_EQ(hotkey_binding_conflicts(set, reserved_hotkey_keys()),
              (std::vector<std::string>{"bind.play.triangle: Esc"}));
}

TEST(KeyBindings, ConflictsFollowTheInputOrderOfBothProfiles) {
    const KeyBindingSet set = default_binding_set();
    EXPECT_EQ(
        hotkey_binding_conflicts(set, {38, 'Q', 16}),
        (std::vector<std::string>{"bind.menu.l1: Q", "bind.menu.square: Shift", "bind.menu.up: Up",
                                  "bind.play.l2: Q", "bind.play.stick_left.up: Up",
                                  "bind.play.menu_dpad.up: Up", "bind.play.walk: Shift"}));
    EXPECT_STREQ(pad_input_name(15), "left");
    EXPECT_STREQ(pad_input_name(16), "?");
}

TEST(KeyBindings, AltHoldsEnterUp) {
    KeyboardState state = keys_down({13, 18});
    state[0] = 1;
    finish_keyboard_state(state);
    EXPECT_EQ(state[13], 0);
    EXPECT_EQ(state[0], 0);
    EXPECT_EQ(state[18], 1);
    state = keys_down({13});
    finish_keyboard_state(state);
    EXPECT_EQ(state[13], 1);
}

// Samples one after another, each with the keys the system's table read
// and the window's word for an Enter press that came with it (none, plain
// or with Alt): each press the table shows waits for its word, whichever
// comes first, and one that came with Alt stays up until let go. Wine gives
// the word first, and an Alt+Enter whose word came while the table still
// read Enter up, Alt let go by the next sample, read as a plain Enter and
// chose the highlighted entry under the window's full-screen switch.
TEST(KeyBindings, AnEnterPressIsReadAsTheWindowSaysItCame) {
    constexpr EnterWord none = EnterWord::none, plain = EnterWord::plain, alt = EnterWord::with_alt;
    struct Sample {
        std::vector<std::uint8_t> keys;
        EnterWord word;
        int enter;  // Enter read
    };
    struct Case {
        const char* what;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"the word with Alt before the table's Enter",
         {{{18}, none, 0}, {{18}, alt, 0}, {{13}, none, 0}, {{13}, none, 0}, {{}, none, 0}}},
        {"the word with Alt after the table's Enter",
         {{{18}, none, 0}, {{13}, none, 0}, {{13}, alt, 0}, {{13}, none, 0}, {{}, none, 0}}},
        {"the word with Alt after the let go", {{{18}, none, 0}, {{13}, none, 0}, {{}, alt, 0}, {{}, none, 0}}},
        {"Alt and Enter read together", {{{18, 13}, none, 0}, {{13}, alt, 0}, {{}, none, 0}}},
        {"a plain press after Alt+Enter",
         {{{18, 13}, alt, 0}, {{}, none, 0}, {{13}, plain, 1}, {{13}, none, 1}, {{}, none, 0}}},
        {"the plain word before the table's Enter", {{{}, plain, 0}, {{13}, none, 1}, {{13}, none, 1}, {{}, none, 0}}},
        {"the plain word after the table's Enter", {{{13}, none, 0}, {{13}, plain, 1}, {{}, none, 0}}},
        {"a plain tap let go before its word", {{{13}, none, 0}, {{}, plain, 1}, {{}, none, 0}}},
        {"a plain word and a later word with Alt",
         {{{13}, plain, 1}, {{}, none, 0}, {{18}, alt, 0}, {{13}, none, 0}, {{}, none, 0}}},
        {"Alt pressed while Enter is held", {{{13}, plain, 1}, {{13, 18}, none, 0}, {{13}, none, 0}, {{}, none, 0}}},
        {"a press with no word yet stays up", {{{13}, none, 0}, {{13}, none, 0}, {{}, none, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnterMatch match;
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            KeyboardState state{};
            for (const std::uint8_t key : c.samples[i].keys) state[key] = 1;
            match_enter_press(state, match, c.samples[i].word);
            finish_keyboard_state(state);
            EXPECT_EQ(state[13], c.samples[i].enter) << "sample " << i;
        }
    }
    // The window's word is taken once, and of two presses the one with Alt.
    EXPECT_EQ(take_enter_word(), none);
    note_enter_word(plain);
    EXPECT_EQ(take_enter_word(), plain);
    EXPECT_EQ(take_enter_word(), none);
    note_enter_word(alt);
    note_enter_word(plain);
    EXPECT_EQ(take_enter_word(), alt);
}

}  // namespace tovik::key_bindings_test
