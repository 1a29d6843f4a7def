/*
 * Locates the mods folder, reads the manifest of each candidate in it and gathers a snapshot for
 * display. Settings are read first, because their switches steer both the managed list and the
 * scan that builds a temporary Mod set. That set is then queried for entries, load order and
 * conflicts before it is destroyed, so the returned state holds names instead of pointers to mods.
 * A mod that can't be read stays in the list with its error.
 */
#include "mod_management.h"

#include "mod_listing.h"
#include "mod_resolve.h"
#include "port_settings.h"
#include "zip_archive.h"

#include <algorithm>
#include <exception>

namespace tovik::mods {

std::filesystem::path mods_folder(const PortSettings& settings,
                                  const std::filesystem::path& override_folder) {
    if (!override_folder.empty()) {
        return override_folder;
    }
    const std::string configured = settings.mods_folder();
    if (!configured.empty()) {
        return path_from_utf8(configured);
    }
    // A relative path, so it depends on the current directory until read_mods_panel_state() makes
    // it absolute.
    return "mods";
}

std::vector<ModStatus> list_managed_mods(const std::filesystem::path& folder,
                                         const ModSwitches& switches) {
    std::vector<ModStatus> list;
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder give an empty list instead of
    // an exception.
    if (!std::filesystem::is_directory(folder, error)) {
        return list;
    }
    for (ModCandidate& candidate : list_mod_candidates(folder)) {
        ModStatus status;
        status.name = std::move(candidate.name);
        status.root = std::move(candidate.root);
        status.archive = std::move(candidate.archive);
        // A skipped candidate is still listed with its reason, but its manifest is not looked for.
        if (!candidate.skip_reason.empty()) {
            status.error = std::move(candidate.skip_reason);
            list.push_back(std::move(status));
            continue;
        }
        // Uses status.root because candidate.root has already been moved from.
        const std::filesystem::path manifest_path = status.root / "manifest.txt";
        try {
            if (mod_path_is_file(manifest_path)) {
                status.manifest = parse_manifest(read_mod_file(manifest_path, kModManifestCap));
                status.enabled = status.manifest->enabled;
                // The manifest's own value stands unless a switch exists. The lookup uses the
                // upper-cased candidate name, not the name given in the manifest.
                const auto setting = switches.find(upper_ascii(status.name));
                if (setting != switches.end()) {
                    status.enabled = setting->second;
                    status.enabled_by_settings = true;
                }
            } else {
                status.error = "no manifest.txt";
            }
        } catch (const std::exception& failure) {
            // Keeps the rule that a status with an error has no manifest, which the sort and
            // managed_mod_line() rely on.
            status.manifest.reset();
            status.error = failure.what();
        }
        list.push_back(std::move(status));
    }
    // Higher priority comes first and names break ties without regard to case: b at 10, Z at 5 and
    // a at 5 sort as b, a, Z.
    std::stable_sort(list.begin(), list.end(), [](const ModStatus& a, const ModStatus& b) {
        if (a.manifest.has_value() != b.manifest.has_value()) {
            return a.manifest.has_value();
        }
        // Both have a manifest or both lack one by now, so testing a alone also covers b.
        if (a.manifest && a.manifest->priority != b.manifest->priority) {
            return a.manifest->priority > b.manifest->priority;
        }
        return upper_ascii(a.name) < upper_ascii(b.name);
    });
    return list;
}

std::string pad_text(std::string text, unsigned width, bool on_left) {
    // Longer text is returned uncut; the test also keeps the unsigned subtraction below from
    // wrapping.
    if (text.size() >= width) {
        return text;
    }
    const std::string spaces(width - text.size(), ' ');
    return on_left ? spaces + text : text + spaces;
}

std::string managed_mod_line(const ModStatus& mod) {
    const std::string location =
        mod.archive.empty() ? mod.name : utf8_from_path(mod.archive.filename());
    std::string line;
    if (mod.manifest) {
        const Manifest& m = *mod.manifest;
        std::string state = mod.enabled ? "ON" : "OFF";
        if (mod.enabled_by_settings) {
            state += '*';
        }
        // The longest state, "OFF*", still leaves one space in its column of 5. A priority of 10
        // becomes four spaces and "10".
        line = pad_text(std::move(state), 5, false) +
               pad_text(std::to_string(m.priority), 6, true) + "  " + m.name;
        if (!m.version.empty()) {
            line += " " + m.version;
        }
        if (!m.author.empty()) {
            line += " by " + m.author;
        }
    } else {
        line = pad_text("BAD", 5, false) + pad_text("-", 6, true) + "  " + mod.error;
    }
    return line + "  [" + location + "]";
}

ModsPanelState read_mods_panel_state(const std::filesystem::path& folder,
                                     const std::filesystem::path& settings_file) {
    ModsPanelState state;
    state.folder = std::filesystem::absolute(folder);
    ModSwitches switches;
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(settings_file, error).type();
    // A missing file, or one whose status can't be read, leaves the defaults and is not reported
    // as a settings error.
    if (type != std::filesystem::file_type::none && type != std::filesystem::file_type::not_found) {
        try {
            const PortSettings settings = load_port_settings(settings_file);
            state.mods_enabled = settings.mods_enabled();
            for (const ModSwitch& one : settings.mod_switches()) {
                switches[one.name] = one.enabled;
            }
            for (const ModVolume& volume : settings.mod_volumes()) {
                state.volumes[volume.name] = volume.percent;
            }
        } catch (const std::exception& failure) {
            state.settings_error = failure.what();
            // Drops whatever was filled in before the failure, so the list and the scan fall back
            // to the manifests' own switches.
            switches.clear();
            state.volumes.clear();
        }
    }
    // Runs even when mods_enabled is false, so the state shows what would load.
    state.statuses = list_managed_mods(state.folder, switches);

    // Fills scan_lines, which resolution_summary() needs below.
    const std::unique_ptr<ModSet> set = scan_mods(state.folder, state.scan_lines, switches);
    set->volumes.clear();
    set->volumes.insert(state.volumes.begin(), state.volumes.end());
    // list_entries() returns its rows by value, so moving out of them leaves the set intact for
    // the summary.
    for (EntryRow& row : set->list_entries()) {
        const std::string name = row.mod != nullptr ? row.mod->name : std::string();
        // Must come before the push below, which moves row.kind away.
        ++state.supplies[name][row.kind];
        state.contested.push_back(
            {std::move(row.kind), std::move(row.key), name, std::move(row.shadowed)});
    }
    for (const Mod& mod : set->mods) {
        state.load_order.push_back(mod.name);
    }
    ResolutionSummary summary = resolution_summary(*set, state.scan_lines);
    state.conflict_lines = std::move(summary.lines);
    state.conflict_counts = {summary.shadowed, summary.layered, summary.ignored};
    return state;
}

}  // namespace tovik::mods
