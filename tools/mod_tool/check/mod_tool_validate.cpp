/*
 * Loads the mods as a set, then sorts everything learnt about them into errors, warnings and notes
 * held in one ValidateCounts, whose totals decide the exit status. The scan's own lines and the
 * mods' settings are judged first; only then is the disc opened and each entry sent to the checker
 * for its kind. The loop also fills a Tally and a TextureMemoryRecord, which are printed after it.
 * Failed checks of models, sounds and movies become errors and the loop goes on, while an
 * exception from another check leaves validate_mods.
 */
#include "mod_tool_validate.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>

#include "mod_scan.h"
#include "mod_tool_data_check.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_findings.h"
#include "mod_tool_mod_keys.h"
#include "mod_tool_model_check.h"
#include "mod_tool_movie_check.h"
#include "mod_tool_sound_checks.h"
#include "mod_tool_texture_checks.h"
#include "mod_tool_texture_memory.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kTeskWidth = 960;
constexpr std::int32_t kTeskHeight = 544;

// Counts of the entries that pass the match filter, raised before each entry is checked, so
// refused ones are included. gpu + cpu can be less than models: a model with no skinning text, or
// one that was refused, is in models only.
struct Tally {
    std::uint64_t textures = 0;
    std::uint64_t by_hash = 0;
    std::uint64_t models = 0;
    std::uint64_t gpu = 0;
    std::uint64_t cpu = 0;
    std::uint64_t sounds = 0;
    std::uint64_t movies = 0;
    std::uint64_t files = 0;
    std::uint64_t data = 0;
    // Summed from the model checks that returned, and handed to the memory report apart from the
    // texture record.
    std::uint64_t model_images = 0;
    std::uint64_t model_image_bytes = 0;
};

// Notes never affect the status. With 0 errors and 3 warnings the result is 0, or 1 under strict;
// a single error gives 1 either way.
int exit_status(const ValidateCounts& counts, bool strict) {
    return counts.error_count != 0 || (strict && counts.warning_count != 0) ? 1 : 0;
}

// Every mod of the folder gets an explicit switch: the named ones on, the
// others off; a name the folder does not hold ends the command.
mods::ModSwitches named_switches(const Options& options) {
    // Upper case on both sides makes the match ignore case, and the set folds a name given twice
    // into one.
    std::set<std::string> names;
    for (const std::string& name : options.paths) names.insert(mods::upper_ascii(name));
    mods::ModSwitches switches;
    for (const mods::ModCandidate& candidate : mods::list_mod_candidates(options.mods)) {
        const std::string name = mods::upper_ascii(candidate.name);
        // erase returns 1 for a name that was asked for and also takes it out of the set, so what
        // is left after the loop is the names that no candidate answered to.
        switches[name] = names.erase(name) != 0;
    }
    // The set is sorted, so the name reported is the first in order, not the first typed.
    if (!names.empty()) {
        throw std::runtime_error("no mod folder " + *names.begin() + " in " +
                                 fs::absolute(options.mods).string());
    }
    return switches;
}

// Classes a line of the scan by its wording, so these tests depend on the scanner's exact texts.
// The order matters: a mod skipped because it is disabled must be caught before the general
// "skipped" test, which would make it an error. A folder skipped for having no manifest.txt gets
// past that test and normally ends as a warning in the last branch.
void report_scan_line(const std::string& line, std::ostream& out, ValidateCounts& counts) {
    if (line.starts_with("mod ") || line.find(": enabled in the settings") != std::string::npos) {
        out << "  " << line << '\n';
    } else if (line.starts_with("skipped ") && line.find(": disabled ") != std::string::npos) {
        out << "  " << line << '\n';
    } else if (line.starts_with("no mods folder")) {
        report_error(counts, line);
    } else if (line.starts_with("skipped ") && line.find(": no manifest.txt") == std::string::npos) {
        report_error(counts, line);
    } else if (line.find(": ignored data_overrides ") != std::string::npos) {
        report_error(counts, line);
    } else if (line.starts_with("conflict: ")) {
        // The 10 characters dropped are "conflict: " with its space.
        report_warning(counts, "unused (shadowed): " + line.substr(10));
    } else {
        report_warning(counts, line);
    }
}

// True for the mod that supplies the entry and also for one whose copy is shadowed by another mod.
// The supplier is compared by address, the shadowed ones by name, since the row keeps only their
// names.
bool belongs_to(const mods::EntryRow& entry, const mods::Mod& mod) {
    if (entry.mod == &mod) return true;
    for (const std::string& shadowed : entry.shadowed) {
        if (shadowed == mod.name) return true;
    }
    return false;
}

// Prints volumes that deserve a mention and warns of overrides patterns without effect. It needs
// no disc, but set.volumes must already be filled in, or volumes from the settings would not be
// seen.
void check_mod_settings(const mods::ModSet& set, const std::vector<mods::EntryRow>& entries,
                        std::ostream& out, ValidateCounts& counts) {
    for (const mods::Mod& mod : set.mods) {
        const std::uint32_t volume = set.volume_percent(mod);
        const bool from_settings = set.volumes.contains(mods::upper_ascii(mod.name));
        // A volume of 100 is still printed when the settings name the mod, as the setting may be
        // what made it 100; without a setting, 100 is passed over.
        if (volume != 100 || from_settings) {
            out << "  " << mod.name << ": audio volume " << volume << "%"
                << (from_settings ? " (mod_volume." + mod.name + "= in the settings)"
                                  : std::string(" (audio_volume=)"))
                << '\n';
        }
        // Each pattern is tried alone in a manifest of its own. Testing the mod's whole list would
        // let one matching pattern hide another that matches nothing.
        for (const std::string& pattern : mod.manifest.overrides) {
            mods::Manifest one;
            one.overrides = {pattern};
            bool matched = false;
            for (const mods::EntryRow& entry : entries) {
                if (!belongs_to(entry, mod)) continue;
                // By-hash rows are matched under a BY-HASH/ prefix, so a row with key "ab12" is
                // tested as "BY-HASH/AB12"; other kinds use the key as it stands.
                const std::string key = entry.kind == "by-hash"
                                            ? "BY-HASH/" + mods::upper_ascii(entry.key)
                                            : entry.key;
                if (one.overrides_allow(key)) {
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                report_warning(counts, mod.name + ": overrides= " + pattern +
                                           " matches nothing the folder holds");
            }
        }
    }
}

// Adds one model's result to the tally and prints how it is skinned. An exception from the check
// passes to the caller, which reports the model as refused; in that case none of its images are
// added.
void check_model_entry(DiscImage& image, const mods::EntryRow& entry, const std::string& label,
                       SkeletonCache& skeletons, const Options& options, Tally& tally,
                       std::ostream& out, ValidateCounts& counts) {
    const ModelCheck check = check_replacement_model(image, entry, skeletons, options.skeleton);
    tally.model_images += check.image_count;
    tally.model_image_bytes += check.image_bytes;
    // Three cases: empty for no skinning, exactly "GPU", and anything else, which is taken as a
    // CPU text with a reason in brackets.
    const std::string& s = check.skinning;
    if (s.empty() || s == "GPU") {
        out << "  " << label << ": " << (s.empty() ? "static or hidden" : "skinned on the GPU")
            << '\n';
    }
    for (const std::string& note : check.notes) report_note(counts, label + ": " + note);
    if (s == "GPU") {
        ++tally.gpu;
    } else if (!s.empty()) {
        ++tally.cpu;
        // Cuts the reason out of a text shaped like "CPU (abc)": 5 characters go from the front
        // and 1 from the end, so 9 characters leave 3, "abc". A text shorter than 5 characters
        // would make substr throw.
        report_note(counts, label + ": skinned on the CPU (" + s.substr(5, s.size() - 6) + ")");
    }
}

void check_movie_entry(DiscImage& image, const mods::ModSet& set, const mods::EntryRow& entry,
                       const std::string& label, std::ostream& out, ValidateCounts& counts) {
    const MovieOverrideCheck check = check_movie_override(image, set, entry);
    out << "  " << label << ": " << check.message << '\n';
    for (const std::string& warning : check.warnings) report_warning(counts, label + ": " + warning);
    for (const std::string& note : check.notes) report_note(counts, label + ": " + note);
    // One side over its limit is enough: 960x544 passes, while 961x300 and 640x545 are both warned
    // about.
    if (check.width > kTeskWidth || check.height > kTeskHeight) {
        report_warning(counts, label + ": " + std::to_string(check.width) + "x" +
                                   std::to_string(check.height) + " is past the Tesk's " +
                                   std::to_string(kTeskWidth) + "x" + std::to_string(kTeskHeight) +
                                   " screen (decoded in software there: a smaller copy plays more "
                                   "smoothly)");
    }
}

}  // namespace

int validate_mods(const Options& options, std::ostream& out) {
    ValidateCounts counts;
    counts.out = &out;
    mods::ModSwitches switches = read_mod_switches(options);
    // Names on the command line replace the switches from the settings altogether; the two are not
    // merged.
    if (!options.paths.empty()) switches = named_switches(options);

    std::vector<std::string> lines;
    const std::unique_ptr<mods::ModSet> set = mods::scan_mods(options.mods, lines, switches);
    const ModVolumes volumes = read_mod_volumes(options);
    // Has to follow the scan, which creates the set, and come before check_mod_settings, which
    // asks the set for each mod's volume.
    set->volumes = mods::KeyMap<std::uint32_t>(volumes.begin(), volumes.end());

    out << "Mods folder " << fs::absolute(options.mods).string() << ": " << set->mods.size()
        << " enabled mod(s)\n";
    for (const std::string& line : lines) report_scan_line(line, out, counts);
    // Returns before the disc is opened, so a folder without enabled mods can be validated without
    // an image. Errors found in the scan lines still count towards the status.
    if (set->mods.empty()) {
        out << "validate: nothing to check; " << counts.error_count << " error(s), "
            << counts.warning_count << " warning(s)\n";
        return exit_status(counts, options.strict);
    }
    const std::vector<mods::EntryRow> entries = set->list_entries();
    check_mod_settings(*set, entries, out, counts);

    DiscSource disc = open_disc_image(options.iso);
    out << "Checking " << entries.size() << " entries against the disc\n";
    Tally tally;
    // The skeleton cache and the disc texture sizes live outside the loop so that all entries
    // share them.
    SkeletonCache skeletons;
    DiscTextureSizes sizes(disc.image);
    TextureMemoryRecord record;
    // Stays empty until the first audio entry needs it, so a run without such entries never builds
    // the catalogue.
    std::optional<std::vector<DiscSound>> catalogue;
    const std::string match = mods::upper_ascii(options.match);
    for (const mods::EntryRow& entry : entries) {
        // The match text is a plain substring of the key, not a pattern, and was put in upper case
        // above. An empty one lets every entry through.
        if (!match.empty() && entry.key.find(match) == std::string::npos) continue;
        const std::string label = entry_label(entry);
        const std::string& kind = entry.kind;
        if (kind == "textures" || kind == "by-hash") {
            ++(kind == "textures" ? tally.textures : tally.by_hash);
            check_texture_image(entry, label, counts, sizes, record);
        } else if (kind == "files") {
            ++tally.files;
            check_file_entry(disc.image, entry, label, counts);
        } else if (kind == "data") {
            // Only counted here: the data fields are checked together after the loop.
            ++tally.data;
        } else if (kind == "models") {
            ++tally.models;
            try {
                check_model_entry(disc.image, entry, label, skeletons, options, tally, out, counts);
            } catch (const std::exception& e) {
                report_error(counts, label + ": refused (" + e.what() + "); the disc's model is drawn");
            }
        } else if (kind == "sounds" || kind == "audio") {
            ++tally.sounds;
            try {
                if (kind == "sounds") {
                    inspect_sound_file(disc.image, entry);
                } else {
                    if (!catalogue.has_value()) {
                        // If building throws, the optional stays empty: this entry is reported as
                        // refused and the next audio entry tries again.
                        catalogue = build_sound_catalogue(disc.image, audio_hog_archives(*set));
                    }
                    const AudioOverrideCheck check = check_audio_override(*catalogue, *set, entry);
                    out << "  " << label << ": " << check.message << '\n';
                    // Not an error: the override was readable, but none of its sounds would be
                    // taken from it.
                    if (check.supplied == 0) {
                        report_warning(counts,
                                       label + ": unused, every sound it names comes from another entry");
                    }
                    for (const std::string& note : check.notes) report_note(counts, label + ": " + note);
                }
            } catch (const std::exception& e) {
                report_error(counts, label + ": refused (" + e.what() + ")");
            }
        } else if (kind == "movies") {
            ++tally.movies;
            try {
                check_movie_entry(disc.image, *set, entry, label, out, counts);
            } catch (const std::exception& e) {
                report_error(counts, label + ": refused (" + e.what() + "); the disc's movie plays");
            }
        }
    }
    // Looks at the whole set, whatever the match text left out. The data check below does so too,
    // but runs only if at least one data entry passed the filter.
    check_wide_images(*set, counts);
    if (tally.data != 0) check_data_overrides(disc.image, *set, counts);
    out << "Checked " << tally.textures << " texture image(s), " << tally.by_hash
        << " by-hash image(s) (matched by content at run time; not checked against the disc), "
        << tally.models << " model(s) (" << tally.gpu << " skinned on the GPU, " << tally.cpu
        << " on the CPU), " << tally.sounds << " sound(s), " << tally.movies << " movie(s), "
        << tally.files << " file(s), " << tally.data << " data field(s)\n";
    print_texture_memory_report(record, tally.model_images, tally.model_image_bytes, counts);
    out << "validate: " << counts.error_count << " error(s), " << counts.warning_count
        << " warning(s), " << counts.note_count << " note(s)\n";
    return exit_status(counts, options.strict);
}

int validate_mods(const Options& options) {
    return validate_mods(options, std::cout);
}

}  // namespace tovik::mod_tool
