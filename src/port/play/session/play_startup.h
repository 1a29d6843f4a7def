#pragma once
// The settings a play session starts with: the settings file, the key
// bindings and the controller prompt, mouse look, the display settings with
// their command-line overrides, the renderer, the mods and the worker pool.
// One line is printed for each that differs from a plain run, so a log shows
// what the session started with. Settled once, before the pads, the window
// and the front end; every level pass keeps them.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "display_settings.h"
#include "key_bindings.h"
#include "level_boundary_mods.h"
#include "play_options.h"
#include "port_settings.h"
#include "worker_pool.h"
#include "worker_pool_scope.h"

namespace tovik::play {

struct StartupSettings {
    std::filesystem::path settings_path;  // empty: no settings file
    bool interactive = false;
    KeyBindingSet bindings = default_binding_set();
    bool controller_prompt = true;
    MouseSettings mouse;
    DisplaySettings display;
    LevelBoundaryMods boundary_mods;
    std::uint32_t worker_count = 0;
    // The session's pool, current on the game thread while it has workers;
    // the scope puts the previous pool back when the session ends.
    std::unique_ptr<WorkerPool> worker_pool;
    std::optional<WorkerPoolScope> pool_scope;
};

// The display settings of the file (or the defaults) with every given
// command-line value in place of its field.
DisplaySettings apply_display_overrides(DisplaySettings display, const PlayOptions& options);

// Reads and reports the start-up settings and installs them process-wide
// (pause-menu extras, display values, renderer, mods, texture cap, levels of
// detail). A settings value that fails to read is reported on `err` and its
// defaults are used; a failing mod scan or worker pool raises.
std::unique_ptr<StartupSettings> settle_startup_settings(const PlayOptions& options,
                                                         std::ostream& out, std::ostream& err);

}  // namespace tovik::play
