#pragma once
// What the launcher's mod panel, the mods page of the port settings and the
// mod tool show and change: where the mods folder is, every mod in it with
// its manifest or the reason it has none, one line per mod, and a snapshot
// of the whole mods state (settings, list, the Mod set as it would load, its
// entries and conflicts). Nothing here touches the mods a running game has
// loaded; settings edits apply when mods are next loaded.

#include "mod_manifest.h"
#include "mod_scan.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovik {
struct PortSettings;
}

namespace tovik::mods {

// One mod of the management list.
struct ModStatus {
    std::string name;            // as the candidate listing names it
    std::filesystem::path root;  // the folder of manifest.txt (inside the archive if zipped)
    std::optional<Manifest> manifest;
    std::string error;  // why there is no valid manifest; empty with one
    bool enabled = false;
    bool enabled_by_settings = false;  // a "mod.<name>" switch decided `enabled`
    std::filesystem::path archive;     // empty for a folder mod
};

// One entry of the Mod set as it would load, with the mods it shadows.
struct ContestedRow {
    std::string kind;
    std::string key;
    std::string mod;  // the supplying mod's name
    std::vector<std::string> shadowed;
};

struct ConflictCounts {
    std::uint64_t shadowed = 0;
    std::uint64_t layered = 0;
    std::uint64_t ignored = 0;
};

struct ModsPanelState {
    std::filesystem::path folder;  // absolute
    bool mods_enabled = true;
    std::vector<ModStatus> statuses;
    // Mod name to entry kind to the number of entries of that kind it supplies.
    std::map<std::string, std::map<std::string, std::uint64_t>> supplies;
    std::vector<std::string> scan_lines;
    std::vector<std::string> conflict_lines;
    ConflictCounts conflict_counts;
    std::string settings_error;                    // empty when the settings read cleanly
    std::map<std::string, std::uint32_t> volumes;  // upper-case mod name to percent
    std::vector<ContestedRow> contested;
    std::vector<std::string> load_order;  // the enabled mods that load, in resolution order
};

// A non-empty override, else the settings' "mods_folder", else "mods".
std::filesystem::path mods_folder(const PortSettings& settings,
                                  const std::filesystem::path& override_folder);

// Every mod of the folder, those with a manifest first in load order, then
// the others by upper-cased name; empty when the folder is not a directory.
std::vector<ModStatus> list_managed_mods(const std::filesystem::path& folder,
                                         const ModSwitches& switches);

// "ON*  " + priority + "  " + name, version, author + "  [location]", or
// "BAD    -  " + the error + "  [location]".
std::string managed_mod_line(const ModStatus& mod);

// Spaces added on the left or right up to width characters.
std::string pad_text(std::string text, unsigned width, bool on_left);

// The whole state. A malformed settings file is kept in `settings_error` and
// the mods are shown with their manifests' switches; errors of making the
// folder absolute and of the scan pass out. The Mod set built is discarded.
ModsPanelState read_mods_panel_state(const std::filesystem::path& folder,
                                     const std::filesystem::path& settings_file);

}  // namespace tovik::mods
