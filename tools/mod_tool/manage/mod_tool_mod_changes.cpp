/*
 * Carries out the enable, disable, volume and move commands. Each lists the mods folder, looks up
 * the named mod and refuses it if it has no usable manifest, before anything is written. Switches
 * and volumes then go through change_settings_file, which runs the change once as a trial and once
 * for real, while move_mod plans new priorities and rewrites manifests, only reading the settings.
 * The mods found are references into a local listing, which must stay alive and unchanged while
 * they are used.
 */
#include "mod_tool_mod_changes.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mod_priority_move.h"
#include "mod_tool_mod_keys.h"
#include "port_settings.h"
#include "zip_archive.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

void print_written_notice(const Options& options, std::ostream& out) {
    out << "written to " << options.settings.string()
        << " (applies at the next level of a running game, else at its start)\n";
}

// Runs `change` on the settings as they read now and then, when it passed,
// on the file under its lock, saving what it leaves. So every refusal (an
// operand, a folder name, a malformed file) comes before anything is created
// or written, and the write keeps the keys another program saved in between.
// The first run may report to `out`; the locked run reports nowhere.
void change_settings_file(const fs::path& path,
                          const std::function<void(PortSettings&, std::ostream&)>& change,
                          std::ostream& out) {
    // The trial copy is thrown away. Since `change` runs twice, it may alter nothing but the
    // settings and the stream it is given.
    PortSettings trial = read_settings_if_present(path);
    change(trial, out);
    std::ostringstream discarded;
    update_port_settings(path, [&](PortSettings& settings) { change(settings, discarded); });
}

// Accepts one to three plain digits up to 400: "0", "007" and "400" pass, while "", "+5", "1000"
// and "401" do not. The length and digit tests come first so that stoi can neither throw nor
// overflow.
bool is_percent(std::string_view text) {
    if (text.empty() || text.size() > 3) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::stoi(std::string(text)) <= 400;
}

}  // namespace

// The iterator points into `listing` and is valid only as long as that vector is.
ModListing::const_iterator find_mod_named(const ModListing& listing, std::string_view operand) {
    const std::string wanted = mods::upper_ascii(operand);
    return std::find_if(listing.begin(), listing.end(), [&](const mods::ModStatus& mod) {
        return mods::upper_ascii(mod.name) == wanted;
    });
}

ModListing::const_iterator find_mod_entry(const ModListing& listing, const Options& options) {
    // front() on an empty vector is undefined, so the case without operands is settled first.
    return options.paths.empty() ? listing.end() : find_mod_named(listing, options.paths.front());
}

namespace {

// The mod a search found for an operand, refused when it is not there or
// has no manifest to read.
const mods::ModStatus& found_mod(const ModListing& listing, ModListing::const_iterator found,
                                 std::string_view operand, const Options& options) {
    if (found == listing.end()) {
        throw std::runtime_error("no mod folder " + std::string(operand) + " in " +
                                 options.mods.string());
    }
    // Callers rely on this check and dereference the manifest of the returned mod without testing
    // it again.
    if (!found->manifest) {
        throw std::runtime_error(found->name + " has no valid manifest (" + found->error + ")");
    }
    return *found;
}

}  // namespace

const mods::ModStatus& listed_mod(const ModListing& listing, std::string_view operand,
                                  const Options& options) {
    return found_mod(listing, find_mod_named(listing, operand), operand, options);
}

int set_mod_enabled(const Options& options, bool enable, std::ostream& out) {
    // Listed without switches, since only folder names and manifests are needed here. Both runs of
    // the change below use this one listing.
    const ModListing listing = mods::list_managed_mods(options.mods, {});
    change_settings_file(
        options.settings,
        [&](PortSettings& settings, std::ostream& report) {
            // The report lines appear during the trial run. If the second operand fails, the first
            // one's line has already been printed, but the file is unchanged.
            for (const std::string& operand : options.paths) {
                const mods::ModStatus& mod = listed_mod(listing, operand, options);
                settings.set_mod_switch(mod.name, enable);
                report << "mod." << mod.name << '=' << (enable ? '1' : '0') << " (\""
                       << mod.manifest->name
                       << "\"; its manifest says enabled=" << (mod.manifest->enabled ? '1' : '0')
                       << ")\n";
            }
        },
        out);
    print_written_notice(options, out);
    return 0;
}

int set_mod_enabled(const Options& options, bool enable) {
    return set_mod_enabled(options, enable, std::cout);
}

int set_mod_volume(const Options& options, std::ostream& out) {
    // The code below reads paths[0] and paths[1] on the strength of this check.
    if (options.paths.size() != 2) usage_error("volume needs <mod folder> <percent>");
    const std::string& percent_text = options.paths[1];
    if (!is_percent(percent_text)) usage_error("volume's percent is 0..400");
    // is_percent has already limited the text to 0..400, so neither the conversion nor the cast
    // can go wrong.
    const auto percent = static_cast<std::uint32_t>(std::stoi(percent_text));

    const ModListing listing = mods::list_managed_mods(options.mods, {});
    // Looked up before the settings file is read, so an unknown mod is refused first.
    const mods::ModStatus& mod =
        found_mod(listing, find_mod_entry(listing, options), options.paths.front(), options);
    change_settings_file(
        options.settings,
        [&](PortSettings& settings, std::ostream&) { settings.set_mod_volume(mod.name, percent); },
        out);
    // Printed after the save rather than from inside the change, so the line appears only once the
    // percent has been stored.
    out << "mod_volume." << mod.name << '=' << percent << " (\"" << mod.manifest->name
        << "\"; its manifest says audio_volume=" << mod.manifest->audio_volume << ")\n";
    print_written_notice(options, out);
    return 0;
}

int set_mod_volume(const Options& options) {
    return set_mod_volume(options, std::cout);
}

int move_mod(const Options& options, std::ostream& out) {
    if (options.paths.size() != 2 || (options.paths[1] != "up" && options.paths[1] != "down")) {
        usage_error("move needs <mod folder> up|down");
    }
    const bool up = options.paths[1] == "up";
    // Kept for the second listing at the end, so that both use the same switches.
    const mods::ModSwitches switches = read_mod_switches(options);
    const ModListing listing = mods::list_managed_mods(options.mods, switches);
    const mods::ModStatus& mod =
        found_mod(listing, find_mod_entry(listing, options), options.paths.front(), options);
    // `mod` is an element of the listing's contiguous storage, so the pointer difference is its
    // index.
    const auto position = static_cast<std::size_t>(&mod - listing.data());
    // A mod whose manifest is there but cannot be read or used has a
    // priority nobody knows: a move planned without it gives an order other
    // than the one asked for once it reads again.
    for (const mods::ModStatus& other : listing) {
        // An entry without a manifest.txt file does not block the move; only a manifest that
        // exists but gave no result does.
        if (!other.manifest && mods::mod_path_is_file(other.root / "manifest.txt")) {
            throw std::runtime_error(
                "the manifest of " + other.name + " cannot be read (" + other.error +
                "), so the order a move gives is not known; nothing was moved");
        }
    }

    // -1 steps towards the front of the order, where the winning mods are. An empty plan means
    // there is nowhere further to go that way.
    const std::vector<mods::PriorityChange> plan =
        mods::plan_priority_move(listing, position, up ? -1 : 1);
    if (plan.empty()) {
        out << mod.name << " is already " << (up ? "first" : "last") << "; nothing changed\n";
        return 0;
    }
    // The plan may hold several manifests. Each change carries its old priority along, so the
    // lines below can print it after the files have been rewritten.
    mods::set_manifest_priority(plan);
    for (const mods::PriorityChange& change : plan) {
        out << mods::utf8_from_path(change.root / "manifest.txt")
            << ": priority=" << change.new_priority << " (was " << change.old_priority << ")\n";
    }
    out << "Mod order (the first enabled wins, then the disc):";
    // Lists the folder again, because `listing` still holds the priorities from before the move.
    // Mods without a valid manifest have no priority to show and are left out.
    for (const mods::ModStatus& entry : mods::list_managed_mods(options.mods, switches)) {
        if (!entry.manifest) continue;
        out << ' ' << entry.name << " (" << entry.manifest->priority
            << (entry.enabled ? "" : ", off") << ')';
    }
    out << '\n';
    return 0;
}

int move_mod(const Options& options) {
    return move_mod(options, std::cout);
}

}  // namespace tovik::mod_tool
