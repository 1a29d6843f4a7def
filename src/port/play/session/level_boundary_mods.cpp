/*
 * Rescans the mods before a level and installs the result only when it differs from what is in
 * force. The run's options are first condensed into a record; at each boundary that record is
 * combined with the settings file as it then stands, command-line values winning. Signatures of
 * the active and the fresh set decide whether anything changed. Installation comes last, so a
 * failed scan or an opened network session returns with the active set and cap untouched.
 */
#include "level_boundary_mods.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "launcher_report.h"
#include "levels_of_detail.h"
#include "mod_scan.h"
#include "mod_set.h"
#include "mod_signature.h"
#include "mod_texture_hook.h"
#include "port_settings.h"
#include "texture_memory_cap.h"

namespace tovik::play {
namespace {

constexpr std::uint64_t bytes_per_mb = 0x100000;

void report_failure(std::ostream& err, const std::exception& failure) {
    err << "Mods (port-only): at the level boundary: " << failure.what()
        << "; the mods stay as they are\n";
}

struct BoundaryScan {
    std::filesystem::path folder;
    std::uint64_t cap_mb = 0;
    std::shared_ptr<mods::ModSet> set;  // null: no mods
    std::vector<std::string> messages;
};

// Steps 1 to 5: the folder, the cap and the new set. Raises what the
// settings reader or the scan raise.
BoundaryScan scan_boundary(const LevelBoundaryMods& record) {
    BoundaryScan scan;
    scan.folder = record.mods_folder;
    mods::ModSwitches switches;
    std::vector<ModVolume> volumes;
    // With no settings file the switches and volumes stay empty and the cap stays 0 unless the
    // command line gives one.
    if (!record.settings_path.empty() && std::filesystem::exists(record.settings_path)) {
        const PortSettings settings = load_port_settings(record.settings_path);
        const bool enabled = settings.mods_enabled();
        const std::string folder = settings.mods_folder();
        for (const ModSwitch& one : settings.mod_switches()) switches[one.name] = one.enabled;
        volumes = settings.mod_volumes();
        scan.cap_mb = settings.mods_texture_cap().value_or(0);
        // The settings' enabled flag governs only the default folder: a folder given by --mods is
        // scanned even when the flag is off. With the flag off and no folder given, the folder
        // stays empty and the boundary ends with no mods.
        if (scan.folder.empty() && record.default_folder && enabled) {
            scan.folder = folder.empty() ? std::filesystem::path("mods")
                                         : std::filesystem::path(folder);
        }
    } else if (scan.folder.empty() && record.default_folder) {
        scan.folder = "mods";
    }
    // Tested for presence, not value, so a command-line cap of 0 still replaces a settings cap of
    // 512.
    if (record.texture_cap_mb) scan.cap_mb = *record.texture_cap_mb;
    const bool given = !record.mods_folder.empty();
    // A default folder that does not exist simply means no mods, while a folder given by --mods
    // goes to the scan even when it is missing.
    if (!scan.folder.empty() && (given || std::filesystem::is_directory(scan.folder))) {
        std::unique_ptr<mods::ModSet> set = mods::scan_mods(scan.folder, scan.messages, switches);
        if (set) {
            for (const ModVolume& volume : volumes) set->volumes[volume.name] = volume.percent;
            // A set with no mods and no content is dropped, so a null set stands for having none
            // in the code that follows.
            if (!set->mods.empty() || !set->is_empty()) scan.set = std::move(set);
        }
    }
    return scan;
}

}  // namespace

bool is_interactive_run(const PlayOptions& options) {
    return !options.hidden && options.script.empty() && options.frontend_script.empty();
}

std::filesystem::path session_settings_path(const PlayOptions& options) {
    if (!options.port_settings.empty()) return std::filesystem::path(options.port_settings);
    if (is_interactive_run(options)) return "local/port_settings.txt";
    return {};
}

LevelBoundaryMods level_boundary_mods_record(const PlayOptions& options) {
    LevelBoundaryMods record;
    const bool interactive = is_interactive_run(options);
    record.settings_path = session_settings_path(options);
    record.live = options.frontend && !options.no_mods &&
                  (!options.mods.empty() || interactive || !record.settings_path.empty());
    record.default_folder = interactive;
    record.mods_folder = std::filesystem::path(options.mods);
    record.texture_cap_mb = options.mods_texture_cap;
    record.lod_auto = options.mods_lod == ModsLod::kAuto;
    record.cpu_skinning = options.mods_cpu_skinning;
    return record;
}

void apply_level_boundary_mods(const LevelBoundaryMods& record, bool opened_network_session,
                               const std::string& level, std::ostream& out, std::ostream& err) {
    if (!record.live) return;
    const auto started = std::chrono::steady_clock::now();
    BoundaryScan scan;
    // Only the scan is covered: what the installation below raises goes on to the caller.
    try {
        scan = scan_boundary(record);
    } catch (const std::exception& failure) {
        report_failure(err, failure);
        return;
    }
    // The product is taken in 64 bits: a cap of 4096 MB is 4294967296 bytes, one more than 32 bits
    // hold.
    const std::uint64_t cap_bytes = scan.cap_mb * bytes_per_mb;
    const std::string active = mods::mod_set_signature(mods::active_mod_set());
    const std::string fresh = mods::mod_set_signature(scan.set.get());
    // A new cap counts as a change only when there is a set to apply it to; with no mods before
    // and after, a cap edited from 256 to 512 installs nothing.
    const bool changed =
        active != fresh || (scan.set && cap_bytes != mods::texture_memory_cap());
    if (!changed) return;
    // Asked after the comparison, so a networked run prints this notice only at boundaries where
    // the mods really differ.
    if (opened_network_session) {
        out << "Mods (port-only): the mods changed; they stay as they are until a restart (this "
               "run opened a LAN or online session, whose peers checked them)\n";
        return;
    }
    for (const std::string& message : scan.messages) out << "Mods (port-only): " << message << "\n";
    // Both values are taken before the set is moved into the installation, which leaves scan.set
    // null for the report below.
    const std::size_t count = scan.set ? scan.set->mods.size() : 0;
    const bool has_set = scan.set != nullptr;
    mods::install_mod_set(std::move(scan.set),
                          [&out](const std::string& line) { out << line << "\n"; });
    mods::set_texture_memory_cap(cap_bytes);
    mods::set_lod_generation(mods::lod_generation_wanted(record.lod_auto, record.cpu_skinning));
    const double elapsed_ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - started)
                                  .count();
    out << "Mods (port-only): applied at the level boundary before " << level << ": ";
    if (has_set) {
        out << count << " mod(s) active from " << launcher::to_utf8(scan.folder);
    } else {
        out << "none active";
    }
    if (scan.cap_mb != 0) out << ", texture memory cap " << scan.cap_mb << " MB a level";
    out << " (" << std::llround(elapsed_ms)
        << " ms; the front end's art loaded before stays until a restart)\n";
}

}  // namespace tovik::play
