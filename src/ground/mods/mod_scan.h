#pragma once
// The mods folder turned into a Mod set: its folders and ZIP archives, each
// with a manifest.txt, enabled by the settings' switches or their manifest,
// in resolution order (priority high first, then the upper-cased name), with
// their entries built. The scan publishes nothing and logs nothing itself:
// its lines go to the caller's list, which the caller prints.

#include "mod_set.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::mods {

// The disc this build plays, as manifests name it in game_version.
inline constexpr std::string_view supported_disc_serial = "QRVM-51830";

struct ModCandidate {
    std::string name;  // folder name, or archive name without ".zip"
    std::filesystem::path root;
    std::filesystem::path archive;  // empty for a folder
    std::string skip_reason;        // empty: it can be loaded
};

// Upper-case mod name to the settings' "mod.<name>" switch.
using ModSwitches = std::map<std::string, bool, std::less<>>;

std::unique_ptr<ModSet> scan_mods(const std::filesystem::path& folder,
                                  std::vector<std::string>& log, const ModSwitches& switches);

// The folder's mod folders and ZIP archives, sorted; a folder takes a name
// before an archive, and an archive whose members all lie in one folder with
// manifest.txt has that folder as its root.
std::vector<ModCandidate> list_mod_candidates(const std::filesystem::path& folder);

// The mods in resolution order with their entries built.
std::unique_ptr<ModSet> build_mod_set(std::vector<Mod> mods, std::vector<std::string>& log);

// Blank, or the supported serial in any case and with any separators.
bool game_version_matches(std::string_view value);

// The ASCII letters and digits, upper-cased.
std::string alnum_upper(std::string_view text);

}  // namespace tovik::mods
