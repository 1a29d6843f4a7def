#pragma once
// Mods at the level boundary: each time the front end hands a level to play,
// the mod settings and the mods folder are read again, and a changed mod set
// or texture cap is installed before the level is set up, unless this run
// has opened a LAN or online game, whose peers admitted the mods then in force.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "play_options.h"

namespace tovik::play {

// Set up once a run from its options (the start-up's mods step).
struct LevelBoundaryMods {
    // --frontend, no --no-mods, and --mods given, an interactive run or a
    // settings file.
    bool live = false;
    std::filesystem::path settings_path;  // the front end's settings file; empty: none
    bool default_folder = false;          // interactive runs: "mods" is the default folder
    std::filesystem::path mods_folder;    // --mods; empty when not given
    std::optional<std::uint32_t> texture_cap_mb;  // --mods-texture-cap
    bool lod_auto = true;                         // --mods-lod auto
    bool cpu_skinning = false;                    // --mods-cpu-skinning
};

// Interactive: no --hidden, no --script and no --frontend-script.
bool is_interactive_run(const PlayOptions& options);
// --port-settings; else "local/port_settings.txt" for an interactive run;
// else none.
std::filesystem::path session_settings_path(const PlayOptions& options);
// The record of a run, from its options.
LevelBoundaryMods level_boundary_mods_record(const PlayOptions& options);

// Re-reads and, when changed, installs the mods before `level`. The report
// lines go to `out`, a failure to read the settings or scan the folder to
// `err`; a failure leaves the mods in force as they were.
void apply_level_boundary_mods(const LevelBoundaryMods& record, bool opened_network_session,
                               const std::string& level, std::ostream& out, std::ostream& err);

}  // namespace tovik::play
