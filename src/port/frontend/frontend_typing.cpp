/*
 * Splits one keyboard between the pad bindings and the on-screen keyboard. Samples have their
 * typing keys cleared before the bindings read them, while window key presses become typed events
 * with the modifiers of a sample. The only state is the release countdown.
 */
#include "frontend_typing.h"

#include "keyboard_state.h"

namespace tovik {

KeyboardState without_typing_keys(const KeyboardState& keys) {
    KeyboardState out = keys;
    for (std::size_t key = 1; key < out.size(); ++key)
        if (is_typing_key(static_cast<std::uint8_t>(key))) out[key] = 0;
    return out;
}

KeyboardState TypingRelease::pad_sample(const KeyboardState& keys, bool typing) {
    if (!typing && settle_ == 0) return keys;
    KeyboardState pad = without_typing_keys(keys);
    // Only a typing key still down after the screen has closed makes the cleared sample differ,
    // and it sets the count back to 8.
    if (!typing && pad != keys) settle_ = kSettleIterations;
    return pad;
}

std::uint32_t usb_modifiers(const KeyboardState& keys) {
    std::uint32_t bits = 0;
    const struct {
        std::uint8_t key;
        std::uint32_t bit;
    } sides[] = {{162, 0x01}, {160, 0x02}, {164, 0x04}, {163, 0x10}, {161, 0x20}, {165, 0x40}};
    for (const auto& side : sides)
        if (keys[side.key] != 0) bits |= side.bit;
    // A sample that has only the plain codes (no left or right) reads them
    // as the left keys.
    if (keys[17] != 0 && (bits & 0x11) == 0) bits |= 0x01;
    // 0x22 covers both Shift bits, so a right Shift that also sets the plain code stays 0x20 and
    // gains no left bit.
    if (keys[16] != 0 && (bits & 0x22) == 0) bits |= 0x02;
    if (keys[18] != 0 && (bits & 0x44) == 0) bits |= 0x04;
    return bits;
}

std::optional<KeyboardEvent> typed_key_event(const WindowInputEvent& event, std::uint32_t modifiers) {
    // The range test makes the cast lossless and lets the caller use the value as a sample index.
    if (event.kind != 0 || event.value <= 0 || event.value > 255) return std::nullopt;
    const std::uint8_t usage = usb_usage_from_virtual_key(static_cast<std::uint8_t>(event.value));
    if (!usage_types(usage)) return std::nullopt;
    return KeyboardEvent{1, modifiers, usage};
}

std::vector<KeyboardEvent> typed_key_events(const std::vector<WindowInputEvent>& events, std::uint32_t modifiers,
                                            bool opening, const KeyboardState& held_before) {
    std::vector<KeyboardEvent> typed;
    for (const WindowInputEvent& event : events) {
        const auto key = typed_key_event(event, modifiers);
        if (!key) continue;
        if (opening && held_before[static_cast<std::size_t>(event.value)] != 0) continue;
        typed.push_back(*key);
    }
    return typed;
}

}  // namespace tovik
