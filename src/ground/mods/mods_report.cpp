/*
 * Turns the state of the mod panel into lines of text by appending sections to one vector, so the
 * order of calls is the order of the report. A selected mod gets either a single line on why it
 * can't load or its declarations, followed by loading details if it is enabled, and then a blank
 * line. The part about all mods always comes last. The section writers share only the panel they
 * read and the vector they extend.
 */
#include "mods_report.h"

#include "mod_audio.h"
#include "mod_set.h"
#include "zip_archive.h"

namespace tovik::mods {

namespace {

// Limits only the listed win and loss lines. The counters run on past it, which is how the number
// left out is known.
constexpr std::size_t kMostDetailLines = 200;

const char* flag_digit(bool on) {
    return on ? "1" : "0";
}

void write_unloadable_mod(const ModStatus& mod, std::vector<std::string>& lines) {
    // An empty archive path marks a folder mod. An archive is shown by its file name alone,
    // without its directory.
    const std::string what = mod.archive.empty()
                                 ? "Folder " + mod.name
                                 : "Archive " + utf8_from_path(mod.archive.filename());
    lines.push_back(what + ": no valid manifest (" + mod.error + "); it is never loaded.");
}

void write_declarations(const ModsPanelState& panel, const ModStatus& mod,
                        std::vector<std::string>& lines) {
    // The caller has already checked that the manifest is there; this function must not be called
    // for a mod without one.
    const Manifest& m = *mod.manifest;
    std::string title = m.name;
    if (!m.version.empty()) {
        title += " " + m.version;
    }
    if (!m.author.empty()) {
        title += " by " + m.author;
    }
    title += mod.archive.empty()
                 ? "  (folder " + mod.name + ")"
                 : "  (archive " + utf8_from_path(mod.archive.filename()) + ", read in place)";
    lines.push_back(std::move(title));
    if (!m.description.empty()) {
        lines.push_back(m.description);
    }
    // A mismatch only adds a warning to the line; nothing is refused here.
    if (!m.game_version.empty()) {
        lines.push_back(
            "Made for " + m.game_version +
            (game_version_matches(m.game_version)
                 ? ""
                 : " - NOT this game (" + std::string(supported_disc_serial) + "): used anyway"));
    }
    const std::string_view platform = platform_name();
    if (!m.platform.empty()) {
        lines.push_back("Packed for " + m.platform +
                        (m.platform == platform ? " (this platform)" : " (loads here too)"));
    }
    // This platform's note is written ahead of the others, whatever its place in the map. The loop
    // below skips it so that it doesn't appear twice.
    if (const auto here = m.notes.find(std::string(platform)); here != m.notes.end()) {
        lines.push_back("Notes (" + std::string(platform) + ", this platform): " + here->second);
    }
    for (const auto& [note_platform, text] : m.notes) {
        if (note_platform != platform) {
            lines.push_back("Notes (" + note_platform + "): " + text);
        }
    }
    // The two branches take their digit from different places: the settings branch prints the
    // state in effect, the manifest branch the manifest's own flag. A mod "foo" switched off by
    // the settings with priority 5 reads "Priority 5; disabled by the settings (mod.foo=0)".
    lines.push_back(
        "Priority " + std::to_string(m.priority) + "; " + (mod.enabled ? "enabled" : "disabled") +
        (mod.enabled_by_settings
             ? " by the settings (mod." + mod.name + "=" + flag_digit(mod.enabled) + ")"
             : std::string(" by its manifest (enabled=") + flag_digit(m.enabled) + ")"));
    lines.push_back("Overrides: " + (m.overrides.empty() ? "(undeclared: everything in the folder)"
                                                         : join_texts(m.overrides, ", ")));
    if (!m.audio_overrides.empty()) {
        std::vector<std::string> items;
        for (const auto& [target, file] : m.audio_overrides) {
            items.push_back(target + "=" + file);
        }
        lines.push_back("Audio overrides: " + join_texts(items, ", "));
    }
    // The volume map is searched by the upper-case name, so its keys must be upper case too, while
    // the line prints the name as the mod spells it. A volume from the settings hides the
    // manifest's and is shown even at 100. The manifest's is shown only if it differs from 100 or
    // the mod declares audio overrides.
    const auto volume = panel.volumes.find(upper_ascii(mod.name));
    if (volume != panel.volumes.end()) {
        lines.push_back("Audio volume " + std::to_string(volume->second) +
                        "% (settings mod_volume." + mod.name + "=)");
    } else if (m.audio_volume != 100 || !m.audio_overrides.empty()) {
        lines.push_back("Audio volume " + std::to_string(m.audio_volume) +
                        "% (manifest audio_volume=)");
    }
}

void write_loading(const ModsPanelState& panel, const ModStatus& mod,
                   std::vector<std::string>& lines) {
    std::vector<std::string> supplied;
    if (const auto found = panel.supplies.find(mod.name); found != panel.supplies.end()) {
        for (const auto& [kind, count] : found->second) {
            supplied.push_back(std::to_string(count) + " " + kind);
        }
    }
    lines.push_back("Supplies: " + (supplied.empty() ? "nothing" : join_texts(supplied, ", ")));
    // Place 0 means the mod isn't in the load order, and then the line is left out. The second of
    // three mods reads "2 of 3".
    if (const std::size_t place = load_order_position(panel.load_order, mod.name); place != 0) {
        lines.push_back("Load order: " + std::to_string(place) + " of " +
                        std::to_string(panel.load_order.size()) +
                        " (the first wins each entry, then the disc)");
    }
    std::uint64_t wins = 0;
    std::uint64_t losses = 0;
    std::uint64_t alone = 0;
    // Details are gathered apart from the report because the line with the totals must stand above
    // them, and the totals are known only after the loop.
    std::vector<std::string> details;
    const auto keep = [&](std::string line) {
        if (details.size() < kMostDetailLines) {
            details.push_back(std::move(line));
        }
    };
    for (const ContestedRow& row : panel.contested) {
        // A row names its winner in mod and the others in shadowed. A row won with nobody shadowed
        // is no contest, so it counts as supplied alone and gets no detail line.
        if (row.mod == mod.name) {
            if (row.shadowed.empty()) {
                ++alone;
                continue;
            }
            ++wins;
            keep("  wins  " + row.kind + "/" + row.key + " over " + join_texts(row.shadowed, ", "));
            continue;
        }
        for (const std::string& loser : row.shadowed) {
            if (loser == mod.name) {
                ++losses;
                keep("  loses " + row.kind + "/" + row.key + " to " + row.mod + " (used)");
                // Stops at the first match, so a name repeated in one row still counts as one
                // loss.
                break;
            }
        }
    }
    lines.push_back("Contested entries: wins " + std::to_string(wins) + ", loses " +
                    std::to_string(losses) + "; " + std::to_string(alone) +
                    " supplied by this mod alone");
    lines.insert(lines.end(), details.begin(), details.end());
    // Each win or loss offers exactly one line to keep, so the difference is the number dropped.
    // With 150 wins and 70 losses, 200 lines are listed and "... 20 more" follows.
    if (wins + losses > details.size()) {
        lines.push_back("  ... " + std::to_string(wins + losses - details.size()) + " more");
    }
}

void write_all_mods(const ModsPanelState& panel, std::vector<std::string>& lines) {
    // The sections below are still written when mods are off, so the load order and conflicts can
    // be read in that state too.
    if (!panel.mods_enabled) {
        lines.push_back("ALL MODS ARE OFF (mods=0): the game loads its disc only.");
    }
    if (!panel.settings_error.empty()) {
        lines.push_back("The settings file is malformed: " + panel.settings_error);
    }
    if (!panel.load_order.empty()) {
        std::vector<std::string> numbered;
        for (std::size_t i = 0; i < panel.load_order.size(); ++i) {
            numbered.push_back(std::to_string(i + 1) + ". " + panel.load_order[i]);
        }
        lines.push_back("Load order (the first wins, then the disc): " +
                        join_texts(numbered, ", "));
    }
    lines.push_back("Conflicts of the enabled mods:");
    for (const std::string& line : panel.conflict_lines) {
        lines.push_back("  " + line);
    }
    // The heading waits for the first line that survives the filter, so a scan with nothing but
    // ignored files leaves no empty "Scan:" section.
    bool scan_heading = false;
    for (const std::string& line : panel.scan_lines) {
        // The ignored files already stand among the conflict lines.
        if (line.find(": ignored ") != std::string::npos) {
            continue;
        }
        if (!scan_heading) {
            lines.push_back("Scan:");
            scan_heading = true;
        }
        lines.push_back("  " + line);
    }
    lines.push_back("Changes apply at the next start of the game.");
}

}  // namespace

std::size_t load_order_position(const std::vector<std::string>& load_order, std::string_view name) {
    for (std::size_t i = 0; i < load_order.size(); ++i) {
        if (load_order[i] == name) {
            return i + 1;
        }
    }
    return 0;
}

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) {
            joined += separator;
        }
        joined += texts[i];
    }
    return joined;
}

std::vector<std::string> write_mods_report(const ModsPanelState& panel,
                                           std::optional<std::size_t> selected) {
    std::vector<std::string> lines;
    if (selected && *selected < panel.statuses.size()) {
        const ModStatus& mod = panel.statuses[*selected];
        if (!mod.manifest) {
            write_unloadable_mod(mod, lines);
        } else {
            write_declarations(panel, mod, lines);
            // A disabled mod stops at its declarations, so no win or loss counts are shown for it.
            if (mod.enabled) {
                write_loading(panel, mod, lines);
            }
        }
        // Separates the selected mod from the general part; without a valid selection the report
        // starts directly with the general part.
        lines.emplace_back();
    }
    write_all_mods(panel, lines);
    return lines;
}

}  // namespace tovik::mods
