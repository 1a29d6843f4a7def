/*
 * Creates the play session's game window and keeps its fullscreen state and placement in the
 * settings file. Control starts in place_host_window: it settles the window options, puts the new
 * window in the shared holder, applies hotkeys, then takes vsync, placement and fullscreen from
 * the file. The context carries the results onward: the vsync value and the remembered path, which
 * is empty when the placement is not to be saved. Settings are loaded afresh by each step that
 * needs them, and each step catches its own errors, so a malformed file costs some settings but
 * not the window.
 */
#include "play_window.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "display_settings.h"
#include "host_window.h"
#include "port_settings.h"
#include "port_settings_page.h"
#include "window_placement.h"

namespace tovik {

namespace {

// Whether a settings file is there; a query that fails for any other
// reason than a missing file or folder is an error, not "no file".
bool settings_file_exists(const std::filesystem::path& path) {
    // The error_code overload reports a failed query here instead of throwing. not_a_directory is
    // let through as well, since it arises when a parent in the path is a plain file, and then the
    // settings file cannot be there either.
    std::error_code error;
    const bool found = std::filesystem::exists(path, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        throw std::runtime_error("port settings: cannot look for " + path.string() + " (" + error.message() + ")");
    return found;
}

// Writes the four edges, not a position and a size: left 100, top 80, right 1380, bottom 800 gives
// "100,80,1380,800", a rectangle 1280 wide and 720 high.
std::string rect_text(const WindowRect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

// Fullscreen, vsync and the saved placement, in this order; what an earlier
// step took stays when a later one fails.
void read_window_settings(HostWindow& window, const std::filesystem::path& path, WindowPlacementContext& context,
                          bool& file_fullscreen) {
    try {
        const PortSettings settings = load_port_settings(path);
        // Only handed back here, not applied: the caller turns fullscreen on after the windowed
        // placement has been set.
        file_fullscreen = settings.fullscreen;
        if (!context.vsync_given) context.vsync = settings.vsync;
        // An explicit --window-size skips the saved placement alone; the file's fullscreen and
        // vsync have already been taken above.
        if (context.window_size_given) return;
        const ScaledRect saved = scale_saved_rect(PortSettingsWindowSource(settings), system_dpi());
        if (!saved.valid) return;
        // Scaling comes before fitting, because the monitor work areas are compared with the
        // rectangle that will really be used.
        const FittedRect fitted = fit_rect_to_monitors(saved.rect, monitor_work_areas());
        if (!fitted.valid) {
            std::cout << "Host window (port-only): the saved placement in " << path.string()
                      << " is off every monitor or invalid; the default placement is used\n";
            return;
        }
        window.set_windowed_rect(fitted.rect);
        std::cout << "Host window (port-only): windowed placement " << rect_text(fitted.rect)
                  << (saved.scaled ? " (an unaware build's 96-DPI window= scaled to pixels)" : "")
                  << (fitted.rect == saved.rect ? "" : " (fitted to the monitor)") << " from " << path.string()
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << "Port settings (port-only): " << error.what() << " (fullscreen, vsync and placement not read)\n";
    }
}

}  // namespace

// The same text a key list has as a settings value.
std::string hotkey_key_list_text(const KeyList& keys) { return key_list_value(keys); }

void apply_window_hotkeys(const HotkeyTarget& target, const PortSettings& settings, bool report) {
    WindowHotkeys hotkeys;
    try {
        hotkeys = parse_hotkeys(settings);
    } catch (const std::exception& error) {
        std::cerr << "Window hotkeys (port-only): " << error.what() << "; the defaults are used\n";
        // Starts again from a default object, so one malformed list puts all three hotkeys back to
        // their defaults.
        hotkeys = WindowHotkeys{};
    }
    // Both the holder pointer and the window in it may be null; the keys are reserved below in
    // either case.
    if (target.window && *target.window) (*target.window)->set_hotkeys(hotkeys);
    set_reserved_hotkey_keys(hotkey_keys_with_pause(hotkeys));
    if (!report) return;
    std::cout << "Window hotkeys (port-only): pause " << hotkey_key_list_text(hotkeys.pause)
              << " (and Pause/Break), fullscreen " << hotkey_key_list_text(hotkeys.fullscreen)
              << " (and Alt+Enter), port menu " << hotkey_key_list_text(hotkeys.port_menu) << "\n";
    if (!target.bindings) return;
    // Has to follow the reservation above, because the bindings are compared with the keys
    // reserved at this moment.
    for (const std::string& conflict : hotkey_binding_conflicts(*target.bindings, reserved_hotkey_keys()))
        std::cout << "Window hotkeys (port-only): " << conflict << " is a window hotkey's key: the binding ignores it\n";
}

void place_host_window(const HostWindowOptions& given, bool visible, WindowPlacementContext& context) {
    // Only the pointer to the holder is required; the holder itself may be empty, as it is before
    // the first window.
    if (!context.hotkeys.window) throw std::invalid_argument("place_host_window: no window holder");
    HostWindowOptions options = given;
    if (context.display) {
        options.render_scale = context.display->render_scale;
        options.native_resolution = !context.display->resolution;
    }
    // An explicit --swap-effect wins, a hidden window otherwise gets 2, and a visible one keeps
    // what the given options say.
    if (context.swap_effect)
        options.swap_effect = *context.swap_effect;
    else if (!visible)
        options.swap_effect = 2;
    if (context.frame_latency != 0) options.frame_latency = context.frame_latency;
    options.waitable_swap = context.waitable_swap;
    // Overrides whatever the given options hold: a hidden window or one with an explicit size is
    // not scaled.
    options.scale_for_dpi = visible && !context.window_size_given;

    // make_unique finishes before the exchange starts, so a window constructor that throws leaves
    // the old window in the holder. While it succeeds, both windows exist for a moment.
    std::unique_ptr<HostWindow>& holder = *context.hotkeys.window;
    {
        // The old window goes only once the new one is in the holder.
        std::unique_ptr<HostWindow> previous = std::exchange(holder, std::make_unique<HostWindow>(options));
    }
    // Taken after the exchange; a reference from before it would point to the destroyed window.
    HostWindow& window = *holder;
    if (context.swap_effect || context.frame_latency != 0 || context.waitable_swap || context.present_probe)
        std::cout << "Host window (port-only diagnostic): swap chain " << window.swap_chain_description << "\n";
    window.hotkeys_enabled = visible;
    window.hidden = !visible;

    // A file named by --port-settings is used in every kind of run. Without one, the default file
    // serves only a visible run with neither script, so a hidden run with --script alone ends with
    // an empty path: it reads no file, remembers none and gets no fullscreen callback.
    std::filesystem::path path;
    if (!context.port_settings.empty())
        path = context.port_settings;
    else if (visible && context.script.empty() && context.frontend_script.empty())
        path = "local/port_settings.txt";

    // Stays default-constructed when there is no path or no file, and is reset to that when
    // loading fails, so the hotkeys below are applied in every case.
    PortSettings hotkey_settings;
    try {
        if (!path.empty() && settings_file_exists(path)) hotkey_settings = load_port_settings(path);
    } catch (const std::exception& error) {
        std::cerr << "Window hotkeys (port-only): " << error.what() << "\n";
        hotkey_settings = PortSettings{};
    }
    apply_window_hotkeys(context.hotkeys, hotkey_settings, visible);
    // A hidden window had its hotkeys disabled above; simulated test keys need them on.
    if (!context.test_window_keys.empty()) window.hotkeys_enabled = true;

    bool file_fullscreen = false;
    if (!path.empty()) read_window_settings(window, path, context, file_fullscreen);
    // Set even when the read above reported an error, since save_window_placement loads the file
    // again before it writes.
    if (!path.empty() && !context.window_size_given) context.remembered_settings_path = path;
    window.shutdown_report = true;

    const std::string source = context.vsync_given ? "--vsync" : !path.empty() ? path.string() : "default";
    std::cout << "Host window (port-only): vsync " << (context.vsync ? "on" : "off") << " (" << source << ")\n";
    if (context.fullscreen || file_fullscreen) {
        std::cout << "Host window (port-only): fullscreen from "
                  << (context.fullscreen ? std::string("--fullscreen") : path.string()) << "\n";
        // Comes after the windowed rectangle was set and before the callback is registered, so
        // this switch runs without the callback below and --fullscreen is not written to the file
        // by it.
        window.set_fullscreen(true);
    }
    if (visible && !path.empty())
        window.on_fullscreen_change([path](bool on) { write_fullscreen_setting(path, on); });
    window.log_state(("game window created (" + window.device_description + ")").c_str());
}

void write_fullscreen_setting(const std::filesystem::path& path, bool on) {
    try {
        // The file is compared first, so a change to the state it already holds causes no write
        // and no message.
        if (load_port_settings(path).fullscreen == on) return;
        update_port_settings(path, [on](PortSettings& settings) { settings.fullscreen = on; });
        std::cout << "Port settings (port-only): fullscreen=" << (on ? 1 : 0) << " written to " << path.string()
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << "Port settings (port-only): " << error.what() << "\n";
    }
}

void save_window_placement(const std::filesystem::path& remembered, HostWindow* window) {
    if (remembered.empty() || !window) return;
    try {
        const WindowRect rect = window->windowed_rect();
        const PortWindowRect stored{rect.left, rect.top, rect.right, rect.bottom};
        // True only when the file has a window entry with the same four edges and its units count
        // as pixels; the tests stop at the first that fails.
        const auto holds_it = [&](const PortSettings& settings) {
            // A bad window_units value fails here; only pixels leave an
            // equal rectangle as it is.
            return settings.has_window && settings.window == stored && settings.window_units();
        };
        if (holds_it(load_port_settings(remembered))) return;  // nothing to write
        bool unchanged = false;
        // One locked read, change and write of the window keys alone, so
        // keys another program wrote during the run stay; a file that
        // cannot be read fails here instead of being saved over.
        update_port_settings(remembered, [&](PortSettings& settings) {
            // Asked again inside the update, because another program may have changed the file
            // since the first load.
            unchanged = holds_it(settings);
            if (!unchanged) store_window_placement(settings, rect);
        });
        if (unchanged) return;
        std::cout << "Port settings (port-only): window=" << rect_text(rect) << " written to " << remembered.string()
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << "Port settings (port-only): " << error.what() << " (window placement not saved)\n";
    }
}

}  // namespace tovik
