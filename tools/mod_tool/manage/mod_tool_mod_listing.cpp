/*
 * Prints what the mods folder holds and how its mods resolve. list_mods joins two sources:
 * list_managed_mods supplies a block for each listed folder, invalid ones included, and scan_mods
 * supplies the resolved entries, which are tallied by mod name for the "used" lines.
 * list_conflicts prints only the summary of a scan and turns it into the exit code. Both read the
 * switches first and pass them to the scan.
 */
#include "mod_tool_mod_listing.h"

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mod_listing.h"
#include "mod_management.h"
#include "mod_tool_mod_keys.h"
#include "mods_report.h"
#include "zip_archive.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

// Entry kind to the number of entries of that kind a mod wins, kinds in byte
// order.
using KindTally = std::map<std::string, std::uint64_t>;

// Null stands for a mod that wins no entry. A tally of files 3 and textures 1 gives "3 files, 1
// textures".
std::string used_text(const KindTally* tally) {
    if (tally == nullptr) return "nothing";
    std::vector<std::string> pieces;
    for (const auto& [kind, count] : *tally) pieces.push_back(std::to_string(count) + " " + kind);
    return mods::join_texts(pieces, ", ");
}

// Each name brings its own leading space, so {"A", "B"} gives " (shadows A) (shadows B)". An empty
// list gives an empty text, which lets callers append the result without a test.
std::string shadows_text(const std::vector<std::string>& shadowed) {
    std::string text;
    for (const std::string& name : shadowed) text += " (shadows " + name + ")";
    return text;
}

void print_mod_block(const mods::ModStatus& mod, const ModVolumes& volumes,
                     const std::map<std::string, KindTally>& tally, std::ostream& out) {
    // Everything after this block reads the manifest, so an invalid mod must return here with just
    // its error.
    if (!mod.manifest) {
        out << "  " << mod.name << ": INVALID (" << mod.error << ")\n";
        return;
    }
    const mods::Manifest& m = *mod.manifest;
    out << "  " << mod.name;
    if (!mod.archive.empty()) out << " [" << mods::utf8_from_path(mod.archive.filename()) << "]";
    out << ": \"" << m.name << '"';
    if (!m.version.empty()) out << ' ' << m.version;
    if (!m.author.empty()) out << " by " << m.author;
    out << ", priority " << m.priority << ", " << (mod.enabled ? "enabled" : "disabled");
    // Shown only when the on or off state comes from the settings, so a difference from the
    // manifest's own value can be explained.
    if (mod.enabled_by_settings) {
        out << " (mod." << mod.name << '=' << (mod.enabled ? '1' : '0') << " in the settings)";
    }
    out << '\n';

    const std::string indent(6, ' ');
    if (!m.description.empty()) out << indent << m.description << '\n';
    // A mismatch is only marked in the text; it does not change the enabled state printed above.
    if (!m.game_version.empty()) {
        out << indent << "game_version: " << m.game_version
            << (mods::game_version_matches(m.game_version) ? "" : " (NOT this game)") << '\n';
    }
    if (!m.platform.empty()) out << indent << "platform: " << m.platform << '\n';
    for (const auto& [note, text] : m.notes)
        out << indent << "notes." << note << ": " << text << '\n';
    out << indent << "overrides: "
        << (m.overrides.empty() ? "(undeclared: everything in the folder)"
                                : mods::join_texts(m.overrides, ", "))
        << '\n';
    if (!m.audio_overrides.empty()) {
        std::vector<std::string> items;
        for (const auto& [target, file] : m.audio_overrides) items.push_back(target + "=" + file);
        out << indent << "audio_overrides: " << mods::join_texts(items, ", ") << '\n';
    }
    // The map's keys are upper-case folder names, so the name has to be converted before the
    // lookup.
    const auto volume = volumes.find(mods::upper_ascii(mod.name));
    if (volume != volumes.end()) {
        // A percent in the settings is shown first, with the manifest's beside it: 50 and 80 print
        // "50%" and "the manifest's 80%". Without one, the manifest's volume appears only when it
        // is not 100.
        out << indent << "audio volume: " << volume->second << "% (mod_volume." << mod.name
            << "= in the settings; the manifest's " << m.audio_volume << "%)\n";
    } else if (m.audio_volume != 100) {
        out << indent << "audio volume: " << m.audio_volume << "% (audio_volume=)\n";
    }
    // An enabled mod that wins nothing reads "used: nothing"; a disabled one gets no such line.
    // The tally is searched by exact name, unlike the volumes.
    if (mod.enabled) {
        const auto wins = tally.find(mod.name);
        out << indent << "used: " << used_text(wins == tally.end() ? nullptr : &wins->second)
            << '\n';
    }
}

}  // namespace

int list_mods(const Options& options, std::ostream& out) {
    // Both maps first, so a settings file they refuse ends the command before
    // it prints anything.
    const mods::ModSwitches switches = read_mod_switches(options);
    const ModVolumes volumes = read_mod_volumes(options);
    const std::vector<mods::ModStatus> listing = mods::list_managed_mods(options.mods, switches);
    out << "Mods folder " << fs::absolute(options.mods).string() << ": " << listing.size()
        << " mod(s)";
    if (!switches.empty()) {
        out << " (" << switches.size() << " choice(s) from " << options.settings.string() << ")";
    }
    out << '\n';

    std::vector<std::string> notes;
    // The notes are collected here but printed after the mod blocks.
    const std::unique_ptr<mods::ModSet> set = mods::scan_mods(options.mods, notes, switches);
    const std::vector<mods::EntryRow> entries = set->list_entries();
    std::map<std::string, KindTally> tally;
    for (const mods::EntryRow& row : entries) {
        // The map operators create missing counters at zero, so three "files" rows won by Foo make
        // tally["Foo"]["files"] 3. A row without a mod counts for nobody.
        if (row.mod != nullptr) ++tally[row.mod->name][row.kind];
    }

    for (const mods::ModStatus& mod : listing) print_mod_block(mod, volumes, tally, out);
    for (const std::string& note : notes) out << note << '\n';
    out << "Resolution order (first wins, then the disc):";
    for (const mods::Mod& mod : set->mods) {
        out << ' ' << mod.name << " (" << mod.manifest.priority << ')';
    }
    out << '\n';
    // One line per entry with its winner and the mods it shadows; a row without a mod leaves the
    // winner's place empty.
    for (const mods::EntryRow& row : entries) {
        out << row.kind << ' ' << row.key << " <- " << (row.mod ? row.mod->name : "")
            << shadows_text(row.shadowed) << '\n';
    }
    // Wide images come from a map of their own in the set and are printed with the number of
    // images each one holds.
    for (const auto& [image, entry] : set->wide_entries) {
        out << "wide." << image << " <- " << (entry.mod ? entry.mod->name : "") << ": "
            << entry.images.size() << " image(s)" << shadows_text(entry.shadowed) << '\n';
    }
    return 0;
}

int list_mods(const Options& options) {
    return list_mods(options, std::cout);
}

int list_conflicts(const Options& options, std::ostream& out) {
    const mods::ModSwitches switches = read_mod_switches(options);
    std::vector<std::string> notes;
    const std::unique_ptr<mods::ModSet> set = mods::scan_mods(options.mods, notes, switches);
    // The notes go into the summary instead of being printed here directly.
    const mods::ResolutionSummary report = mods::resolution_summary(*set, notes);
    for (const std::string& line : report.lines) out << line << '\n';
    // The exit code is 1 only in strict mode: two shadowed entries return 1 with it and 0 without
    // it. The lines printed are the same either way.
    return options.strict && (report.shadowed > 0 || report.ignored > 0) ? 1 : 0;
}

int list_conflicts(const Options& options) {
    return list_conflicts(options, std::cout);
}

}  // namespace tovik::mod_tool
