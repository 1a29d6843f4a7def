#pragma once
// The play program's reaction to its window: settings the Port Settings page
// writes during play, the keyboard focus (sound and pad vibration) and the
// application pause, which holds everything until it ends and then restarts
// the frame clocks so no missed time is stepped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "display_settings.h"
#include "key_bindings.h"
#include "port_settings.h"

namespace tovik {

class ControllerDevice;
class HostWindow;
class PortSettingsPage;
class PortSettingsWatch;
class LoopPacing;
namespace audio {
class Device;
}
namespace gfx {
class RenderThread;
}
struct HotkeyTarget;

// The main program's frame clocks that a resume restarts.
struct PlayFrameClocks {
    std::chrono::steady_clock::time_point world_last_step{};
    double world_carried_seconds = 0.0;
    std::optional<std::chrono::steady_clock::time_point> measured_reference;
    std::chrono::steady_clock::time_point network_last_update{};
    std::chrono::steady_clock::time_point next_refresh_check{};
    LoopPacing* pacer = nullptr;
};

// The play's state these operations read and change, borrowed from the main
// program; null pointers stand for what the run does not have.
struct PlayWindowState {
    std::unique_ptr<HostWindow>* window = nullptr;
    KeyBindingSet* bindings = nullptr;
    PortSettingsStore* settings = nullptr;
    audio::Device* audio = nullptr;
    ControllerDevice* controllers = nullptr;
    gfx::RenderThread* render_thread = nullptr;
    PlayFrameClocks* clocks = nullptr;
    bool live_input = true;        // no input script, or simulated pads
    bool hidden = false;           // --hidden
    bool window_keys_sent = false;  // --test-window-key sent a key in this run

    // Written by apply_changed_port_settings.
    bool controller_prompt = false;
    MouseSettings mouse;
    DisplaySettings display;
    bool vsync = true;
    // Applies the handheld performance rendering mode of the command line
    // again; empty while the effects' rendering modes are not wired to play.
    std::function<void()> reapply_rendering_mode;

    bool focus_seen = true;
    bool focus_reported = true;
    bool pause_reported = false;
    std::uint32_t frame = 0;

    // The pause wait's clock and sleep; the real ones when empty.
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;

    // The level's watch on the Port Settings page, when it has the page;
    // the last member, so it stops listening before the rest goes.
    std::unique_ptr<PortSettingsWatch> settings_watch;
};

// The Port Settings page's callback: bindings, controller prompt, mouse,
// display values, the window's render scale, vsync and the hotkeys, in this
// order; an error is printed and stops the rest. Never raises.
void apply_changed_port_settings(PlayWindowState& state, const PortSettings& settings);

// While a level plays, every change the Port Settings page commits is
// applied to the level's window state (apply_changed_port_settings) and
// reported on `out` with the mouse and vsync values it left. The page
// outlives the level: the watch stops listening when it goes.
class PortSettingsWatch {
public:
    PortSettingsWatch(PortSettingsPage& page, PlayWindowState& state, std::ostream& out);
    ~PortSettingsWatch();
    PortSettingsWatch(const PortSettingsWatch&) = delete;
    PortSettingsWatch& operator=(const PortSettingsWatch&) = delete;

private:
    PortSettingsPage& page_;
    std::uint64_t id_ = 0;
};

// Silences the sound while paused, or unfocused without background audio;
// returns the background_audio value read.
bool apply_focus_audio(PlayWindowState& state, bool paused);

// The window's focus as last seen becomes the reported one: sound, pad
// vibration and the focus line.
void report_focus_change(PlayWindowState& state, std::uint32_t frame);

// Holds the application while the window's pause is on; false when the
// window was closed meanwhile.
bool handle_window_pause(PlayWindowState& state, const std::string& what);

}  // namespace tovik
