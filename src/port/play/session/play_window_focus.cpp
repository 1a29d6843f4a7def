/*
 * Keeps a running level in step with its window: changed settings, keyboard focus and the
 * application pause, all through the borrowed PlayWindowState. focus_seen is the latest focus
 * known and focus_reported the one already announced; report_focus_change copies the first to the
 * second and then sets the sound by it. handle_window_pause blocks its caller in a polling loop,
 * silences the level on entry and, on resume, restarts the clocks before it settles the focus
 * again. Sound muting for both focus and pause goes through apply_focus_audio.
 */
#include "play_window_focus.h"

#include <iostream>
#include <ostream>
#include <thread>

#include "audio_device.h"
#include "controller_device.h"
#include "display_aspect.h"
#include "frame_pacer.h"
#include "host_window.h"
#include "play_window.h"
#include "port_settings_page.h"
#include "render_thread.h"

namespace tovik {

namespace {

std::chrono::steady_clock::time_point now_of(const PlayWindowState& state) {
    return state.now ? state.now() : std::chrono::steady_clock::now();
}

HostWindow* window_of(const PlayWindowState& state) { return state.window ? state.window->get() : nullptr; }

void stop_vibration(const PlayWindowState& state) {
    if (state.controllers) state.controllers->set_vibration(0, 0);
}

}  // namespace

void apply_changed_port_settings(PlayWindowState& state, const PortSettings& settings) {
    try {
        // Parsed into a local first, so a malformed binding throws before the live set, or
        // anything else in the state, has changed.
        KeyBindingSet bindings = parse_key_bindings(settings);
        if (state.bindings) *state.bindings = std::move(bindings);
        state.controller_prompt = settings.controller_prompt();
        state.mouse = settings.mouse_settings();
        state.display = parse_display_settings(settings);
        if (state.reapply_rendering_mode) state.reapply_rendering_mode();
        apply_display_settings(state.display);
        *wide_fov_percent() = static_cast<std::uint32_t>(state.display.fov);
        if (HostWindow* window = window_of(state))
            window->set_render_scale(state.display.render_scale, !state.display.resolution);
        state.vsync = settings.vsync;
        apply_window_hotkeys(HotkeyTarget{state.window, state.bindings}, settings, false);
    } catch (const std::exception& error) {
        std::cerr << "Port Settings page (port-only): " << error.what() << "\n";
    }
}

PortSettingsWatch::PortSettingsWatch(PortSettingsPage& page, PlayWindowState& state, std::ostream& out)
    : page_(page) {
    // The listener holds references to the state and the stream, so both must live until the
    // destructor removes it by this id.
    id_ = page.add_listener([&state, &out](const PortSettings& settings) {
        apply_changed_port_settings(state, settings);
        out << "Port Settings page (port-only): the change applies in play: mouse look "
            << (state.mouse.look ? "on" : "off") << ", sensitivity " << state.mouse.sensitivity
            << ", invert y " << (state.mouse.invert_y ? "on" : "off") << ", vsync "
            << (state.vsync ? "on" : "off") << "\n";
    });
}

PortSettingsWatch::~PortSettingsWatch() { page_.remove_listener(id_); }

bool apply_focus_audio(PlayWindowState& state, bool paused) {
    bool background = false;
    try {
        if (state.settings) background = state.settings->settings().background_audio();
    } catch (const std::exception& error) {
        std::cerr << "Port settings (port-only): " << error.what() << "; background_audio=0\n";
        background = false;
    }
    // Pause mutes regardless of focus or setting. Unpaused and unfocused, background_audio=1 gives
    // false and the sound stays, while 0 gives true and mutes. The reported focus counts here, not
    // the seen one.
    if (state.audio) state.audio->set_window_focus(paused || (!state.focus_reported && !background));
    return background;
}

void report_focus_change(PlayWindowState& state, std::uint32_t frame) {
    // Must precede apply_focus_audio, which decides from focus_reported.
    state.focus_reported = state.focus_seen;
    const bool background = apply_focus_audio(state, false);
    // Only a loss of focus stops the pads, and only with live input; scripted input keeps its
    // vibration.
    if (!state.focus_reported && state.live_input) stop_vibration(state);
    std::cout << "Host window (port-only): focus " << (state.focus_reported ? "back" : "lost") << " at frame "
              << frame;
    if (state.focus_reported)
        std::cout << ": the sound and the input are back";
    else if (background)
        std::cout << ": the sound kept (background_audio=1), the input ignored; the game keeps running";
    else
        std::cout << ": the sound silenced, the input ignored; the game keeps running";
    if (!state.audio) std::cout << " (no real-time sound output)";
    std::cout << "\n";
}

bool handle_window_pause(PlayWindowState& state, const std::string& what) {
    HostWindow* window = window_of(state);
    if (!window || !window->paused.load()) return true;
    // Makes the silencing and the message happen once per pause, even if this is entered again
    // before a resume clears the flag.
    if (!state.pause_reported) {
        state.pause_reported = true;
        if (state.render_thread) state.render_thread->flush();
        window->set_mouse_look(false);
        stop_vibration(state);
        apply_focus_audio(state, true);
        std::cout << "Host window (port-only): application paused " << what
                  << " (Esc, Pause/Break or the window system menu; focus, minimise, resize and the game's Start "
                     "pause stay separate)\n";
    }
    // Measured from the start of this wait, through the replaceable clock. With exact 16 ms sleeps
    // the test resume comes after the 19th: 18 give 288 ms, 19 give 304, the first above 300.
    const auto since = now_of(state);
    while (window->paused.load()) {
        if (window->close_requested.load()) break;
        if (state.sleep)
            state.sleep(std::chrono::milliseconds(16));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        if (state.window_keys_sent && now_of(state) - since > std::chrono::milliseconds(300)) {
            std::cout << "Host window (port-only test): --test-window-key resumes the application after 300 ms\n";
            window->set_application_paused(false);
        }
    }
    // Tested again after the loop, so a close that arrives together with the resume still returns
    // false.
    if (window->close_requested.load()) return false;

    state.pause_reported = false;
    // One reading serves every clock. After a ten-second pause the next world step counts from
    // here instead of seeing ten seconds to catch up, and the carried remainder is dropped too.
    const auto resumed = now_of(state);
    if (PlayFrameClocks* clocks = state.clocks) {
        clocks->world_last_step = resumed;
        clocks->network_last_update = resumed;
        clocks->world_carried_seconds = 0.0;
        clocks->measured_reference.reset();
        clocks->next_refresh_check = resumed;
        if (clocks->pacer) clocks->pacer->set_window(resumed);
    }
    // A hidden window's active flag counts only when focus is simulated; otherwise the focus last
    // seen stands.
    if (!state.hidden || window->focus_simulated.load()) state.focus_seen = window->active.load();
    // With unchanged focus only the pause's muting has to be undone; a change made during the
    // pause goes through the full report, which sets the sound itself.
    if (state.focus_seen == state.focus_reported)
        apply_focus_audio(state, false);
    else
        report_focus_change(state, state.frame);
    std::cout << "Host window (port-only): application resumed " << what << "\n";
    return true;
}

}  // namespace tovik
