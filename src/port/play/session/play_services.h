#pragma once
// The services a play session starts once and keeps to its end: the
// controller device (real, or over simulated pad devices in tests), the
// scripted pad lists, the crash reporter, the stall watchdog, the loading-
// screen and render host threads, the window of an interactive front end,
// the settings store, the Tesk rendering mode and the Port Settings page;
// and the front end's start options made from all of them.

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "controller_device.h"
#include "controller_tracker.h"
#include "crash_report.h"
#include "frontend_app.h"
#include "host_window.h"
#include "loading_screen_host.h"
#include "play_options.h"
#include "play_startup.h"
#include "play_window.h"
#include "port_settings_page.h"
#include "simulated_pads.h"

namespace tovik::play {

// What the start-up reaches outside the session; tests record the calls
// instead of starting process-wide threads or opening devices. An empty hook
// takes the real service.
struct ServiceHooks {
    std::function<void(const crash::InstallOptions&)> install_crash_reporter;
    // The stall watchdog, the "loading screen" thread (eager: its shared
    // device is made at once) and the "render" thread.
    std::function<void(bool eager_loading_screen)> start_host_threads;
    // The window of an interactive front end: made into the context's window
    // holder and placed from the settings file (place_host_window).
    std::function<void(const HostWindowOptions&, bool visible, WindowPlacementContext&)> open_window;
    // Saves the window's placement into the remembered settings file at the
    // session's end (save_window_placement).
    std::function<void(const std::filesystem::path& remembered, HostWindow* window)> save_placement;
    // The controller device; over the real pads when `simulated` is null.
    std::function<std::unique_ptr<ControllerDevice>(SimulatedPads* simulated)> controller_device;
};

// Saves the window's placement as it goes at the session's end, into the
// file the window's placement remembered (read at the end: the window is
// placed after the saver is made).
class WindowPlacementSaver {
public:
    WindowPlacementSaver(const std::unique_ptr<HostWindow>& window, const std::filesystem::path& remembered,
                         std::function<void(const std::filesystem::path&, HostWindow*)> save);
    ~WindowPlacementSaver();
    WindowPlacementSaver(const WindowPlacementSaver&) = delete;
    WindowPlacementSaver& operator=(const WindowPlacementSaver&) = delete;

private:
    const std::unique_ptr<HostWindow>& window_;
    const std::filesystem::path& remembered_;
    std::function<void(const std::filesystem::path&, HostWindow*)> save_;
};

// The shared loading-screen device that the loading thread makes for hidden
// screens with captures: dropped when the session ends, while the graphics
// driver and its layers are still loaded (left to the process's exit, its
// device would be destroyed after them).
struct LoadingDeviceRelease {
    bool armed = false;  // the session started the real loading thread
    LoadingDeviceRelease() = default;
    LoadingDeviceRelease(const LoadingDeviceRelease&) = delete;
    LoadingDeviceRelease& operator=(const LoadingDeviceRelease&) = delete;
    ~LoadingDeviceRelease();
};

// The session's holders, destroyed in reverse order of their making.
struct SessionServices {
    LoadingDeviceRelease loading_device;  // first made, last gone
    std::shared_ptr<SimulatedPads> simulated_pads;
    std::unique_ptr<ControllerDevice> controller_device;
    std::unique_ptr<HostWindow> window;
    std::vector<SimPadEvent> play_pad_devices;  // --test-pad-devices, in play frames
    std::unique_ptr<ControllerTracker> controller;
    std::vector<SimulatedControllerEvent> test_pads;  // --test-pads
    bool vsync = true;
    std::filesystem::path remembered_settings_path;  // where the placement is saved; empty: nowhere
    std::unique_ptr<WindowPlacementSaver> placement_saver;
    std::shared_ptr<PortSettingsStore> settings_store;
    std::unique_ptr<PortSettingsPage> settings_page;
    FrontendOptions frontend;
};

// Whether a session that is not hidden and not the launcher's writes crash
// reports into local/crashes without --crash-dir: the program's entry turns
// it on, so a player who starts the session directly gets them; tests that
// run sessions in their own process leave it off.
void set_crash_reports_by_default(bool on);
bool crash_reports_by_default();

// The settings of the start-up (made in between the first two steps, as
// `settle`) and then the services, in their order. Raises what the event
// parsers, the crash reporter and the window raise, and "--frontend-test-pads
// needs --frontend" before any thread starts.
std::unique_ptr<SessionServices> start_session_services(
    const PlayOptions& options, const std::function<StartupSettings&()>& settle,
    const ServiceHooks& hooks, std::ostream& out);

// The controller device: the hook's, else over the real pads (or the
// simulated ones when given).
std::unique_ptr<ControllerDevice> controller_device(const ServiceHooks& hooks, SimulatedPads* simulated);

// Makes the game window into the session's holder with `settings`, its
// hotkeys and the settings file's fullscreen, vsync and saved placement; the
// session's vsync and remembered settings path take what the placement read.
void open_play_window(SessionServices& s, StartupSettings& startup, const PlayOptions& options,
                      const ServiceHooks& hooks, const HostWindowOptions& settings, bool visible);

// The port's services of the process's "loading screen" thread.
const LoadingScreenPortHost& session_loading_port_host();

// The settings store's file: the front end's settings with --frontend; else
// --port-settings; else "local/port_settings.txt" unless --hidden or --script;
// else none (the settings live in memory).
std::filesystem::path settings_store_path(const PlayOptions& options);

}  // namespace tovik::play
