#pragma once
// The play program's one game window: made from the command line and the
// settings file, with its hotkeys, fullscreen, vsync and the windowed
// placement of the last run; fullscreen changes and, at the end of the run,
// the placement are written back to the settings file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_window_options.h"
#include "key_bindings.h"

namespace tovik {

class HostWindow;
struct DisplaySettings;
struct PortSettings;

// Who the window hotkeys are applied to: the window holder (may be empty)
// and the play's key bindings, whose bound keys the hotkeys reserve.
struct HotkeyTarget {
    std::unique_ptr<HostWindow>* window = nullptr;
    KeyBindingSet* bindings = nullptr;
};

// The main program's state the window is made from, read at the call, and
// what the call writes back (the window, vsync and the remembered path).
struct WindowPlacementContext {
    const DisplaySettings* display = nullptr;      // render scale and resolution mode
    bool window_size_given = false;                // --window-size
    std::optional<std::uint8_t> swap_effect;       // --swap-effect
    std::int32_t frame_latency = 0;                // --frame-latency, 0 when not given
    bool waitable_swap = false;                    // --waitable-swap
    bool present_probe = false;                    // --present-probe
    bool fullscreen = false;                       // --fullscreen
    std::filesystem::path port_settings;           // --port-settings
    std::filesystem::path script;                  // --script
    std::filesystem::path frontend_script;         // --frontend-script
    std::vector<std::uint8_t> test_window_keys;    // --test-window-key
    bool vsync_given = false;                      // --vsync (its value is in `vsync`)
    HotkeyTarget hotkeys;

    bool vsync = true;
    // The file the placement is written back to; empty when it is not.
    std::filesystem::path remembered_settings_path;
};

// Makes the window (replacing the holder's), applies its hotkeys and takes
// fullscreen, vsync and the saved placement from the settings file. Window
// errors propagate; settings errors are reported and go no further.
void place_host_window(const HostWindowOptions& options, bool visible, WindowPlacementContext& context);

// The window's fullscreen callback: keeps `fullscreen` in the file at `path`.
void write_fullscreen_setting(const std::filesystem::path& path, bool on);

// Writes the window's restored rectangle in pixels to the remembered file,
// once at the end of a run; nothing without a path or a window.
void save_window_placement(const std::filesystem::path& remembered, HostWindow* window);

// The key names of a hotkey list joined by ",", or "none".
std::string hotkey_key_list_text(const KeyList& keys);

// Takes the three hotkey lists from the settings (the defaults when they
// are malformed), hands them to the window, reserves their keys and, with
// `report`, prints them and the bindings they shadow. Never raises.
void apply_window_hotkeys(const HotkeyTarget& target, const PortSettings& settings, bool report);

}  // namespace tovik
