#pragma once
// The level setup of a pass: after the level load, the objects the level
// plays with are built in one fixed order under their option gates, each lent
// what came before, and owned by the pass until it tears them down in reverse
// order. Its end makes the frame loop's records, the input files, the game
// window, the render thread, the controller device and the frame pacer.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_window_options.h"
#include "level_frame_loop.h"
#include "level_load_steps.h"
#include "level_objects.h"
#include "play_level_pass.h"

namespace tovik {
class ControllerDevice;
struct DiscImage;
class FrontendSession;
class HostWindow;
class PortSettingsPage;
class PortSettingsStore;
class SimulatedPads;
class WorkerPool;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}  // namespace tovik::lan

namespace tovik::play {

struct LevelTeardownServices;

// What the setup takes from the session; everything outlives the pass.
struct LevelSetupServices {
    // The pass's disc image, which the mission scripts read.
    DiscImage* disc = nullptr;
    // The game window: the one the run has, else one made with the given
    // settings (visible or not).
    std::function<HostWindow*(const HostWindowOptions& settings, bool visible)> window;
    // The session's window holder, settings store and key bindings, through
    // which the frames follow the application pause and the focus.
    std::unique_ptr<HostWindow>* window_holder = nullptr;
    PortSettingsStore* settings_store = nullptr;
    // The session's Port Settings page, which the level's pause and port
    // menus offer; null: neither offers it.
    PortSettingsPage* settings_page = nullptr;
    KeyBindingSet* bindings = nullptr;
    // The port settings' frame-overlay key; none when it is not bound.
    std::optional<std::uint8_t> frame_overlay_key;
    // The session's controller device holder and how a device is made.
    std::unique_ptr<ControllerDevice>* controller = nullptr;
    std::function<std::unique_ptr<ControllerDevice>()> make_controller;
    SimulatedPads* simulated_pads = nullptr;
    std::vector<SimPadEvent> pad_devices;  // --test-pad-devices
    ControllerTracker* tracker = nullptr;  // the session's controller selector
    std::vector<SimulatedControllerEvent> test_pads;  // --test-pads
    bool render_thread = true;             // the settings' switch with --render-thread
    bool vsync = true;
    WorkerPool* worker_pool = nullptr;
    std::uint32_t worker_count = 0;
    std::function<FrameTime()> now;  // the steady clock when empty
    // The display's refresh for the pacer (display_refresh_hz when empty).
    std::function<double(HostWindow&)> refresh;
    // game::IsObjectiveComplete on the session's agent record (the front
    // end's or a new game's); without it the native reports it missing.
    std::function<bool(const std::string& name)> objective_query;
    // The front end's session when the level was entered from the front
    // end: the level's GUI host reads its agent, card and bitmaps.
    FrontendSession* frontend = nullptr;
    // A LAN level's core, which the front end built with its connected game
    // transport and keeps between levels, and the move of the front end's
    // local AgentData record to the local client's slot.
    lan::LanNetCore* network_core = nullptr;
    std::function<void(std::uint32_t client)> move_local_agent_data;
    // The front end's report that a network level ended (given whether it
    // was completed), once per level; empty without a front end.
    std::function<void(bool completed)> network_level_ended;
    // The front end the level was handed off by (its sound volumes, its
    // lobby while a network level runs); null without one.
    PlayFrontend* front_end = nullptr;
    // Filled by the setup: the level's objects its end's teardown acts on
    // (pad vibration, tremors, the vision-mode state); null: not wanted.
    LevelTeardownServices* teardown = nullptr;
};

// Runs the setup steps in their order over the pass's loaded level; the
// objects made go into `objects`. The frame loop, or null when the window was
// closed while the level loaded (the run then ends quietly).
FrameLoop* set_up_level(LevelPass& pass, LevelLoad& load, LevelObjects& objects,
                        LevelSetupServices& services, std::ostream& out);

}  // namespace tovik::play
