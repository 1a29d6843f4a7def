#pragma once
// The keyboard and mouse buttons in place of the console pad: key codes and
// their names, the "menu" and "play" binding profiles with their "bind."
// lines, the three window hotkeys with their "hotkey." lines, the reserved
// keys, and the evaluation of a profile over one keyboard sample.
//
// Key codes are Windows virtual-key codes (1..255, mouse buttons included);
// a keyboard state is 256 bytes, 1 for down, entry 0 always 0.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port_settings.h"

namespace tovik {

using KeyList = std::vector<std::uint8_t>;
using KeyboardState = std::array<std::uint8_t, 256>;

inline constexpr std::size_t kBindingInputCount = 29;
inline constexpr std::size_t kPadButtonCount = 16;
// Indexes of the inputs after the 16 buttons.
inline constexpr std::size_t kStickLeftUp = 16;   // then down, left, right
inline constexpr std::size_t kStickRightUp = 20;  // then down, left, right
inline constexpr std::size_t kWalkInput = 24;
inline constexpr std::size_t kMenuDpadUp = 25;  // then down, left, right

inline constexpr std::uint8_t pause_break_key = 19;
inline constexpr std::uint8_t kAltKey = 18;
inline constexpr std::uint8_t kEnterKey = 13;
inline constexpr std::uint8_t kF11Key = 122;
// The level viewer's own keys: the orbit camera, the lighting and the
// wireframe view. They change the picture only, never the game.
inline constexpr std::uint8_t kViewOrbitKey = 'C';
inline constexpr std::uint8_t kViewLightingKey = 'L';
inline constexpr std::uint8_t kViewWireframeKey = 'O';

// One key list per input, indexed as above.
struct KeyBindingProfile {
    std::array<KeyList, kBindingInputCount> inputs;
    bool operator==(const KeyBindingProfile&) const = default;
};

struct KeyBindingSet {
    KeyBindingProfile menu;
    KeyBindingProfile play;
    int bind_lines = 0;  // "bind." lines applied from the settings
    bool operator==(const KeyBindingSet&) const = default;
};

// The keys of the three window hotkeys.
struct WindowHotkeys {
    KeyList pause{27};        // Esc
    KeyList fullscreen{122};  // F11
    KeyList port_menu{118};   // F7
    bool operator==(const WindowHotkeys&) const = default;
};

// The pad as the keys give it: buttons and sticks in -1..1 (y up).
struct KeyPadState {
    std::uint16_t buttons = 0;
    float left_x = 0.0f;
    float left_y = 0.0f;
    float right_x = 0.0f;
    float right_y = 0.0f;
    bool operator==(const KeyPadState&) const = default;
};

// Without leading and trailing spaces and tabs.
std::string trim_key_text(std::string_view text);

// A key name, ignoring letter case; none for an unknown name.
std::optional<std::uint8_t> key_from_name(std::string_view name);
// The name of a key code; "VK<code>" for a code without one (display only).
std::string key_name(std::uint8_t code);

// The default profile of "menu" (play false) or "play" (play true).
KeyBindingProfile build_binding_table(bool play);
KeyBindingSet default_binding_set();

// The value of a "bind." line under key.
KeyList parse_key_list(std::string_view key, std::string_view value);
// The defaults with every "bind." line of the settings applied.
KeyBindingSet parse_key_bindings(const PortSettings& settings);

// The input name of button index 0..15; "?" for any other index.
const char* pad_input_name(std::size_t index);
// The settings name of any input index 0..28 ("stick_left.up", "walk"...).
std::string binding_input_name(std::size_t index);

// Whether a key of the list is down and not reserved.
bool key_list_pressed(const KeyList& keys, const KeyboardState& state);
std::uint16_t binding_mask(const KeyBindingProfile& profile, const KeyboardState& state);
std::uint16_t menu_dpad_mask(const KeyBindingProfile& profile, const KeyboardState& state);
std::uint16_t binding_buttons(const KeyBindingProfile& profile, const KeyboardState& state);
KeyPadState binding_pad_state(const KeyBindingProfile& profile, const KeyboardState& state);
bool binding_pressed(const KeyBindingProfile& profile, const KeyboardState& state);

// The rule every keyboard sample ends with: while Alt is down Enter reads as
// up, so Alt+Enter never acts as Enter; entry 0 is always 0.
void finish_keyboard_state(KeyboardState& state);
// Enter whose press came with Alt held belongs to the window's full-screen
// switch until it is let go: a person (or a tool) letting go of Alt before
// Enter would otherwise leave a plain Enter held for a sample, which chose
// the highlighted entry. `taken` carries the press from sample to sample
// (the Linux sample sets it from the press event itself); run before
// finish_keyboard_state.
void hold_alt_enter(KeyboardState& state, bool& taken);

// How the window thread's key message said an Enter press came.
enum class EnterWord : std::uint8_t { none, plain, with_alt };
// The Windows sample reads the system's key table, and the window's key
// message for the same press may come before or after the table shows it
// (Wine gives the message first, by a sample or two): an Alt+Enter whose
// message came while the table still read Enter up, with Alt let go by the
// sample that saw Enter, read as a plain Enter and chose the highlighted
// entry. So each press the table shows is matched with the window's word
// for it, whichever comes first; until its word comes it reads up.
struct EnterMatch {
    bool was_down = false;                     // Enter read down in the last sample
    bool press_waiting = false;                // a press the table showed, its word not yet come
    EnterWord word_waiting = EnterWord::none;  // a word come before its press
    bool taken = false;                        // the press held is the window's until let go
};
// Run on each Windows sample before finish_keyboard_state, with the word
// taken for it (take_enter_word).
void match_enter_press(KeyboardState& state, EnterMatch& match, EnterWord word);
// The window thread notes each Enter press (not its repeats) as its key
// message tells it; the next keyboard sample takes the note (once). Two
// presses between two samples give the one with Alt.
void note_enter_word(EnterWord word);
EnterWord take_enter_word();

WindowHotkeys parse_hotkeys(const PortSettings& settings);
// Pause/Break, then the keys of pause, fullscreen and port_menu, each once.
KeyList hotkey_keys_with_pause(const WindowHotkeys& hotkeys);
// The process-wide reserved keys (empty until first set); replaced whole.
void set_reserved_hotkey_keys(KeyList keys);
const KeyList& reserved_hotkey_keys();

// 1 for Pause/Break or a pause key, else 2 for a fullscreen key, else 3 for a
// port-menu key, else 0.
int is_window_hotkey_key(std::uint8_t key, const WindowHotkeys& hotkeys);
// "pause", "fullscreen", "port_menu" or "none".
const char* hotkey_kind_name(int kind);

// "bind.<profile>.<input>: <key>" for every bound key the list holds.
std::vector<std::string> hotkey_binding_conflicts(const KeyBindingSet& set,
                                                  const KeyList& reserved);

}  // namespace tovik
