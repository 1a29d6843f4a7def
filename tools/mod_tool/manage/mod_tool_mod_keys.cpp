/*
 * Reads the mod switches and volumes from the settings file into maps. Both readers go through
 * read_settings_if_present, which checks for the file first, so a missing file gives defaults
 * while other failures reach the caller as exceptions.
 */
#include "mod_tool_mod_keys.h"

#include <system_error>

namespace tovik::mod_tool {

namespace fs = std::filesystem;

bool settings_file_exists(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before `error`, because a missing path can give not_found and set the error code as
    // well.
    if (status.type() == fs::file_type::not_found) return false;
    if (!error) return true;
    // POSIX answers ENOENT or ENOTDIR; Windows also says a name is invalid
    // (a ":" or "*" in it) or a network path is missing.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
        error == std::errc::invalid_argument || error == std::errc::filename_too_long) {
        return false;
    }
    throw fs::filesystem_error("exists", path, error);
}

PortSettings read_settings_if_present(const fs::path& path) {
    return settings_file_exists(path) ? load_port_settings(path) : PortSettings{};
}

mods::ModSwitches read_mod_switches(const Options& options) {
    mods::ModSwitches switches;
    for (const ModSwitch& one : read_settings_if_present(options.settings).mod_switches()) {
        switches[one.name] = one.enabled;
    }
    return switches;
}

ModVolumes read_mod_volumes(const Options& options) {
    ModVolumes volumes;
    // Loads the file afresh, so a save that falls between this call and read_mod_switches shows up
    // in only one of the two maps.
    for (const ModVolume& one : read_settings_if_present(options.settings).mod_volumes()) {
        volumes[one.name] = one.percent;
    }
    return volumes;
}

}  // namespace tovik::mod_tool
