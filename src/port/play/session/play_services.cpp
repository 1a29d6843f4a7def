/*
 * Builds the long-lived objects of a play session in one fixed order and gathers them in a single
 * SessionServices. start_session_services runs the numbered steps; later steps take pointers to
 * what earlier ones made, so moving a step can hand on a null or stale value. Command-line values
 * reach the front end through fill_frontend_options, while values from the settings file come from
 * the StartupSettings that the caller's settle function returns. ServiceHooks can replace the
 * calls that touch the machine: the crash reporter, threads, window, controller device and
 * placement save.
 */
#include "play_services.h"

#include <atomic>
#include <iostream>
#include <stdexcept>

#include "host_thread.h"
#include "launcher_report.h"
#include "loading_port_host.h"
#include "loading_screen_host.h"
#include "play_argument_rules.h"
#include "pause_menu_extras.h"
#include "tesk_rendering_mode.h"

namespace tovik::play {
namespace {

// Off until set_crash_reports_by_default turns it on, so a program that never calls the setter
// gets a reporter from step 6 only through --crash-dir.
std::atomic<bool> crash_reports_by_default_on{false};

void install_crash_reporter(const ServiceHooks& hooks, const crash::InstallOptions& install) {
    if (hooks.install_crash_reporter) {
        hooks.install_crash_reporter(install);
    } else {
        crash::install(install);
    }
}

// One hook stands in for all three starts, so with it set neither the watchdog nor either thread
// is started here. The caller tests the same hook to decide whether a loading-screen device needs
// releasing.
void start_host_threads(const ServiceHooks& hooks, bool eager) {
    if (hooks.start_host_threads) {
        hooks.start_host_threads(eager);
        return;
    }
    crash::start_stall_watchdog();
    start_loading_screen_thread(eager, session_loading_port_host());
    render_host_thread().start();
}

void open_window(const ServiceHooks& hooks, const HostWindowOptions& settings, bool visible,
                 WindowPlacementContext& context) {
    if (hooks.open_window) {
        hooks.open_window(settings, visible, context);
    } else {
        place_host_window(settings, visible, context);
    }
}


// A negative frame never comes: it is left out rather than wrapped round to
// a frame far in the future.
template <typename T>
FrontendFrames frontend_frames(const std::set<T>& frames) {
    // The set {-1, 0, 120} gives {0, 120}; cast unchecked, -1 would become 18446744073709551615.
    FrontendFrames result;
    for (const T frame : frames) {
        if (frame >= 0) result.insert(static_cast<std::uint64_t>(frame));
    }
    return result;
}

// The values of the front end's start options that come straight from the
// command line.
void fill_frontend_options(FrontendOptions& frontend, const PlayOptions& options) {
    frontend.iso = std::filesystem::path(options.iso);
    frontend.card_folder = std::filesystem::path(options.frontend_card);
    frontend.card_image = std::filesystem::path(options.memcard);
    frontend.script = std::filesystem::path(options.frontend_script);
    frontend.capture_folder = std::filesystem::path(options.frontend_capture);
    frontend.capture_frames = frontend_frames(options.frontend_capture_frame);
    frontend.hidden = options.frontend_hidden;
    frontend.audio = !options.hidden;  // only --hidden turns the output off
    frontend.audio_device_test = options.test_audio_device;
    frontend.memory_report = options.frontend_memory;
    // Set only for a non-empty name, so the field otherwise keeps the value it was made with.
    if (!options.frontend_level.empty()) frontend.start_level = options.frontend_level;
    frontend.audio_wav = std::filesystem::path(options.frontend_audio_wav);
    frontend.unlock_all_levels = options.unlock_all_levels;
    frontend.unlock_all = options.unlock_all;
    frontend.card_simulation = options.frontend_card_sim.value_or("");
    frontend.settings_path = std::filesystem::path(options.port_settings);
    frontend.test_pads = options.frontend_test_pads;
    frontend.test_pad_devices = options.frontend_test_pad_devices;

    // The front end gets the frame-times path only when it runs, and only after the path has gone
    // through require_under_local. Without --frontend the option is left to the level passes.
    if (options.frontend && !options.frame_times.empty()) {
        require_under_local(options.frame_times);
        frontend.frame_times = std::filesystem::path(options.frame_times);
    }
    frontend.frame_cadence = options.frame_cadence.value_or(true);
    frontend.device_lost_frames = frontend_frames(options.frontend_test_device_lost);
    frontend.device_lost_sweep_frames = frontend_frames(options.frontend_test_device_lost_sweep);
    frontend.window_capture_frames = frontend_frames(options.frontend_window_capture);
    frontend.profile_ms = options.frontend_profile;
    if (options.frontend_test_minimize) {
        frontend.minimize_frame = options.frontend_test_minimize->frame;
        frontend.minimize_frames = options.frontend_test_minimize->count;
    }
    frontend.close_frame = options.frontend_test_close;
    // An absent test option leaves both its start frame and its count untouched, as with the
    // minimize test above.
    if (options.frontend_test_focus_loss) {
        frontend.focus_loss_frame = options.frontend_test_focus_loss->frame;
        frontend.focus_loss_frames = options.frontend_test_focus_loss->count;
    }
    for (const std::int64_t frame : options.frontend_test_alt_enter) {
        if (frame >= 0) frontend.alt_enter_frames.push_back(static_cast<std::uint64_t>(frame));
    }
    if (options.frontend_test_crash) {
        frontend.crash_kind = options.frontend_test_crash->kind;
        frontend.crash_frame = options.frontend_test_crash->frame;
    }

    frontend.overlay_key_frames = frontend_frames(options.frontend_test_overlay_key);
    frontend.port_menu_frames = frontend_frames(options.frontend_test_port_menu);
    frontend.lan_play = options.lan_play;
    frontend.lan_loopback = options.lan_loopback;
    if (options.lan_loopback_peer) {
        frontend.loopback_peer_mission = static_cast<std::uint32_t>(*options.lan_loopback_peer);
    }
    frontend.online_server = options.online_server;
    frontend.online_game_password = options.online_game_password;
    frontend.online_relay = options.online_relay;
    if (options.online_game_port) {
        frontend.online_game_port = static_cast<std::uint16_t>(*options.online_game_port);
    }
    frontend.online_upnp = options.online_upnp;
    frontend.portmap_test = options.online_portmap_test;
    frontend.lan_address = options.lan_address;
    frontend.lan_game_port = options.lan_game_port;
    frontend.lan_discovery_port = options.lan_discovery_port;
    frontend.lan_session = options.lan_session;
    // No offset given means 0 ms, so the front end needs no separate case for it.
    frontend.lan_clock_offset_ms = options.lan_clock_offset.value_or(0);
    frontend.lan_impair = options.lan_impair;
    frontend.lan_mod_policy = options.lan_mod_policy;
}

}  // namespace

// Step 6 reads the flag once while the services start, so a later call has no effect on a session
// already running. process_entry sets it before it enters the launcher or play_main.
void set_crash_reports_by_default(bool on) {
    crash_reports_by_default_on = on;
}

bool crash_reports_by_default() {
    return crash_reports_by_default_on;
}

// Runs as its owner is destroyed, and does nothing unless step 13's code path before it armed the
// release, which happens when the real host threads were started.
LoadingDeviceRelease::~LoadingDeviceRelease() {
    if (armed) release_loading_screen_device();
}

// Null for `simulated` asks for a device without simulated pads; a given pointer is passed on
// unchanged to the hook or the maker. The caller keeps ownership of the pads.
std::unique_ptr<ControllerDevice> controller_device(const ServiceHooks& hooks,
                                                    SimulatedPads* simulated) {
    return hooks.controller_device ? hooks.controller_device(simulated)
                                   : make_controller_device(simulated);
}

// The context carries values both ways: settings go in, and the vsync choice and the remembered
// settings path come back out. `s` and `startup` must stay where they are while the hotkeys are in
// use, because the target holds addresses inside both.
void open_play_window(SessionServices& s, StartupSettings& startup, const PlayOptions& options,
                      const ServiceHooks& hooks, const HostWindowOptions& settings, bool visible) {
    WindowPlacementContext context;
    context.display = &startup.display;
    context.window_size_given = options.window_size.has_value();
    if (options.swap_effect) context.swap_effect = static_cast<std::uint8_t>(*options.swap_effect);
    context.frame_latency = static_cast<std::int32_t>(options.frame_latency);
    context.waitable_swap = options.waitable_swap;
    context.present_probe = options.present_probe;
    context.fullscreen = options.fullscreen;
    context.port_settings = options.port_settings;
    context.script = options.script;
    context.frontend_script = options.frontend_script;
    // Only the key of each entry matters for opening the window; its frame is dropped here.
    for (const auto& [frame, key] : options.test_window_key) context.test_window_keys.push_back(key);
    context.vsync_given = options.vsync.has_value();
    context.vsync = s.vsync;
    // The address of the holder is passed, not the window, because no window exists yet at this
    // point.
    context.hotkeys = HotkeyTarget{&s.window, &startup.bindings};
    open_window(hooks, settings, visible, context);
    // Read back after the call, since placement may settle vsync differently from the value passed
    // in; vsync_given tells it whether the command line chose one.
    s.vsync = context.vsync;
    s.remembered_settings_path = context.remembered_settings_path;
}

// The window arrives as a reference to its holder, which lets the saver be built before the window
// opens and still find it at the end. That holder must outlive the saver.
WindowPlacementSaver::WindowPlacementSaver(
    const std::unique_ptr<HostWindow>& window, const std::filesystem::path& remembered,
    std::function<void(const std::filesystem::path&, HostWindow*)> save)
    : window_(window), remembered_(remembered), save_(std::move(save)) {}

// The holder is read now, not at construction, so the save gets the window that is open at this
// moment, or null if there is none.
WindowPlacementSaver::~WindowPlacementSaver() {
    // save_window_placement reports its own failures and raises nothing.
    if (save_) {
        save_(remembered_, window_.get());
    } else {
        save_window_placement(remembered_, window_.get());
    }
}

// The static is built on the first call and shared by every later one, so the reference returned
// stays valid after any single session ends.
const LoadingScreenPortHost& session_loading_port_host() {
    // The loading thread's port services live as long as the process's thread.
    static LoadingPortServices services;
    return services.host();
}

// With a front end the option is taken as it stands, even when empty. Otherwise a given path wins,
// and the default file serves only a visible, unscripted run: a hidden run without --port-settings
// gets an empty path.
std::filesystem::path settings_store_path(const PlayOptions& options) {
    if (options.frontend) return std::filesystem::path(options.port_settings);
    if (!options.port_settings.empty()) return std::filesystem::path(options.port_settings);
    if (!options.hidden && options.script.empty()) return "local/port_settings.txt";
    return {};
}

// The services live on the heap, so addresses taken inside them, such as the window holder's,
// survive the return. What settle returns must outlive them too, as the front end keeps a pointer
// to its bindings. settle is called once, after the pad event texts have been parsed.
std::unique_ptr<SessionServices> start_session_services(
    const PlayOptions& options, const std::function<StartupSettings&()>& settle,
    const ServiceHooks& hooks, std::ostream& out) {
    auto services = std::make_unique<SessionServices>();
    SessionServices& s = *services;

    // 1. Simulated pad devices.
    if (!options.test_pad_devices.empty() || !options.frontend_test_pad_devices.empty()) {
        if (!options.test_pad_devices.empty()) {
            s.play_pad_devices = parse_sim_pad_events(options.test_pad_devices);
        }
        if (!options.frontend_test_pad_devices.empty()) {
            // The result is dropped here; the front end receives the option's text through
            // fill_frontend_options.
            parse_sim_pad_events(options.frontend_test_pad_devices);
        }
        // Both options share one set of pads and one device, so the front end and the level passes
        // see the same simulated hardware.
        s.simulated_pads = make_simulated_pads();
        s.controller_device = controller_device(hooks, s.simulated_pads.get());
        out << "Simulated pad devices (port-only test): the controller device reads simulated "
               "HID / XInput pads\n";
    }

    // 2. The start-up settings.
    StartupSettings& startup = settle();

    // 3. The controller record.
    s.controller = std::make_unique<ControllerTracker>(startup.controller_prompt);

    // 4. The front end's pads.
    fill_frontend_options(s.frontend, options);
    if (options.frontend) {
        // A device made in step 1 is kept. A scripted or hidden front end without one gets a null
        // device rather than the machine's pads.
        if (options.frontend_script.empty() && !options.frontend_hidden && !s.controller_device) {
            s.controller_device = controller_device(hooks, nullptr);
        }
        s.frontend.controller_device = s.controller_device.get();
        s.frontend.simulated_pads = s.simulated_pads.get();
        s.frontend.active_controller = s.controller.get();
        s.frontend.bindings = &startup.bindings;
    } else if (!options.frontend_test_pads.empty()) {
        throw OptionRefusal("--frontend-test-pads needs --frontend");
    }

    // 5. Scripted pads of the level passes.
    if (!options.test_pads.empty()) s.test_pads = parse_simulated_pads(options.test_pads);

    // 6. The crash reporter: into --crash-dir, else into local/crashes when a
    // player started the session without the launcher (which installs its
    // own); a hidden run of the tests writes none unless asked.
    const std::filesystem::path crash_folder =
        !options.crash_dir.empty()
            ? std::filesystem::path(options.crash_dir)
            : (crash_reports_by_default() && !launcher::launcher_session_running && !options.hidden
                   ? std::filesystem::path("local") / "crashes"
                   : std::filesystem::path());
    // An empty folder means no reporter is installed by this session.
    if (!crash_folder.empty()) {
        crash::InstallOptions install;
        // Made absolute now, so a later change of the working directory cannot move where reports
        // go.
        install.folder = std::filesystem::absolute(crash_folder).lexically_normal();
        install.dialogs = !options.hidden;
        install.log_line_count = 200;
        install_crash_reporter(hooks, install);
        out << "Crash reporter (port-only): reports go to " << launcher::to_utf8(install.folder)
            << "\n";
    }

    // 7 to 9. The stall watchdog, the loading-screen and render threads.
    start_host_threads(hooks, options.frontend && options.frontend_hidden &&
                                  !options.frontend_capture.empty());
    // A hook that replaced the threads leaves no real loading-screen device for the session to
    // release.
    s.loading_device.armed = !hooks.start_host_threads;

    // 10. The placement saver, which saves as the session ends.
    s.vsync = options.vsync.value_or(true);
    // Made before the window opens, which works because it refers to the holder and path in `s`
    // that open_play_window fills later.
    s.placement_saver = std::make_unique<WindowPlacementSaver>(s.window, s.remembered_settings_path,
                                                               hooks.save_placement);

    // 11. The window of an interactive front end, with its hotkeys, and the
    // file's fullscreen, vsync and saved placement.
    if (options.frontend && !options.frontend_hidden) {
        HostWindowOptions settings = default_window_settings();
        if (options.window_size) {
            settings.client_width = (*options.window_size)[0];
            settings.client_height = (*options.window_size)[1];
        }
        // The front end's window is still created under --hidden, just not shown; only
        // --frontend-hidden skips it.
        open_play_window(s, startup, options, hooks, settings, !options.hidden);
        // The pointer and vsync are copied only after the call, since both are settled by it.
        s.frontend.window = s.window.get();
        s.frontend.vsync = s.vsync;
        s.frontend.frame_pacing = options.frame_pacing.value_or(
            !options.hidden && options.frontend_script.empty());
    } else if (options.frontend_hidden) {
        // No window is opened here, so vsync is the command line's value or true, and pacing is
        // off unless asked for.
        s.frontend.vsync = s.vsync;
        s.frontend.frame_pacing = options.frame_pacing.value_or(false);
    }

    // 13. The settings store.
    s.settings_store = std::make_shared<PortSettingsStore>(settings_store_path(options));

    // 14. The Tesk rendering mode.
    TeskRenderingInputs tesk;
    // The test is whether the option was given, not its value: an explicit false still beats true
    // in the settings file.
    tesk.performance = options.tesk_performance ? options.tesk_performance
                                                : std::optional<bool>(startup.display.tesk_performance);
    tesk.shadows_wanted = options.shadows;
    tesk.coronas_wanted = !options.no_coronas;
    tesk.heat_haze_wanted = !options.no_heat_haze;
    apply_tesk_rendering_mode(tesk, out);

    // 15. The Port Settings page.
    PortSettingsPageHooks page_hooks;
    // Null when step 11 opened no window; then the state hook answers false and the setter does
    // nothing. The hooks hold a plain pointer, so they must not be called after the window is
    // gone.
    HostWindow* window = s.window.get();
    page_hooks.fullscreen_state = [window] { return window && window->fullscreen.load(); };
    page_hooks.set_fullscreen = [window](bool on) {
        if (window) window->set_fullscreen(on);
    };
    s.settings_page = std::make_unique<PortSettingsPage>(s.settings_store, std::move(page_hooks));
    if (!options.mods.empty()) s.settings_page->set_mods_folder(std::filesystem::path(options.mods));
    if (!options.port_settings_test_keys.empty()) {
        s.settings_page->set_test_keys(options.port_settings_test_keys);
        out << "Port Settings page (port-only test): " << options.port_settings_test_keys.size()
            << " test key(s) for its key captures\n";
    }

    // 16. The rest of the front end's options.
    s.frontend.settings_store = s.settings_store;
    s.frontend.port_settings_page = s.settings_page.get();
    s.frontend.frame_overlay = startup.display.frame_overlay;
    // An unset key is passed as no value, so the front end can tell it from every real key number.
    s.frontend.overlay_key = startup.display.frame_overlay_key_set
                                 ? std::optional<std::uint8_t>(startup.display.frame_overlay_key)
                                 : std::nullopt;

    // 17. --pause-menu-extras wins over the settings file.
    if (options.pause_menu_extras) set_pause_menu_extras(*options.pause_menu_extras);

    // 18.
    if (options.fullscreen && options.frontend_only && options.frontend_hidden) {
        out << "Host window (port-only): --fullscreen ignored (no visible window)\n";
    }
    return services;
}

}  // namespace tovik::play
