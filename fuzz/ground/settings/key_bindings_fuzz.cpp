// The key bindings and window hotkeys of a settings file over any bytes: the
// first 32 bytes are a keyboard sample (one bit a key), the rest the file's
// text. A refused "bind." or "hotkey." line fails with a "port settings: "
// message (or the number conversion's own for an F-key past 32 bits), the
// bindings that are accepted evaluate to a pad whose sticks stay in -1..1,
// and every key they hold is a code the names give back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "key_bindings.h"
#include "port_settings.h"

namespace {

bool settings_message(const std::exception& e) {
    const std::string_view text = e.what();
    return text.substr(0, 15) == "port settings: " || text == "stoi argument out of range";
}

void check_profile(const tovik::KeyBindingProfile& profile, const tovik::KeyboardState& state) {
    for (const tovik::KeyList& keys : profile.inputs) {
        for (const std::uint8_t key : keys) {
            if (key == 0) __builtin_trap();
        }
    }
    const tovik::KeyPadState pad = tovik::binding_pad_state(profile, state);
    for (const float axis : {pad.left_x, pad.left_y, pad.right_x, pad.right_y}) {
        if (!(std::fabs(axis) <= 1.0f)) __builtin_trap();
    }
    (void)tovik::binding_mask(profile, state);
    (void)tovik::menu_dpad_mask(profile, state);
    (void)tovik::binding_pressed(profile, state);
}

// False when the read refused its text, as it may only in its own words.
template <typename Read>
bool read_or_refused(Read&& read) {
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        if (!settings_message(e)) __builtin_trap();
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 32) return 0;
    tovik::KeyboardState state{};
    for (std::size_t key = 0; key < state.size(); ++key) state[key] = (data[key / 8] >> (key % 8)) & 1;
    tovik::finish_keyboard_state(state);
    const std::string_view text(reinterpret_cast<const char*>(data + 32), size - 32);
    tovik::PortSettings settings;
    tovik::KeyBindingSet bindings;
    tovik::WindowHotkeys hotkeys;
    if (!read_or_refused([&] { settings = tovik::parse_port_settings(text); }) ||
        !read_or_refused([&] { bindings = tovik::parse_key_bindings(settings); }))
        return 0;
    check_profile(bindings.menu, state);
    check_profile(bindings.play, state);
    if (!read_or_refused([&] { hotkeys = tovik::parse_hotkeys(settings); })) return 0;
    const tovik::KeyList reserved = tovik::hotkey_keys_with_pause(hotkeys);
    for (const std::uint8_t key : reserved) {
        if (key < 8 && key != 0) __builtin_trap();  // a hotkey is never a mouse button
        const std::string name = tovik::key_name(key);
        if (name.substr(0, 2) != "VK" && tovik::key_from_name(name) != key) __builtin_trap();
    }
    (void)tovik::hotkey_binding_conflicts(bindings, reserved);
    return 0;
}
