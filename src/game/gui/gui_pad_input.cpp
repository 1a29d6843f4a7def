// Pad and keyboard input of the GUI runtime, and the popup shown while no
// controller is connected.

#include <algorithm>

#include "console_float.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// With these values a held button repeats at 300, 450, 600 and 750 ms after the press, and then
// every 75 ms once the fast phase has begun.
constexpr std::int32_t kFirstRepeatMs = 300;
constexpr std::int32_t kSlowRepeatMs = 150;
constexpr std::int32_t kFastRepeatFromMs = 900;
constexpr std::int32_t kFastRepeatMs = 75;
constexpr std::int32_t kSlowRepeats = 4;

GuiInputEvent button_event(std::uint16_t port, std::uint16_t code, bool released,
                           std::uint16_t repeat) {
    GuiInputEvent event;
    event.kind = 1;
    event.port = port;
    event.source = 0;
    event.released = released ? 1 : 0;
    event.code = code;
    event.repeat = repeat;
    return event;
}

}  // namespace

// The buttons of port 0 are recorded even while the canvas is disabled, but no event is sent then.
// Each port's 16 buttons are compared with the previous state: a change sends a press or a
// release, and a button that stays down may send a repeat. Typed keys follow after both pads.
void GuiRuntime::pad_input(const GuiPadInput& input) {
    last_pad_buttons = input.buttons[0];
    if (!canvas.has(kWidgetEnabled)) return;
    const auto now = static_cast<std::int32_t>(clock_to_milliseconds(
        tick_bias, input.ticks_low, static_cast<std::uint64_t>(input.ticks_high)));
    for (std::uint16_t port = 0; port < 2; ++port) {
        const std::uint32_t buttons = input.buttons[port];
        const std::uint32_t previous = input.previous_buttons[port];
        for (std::size_t step = 0; step < 16; ++step) {
            const std::uint16_t mask = kPadButtonSteps[step];
            if ((buttons ^ previous) & mask) {
                // The top screen is noted before the event is routed, because the handler may open
                // or close screens. If it does, the top no longer equals press_target and the held
                // button does not repeat into the new screen. The target is shared by all buttons
                // of both ports, so a change of any one of them, a release included, renews it.
                press_target = canvas.children.empty() ? nullptr : canvas.children.back();
                repeat_counts[port][step] = 0;
                press_times[port][step] = now;
                route_pad_event(button_event(port, mask, (buttons & mask) == 0, 0));
                continue;
            }
            if (!(buttons & mask) || !(repeat_buttons & mask) || canvas.children.empty() ||
                canvas.children.back() != press_target)
                continue;
            // The difference wraps as the console's word arithmetic does.
            const auto elapsed =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                          static_cast<std::uint32_t>(press_times[port][step]));
            if (elapsed < kFirstRepeatMs) continue;
            const std::int32_t sent = repeat_counts[port][step];
            // `due` is how many repeats should have gone out by now. At 620 ms with none sent it
            // is 1 + 320 / 150 = 3. After four repeats the fast formula applies: at 975 ms it
            // gives 4 + 1 + 75 / 75 = 6. The division truncates toward zero, so the fifth repeat
            // is already due from 826 ms, where -74 / 75 is 0.
            const std::int32_t due =
                sent < kSlowRepeats
                    ? 1 + (elapsed - kFirstRepeatMs) / kSlowRepeatMs
                    : kSlowRepeats + 1 + (elapsed - kFastRepeatFromMs) / kFastRepeatMs;
            // At most one repeat per button goes out in a call, so a backlog after a long frame is
            // worked off over the following calls.
            if (sent >= due) continue;
            repeat_counts[port][step] = sent + 1;
            // The event carries the count before this repeat, so the first repeat has 0 just as
            // the press itself does.
            route_pad_event(button_event(port, mask, false, static_cast<std::uint16_t>(sent)));
        }
    }
    if (!keyboard_input) return;
    for (GuiKeyEvent key = host().keyboard_poll(); key.present; key = host().keyboard_poll()) {
        if (key.kind == 0) break;
        // A negative key and one whose low byte is zero, such as 0x100, both become code 0 and are
        // skipped, while the loop goes on with the next key.
        const std::uint16_t code = key.key < 0 ? 0 : static_cast<std::uint16_t>(key.key & 0xFF);
        if (code == 0) continue;
        GuiInputEvent event;
        event.kind = 2;
        event.port = 0;
        event.source = 1;
        event.code = code;
        event.modifiers = key.modifiers;
        event.character = key_character(code, key.modifiers);
        route_pad_event(event);
    }
}

// The event is offered to the focused widget of the top screen, then to its parents in turn, and
// last to the canvas. The first handler that returns true ends the walk. Screens below the top one
// are not asked. In a nested frame outside a level nothing is delivered.
bool GuiRuntime::route_pad_event(const GuiInputEvent& event) {
    if (nested_frame != 0 && !in_game) return false;
    // The weapon select held open by Select sits on the game's root, which
    // a HUD screen above it would keep from its shoulder buttons and its
    // Select release: the select takes them first.
    if (select_state == 1 && game_root != nullptr && game_canvas_input(event)) return true;
    if (!canvas.children.empty()) {
        Widget* top = canvas.children.back();
        // Handlers may open and close screens; the walk follows the parents
        // as they are when it reaches them.
        for (Widget* w = top->focus ? top->focus : top; w; w = w->parent)
            if (input_by_type(*w, event)) return true;
    }
    return input_by_type(canvas, event);
}

void GuiRuntime::no_controller_popup() {
    if (!canvas.has(kWidgetEnabled)) return;
    if (pad_state == 0 || pad_state == 3) {
        ++no_controller_frames;
        // The popup waits for the third call in a row without a controller, so a dropout of one or
        // two calls shows nothing. Any other pad state sets the count back to zero.
        if (no_controller_frames >= 3) {
            if (no_controller_popup_id != -1) {
                const bool open = native_screens
                                      ? std::any_of(popup_queue.begin(), popup_queue.end(),
                                                    [&](const GuiPopupRecord& popup) {
                                                        return popup.id == no_controller_popup_id;
                                                    })
                                      : host().host_popup_open_query(no_controller_popup_id);
                // While the popup is still open nothing more is done. If it was closed by other
                // means, its old id is no longer found and a new popup is opened.
                if (open) return;
            }
            const std::optional<std::string> title = host().GetString("NoCtrlTitle");
            if (!title) throw_gui_runtime_unhosted(0x00465930u, "NULL NoCtrlTitle string");
            const std::optional<std::string> message = host().GetString("NoCtrlMessage");
            if (!message) throw_gui_runtime_unhosted(0x00465948u, "NULL NoCtrlMessage string");
            no_controller_popup_id = open_popup(1, title, message, nullptr, 0);
            host().world_fader(1);
            return;
        }
    } else {
        no_controller_frames = 0;
    }
    if (no_controller_popup_id == -1) return;
    close_popup(no_controller_popup_id);
    no_controller_popup_id = -1;
    // The fade is lifted unless the HUD is present with a menu open, since that menu still needs
    // the world faded behind it.
    if (!(hud_present && menu_open)) host().world_fader(0);
}

}  // namespace tovik::gui
