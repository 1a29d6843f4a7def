#pragma once
// The mod keys of the settings file as the mod tool reads them: the
// "mod.<name>" switches and the "mod_volume.<name>" percents, each an ordered
// map from the upper-case folder name to the last value the file gives it.
// A settings file that does not exist reads as no keys and is not created.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "mod_scan.h"
#include "mod_tool_options.h"
#include "port_settings.h"

namespace tovik::mod_tool {

using ModVolumes = std::map<std::string, std::uint32_t, std::less<>>;

// True when `path` exists. A missing file or folder on the way (or a name the
// platform cannot hold) is false; any other failure of the status query
// raises the file-system error naming "exists".
bool settings_file_exists(const std::filesystem::path& path);

// The settings at `path`, or the defaults when the file does not exist (and
// then nothing is read, locked or created).
PortSettings read_settings_if_present(const std::filesystem::path& path);

mods::ModSwitches read_mod_switches(const Options& options);
ModVolumes read_mod_volumes(const Options& options);

}  // namespace tovik::mod_tool
