/*
 * Turns a folder of mods into a ModSet. list_mod_candidates finds the folders and archives and
 * settles name clashes, scan_mods reads the manifest of each accepted candidate and drops the ones
 * switched off, and build_mod_set sorts the rest and builds their entries. Sorting comes before
 * building because the first mod in the list wins a key. A manifest that cannot be read or parsed
 * costs only its own mod: the failure becomes a log line and the loop goes on.
 */
#include "mod_scan.h"

#include "mod_manifest.h"
#include "mod_resolve.h"
#include "zip_archive.h"

#include <algorithm>
#include <exception>
#include <set>

namespace tovik::mods {

namespace {

// The directory test comes first, so a folder named "Cool.zip" counts as a folder mod. A failed
// type query reads as "not a directory" and leaves the extension to decide.
bool is_archive_entry(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    return !entry.is_directory(error) && has_zip_extension(entry.path());
}

// The archive's root folder: the archive itself when it holds manifest.txt,
// else its single top folder when that holds it; else the archive itself.
std::filesystem::path archive_root(const ZipArchive& archive, const std::filesystem::path& path) {
    if (archive.find_member("manifest.txt") != nullptr) {
        return path;
    }
    std::string top;
    for (const ZipArchive::Member& member : archive.members) {
        // A member without "/" yields its whole name, since substr accepts npos as a length. With
        // "Cool/manifest.txt" and "Cool/files/a" the top stays "Cool"; a "readme.txt" beside them
        // differs from it, and the archive itself becomes the root.
        const std::string first = member.name.substr(0, member.name.find('/'));
        if (top.empty()) {
            top = first;
        } else if (top != first) {
            return path;
        }
    }
    if (!top.empty() && archive.find_member(top + "/manifest.txt") != nullptr) {
        return path / path_from_utf8(top);
    }
    return path;
}

}  // namespace

// Compares characters by range, not by locale, so bytes of multi-byte UTF-8 characters are dropped
// like punctuation.
std::string alnum_upper(std::string_view text) {
    std::string result;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            result += c;
        } else if (c >= 'a' && c <= 'z') {
            result += static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

// "qrvm_518.30" and "QRVM-51830" both reduce to "QRVM51830" and match. Only blanks count as
// unspecified: a value such as "--" reduces to nothing, which differs from the serial, and gives
// false.
bool game_version_matches(std::string_view value) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = value.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return true;
    }
    value = value.substr(first, value.find_last_not_of(blanks) - first + 1);
    return alnum_upper(value) == alnum_upper(supported_disc_serial);
}

// A folder that cannot be opened gives an empty list, and an error while stepping ends the listing
// with the entries found so far.
std::vector<ModCandidate> list_mod_candidates(const std::filesystem::path& folder) {
    std::vector<std::filesystem::directory_entry> kept;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // Kept apart from the iterator's error, which the loop condition tests: an entry whose
        // type cannot be read is left out without ending the listing.
        std::error_code type_error;
        if (it->is_directory(type_error) ||
            (it->is_regular_file(type_error) && has_zip_extension(it->path()))) {
            kept.push_back(*it);
        }
    }
    // Directory iteration has no specified order. Sorting by path makes the choice between
    // archives with clashing names repeatable.
    std::sort(kept.begin(), kept.end(),
              [](const auto& a, const auto& b) { return a.path().native() < b.path().native(); });

    // All folder names go in before any archive is looked at, so a folder "cool" beats "Cool.zip"
    // even though the archive may sort first. Names are upper-cased because switches and the mod
    // order also ignore ASCII case.
    std::set<std::string, std::less<>> taken;
    for (const auto& entry : kept) {
        if (!is_archive_entry(entry)) {
            taken.insert(upper_ascii(utf8_from_path(entry.path().filename())));
        }
    }
    std::vector<ModCandidate> candidates;
    for (const auto& entry : kept) {
        ModCandidate candidate;
        const std::filesystem::path absolute = std::filesystem::absolute(entry.path());
        if (!is_archive_entry(entry)) {
            candidate.name = utf8_from_path(entry.path().filename());
            candidate.root = absolute;
            candidates.push_back(std::move(candidate));
            continue;
        }
        candidate.name = utf8_from_path(entry.path().stem());
        candidate.archive = absolute;
        // A provisional root, which stays in place when the name is taken or the archive cannot be
        // opened.
        candidate.root = absolute;
        if (!taken.insert(upper_ascii(candidate.name)).second) {
            candidate.skip_reason = "a mod named " + candidate.name +
                                    " is already in the mods folder (the folder is used)";
        } else {
            try {
                // The archive is opened here only to find its root. A failure is stored as the
                // skip reason, so the candidate is still listed and scan_mods can report it.
                candidate.root = archive_root(*open_zip_archive(absolute), absolute);
            } catch (const std::exception& failure) {
                candidate.skip_reason = failure.what();
            }
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// The mods must reach their final place in the set before build_entries runs: entries refer to
// their mod by pointer, so adding to, reordering or resizing `mods` afterwards would leave those
// pointers wrong. Mods equal in priority and upper-cased name keep the order they came in.
std::unique_ptr<ModSet> build_mod_set(std::vector<Mod> mods, std::vector<std::string>& log) {
    std::stable_sort(mods.begin(), mods.end(), [](const Mod& a, const Mod& b) {
        if (a.manifest.priority != b.manifest.priority) {
            return a.manifest.priority > b.manifest.priority;
        }
        return upper_ascii(a.name) < upper_ascii(b.name);
    });
    auto set = std::make_unique<ModSet>();
    set->mods = std::move(mods);
    set->build_entries(log);
    return set;
}

std::unique_ptr<ModSet> scan_mods(const std::filesystem::path& folder,
                                  std::vector<std::string>& log, const ModSwitches& switches) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        log.push_back("no mods folder " + utf8_from_path(folder));
        // Still a set, never null. install_mod_set treats an empty one as no mods at all.
        return build_mod_set({}, log);
    }
    std::vector<Mod> mods;
    for (const ModCandidate& candidate : list_mod_candidates(folder)) {
        const std::string& name = candidate.name;
        if (!candidate.skip_reason.empty()) {
            log.push_back("skipped " + utf8_from_path(candidate.archive.filename()) + ": " +
                          candidate.skip_reason);
            continue;
        }
        const std::filesystem::path manifest_path = candidate.root / "manifest.txt";
        try {
            if (!mod_path_is_file(manifest_path)) {
                log.push_back("skipped " + name + ": no manifest.txt");
                continue;
            }
            Manifest manifest = parse_manifest(read_mod_file(manifest_path, kModManifestCap));
            // The switch has three states: absent leaves the choice to the manifest, false skips
            // the mod, and true loads it even when the manifest says enabled=0.
            const auto setting = switches.find(upper_ascii(name));
            if (setting == switches.end() && !manifest.enabled) {
                log.push_back("skipped " + name + ": disabled in its manifest");
                continue;
            }
            if (setting != switches.end() && !setting->second) {
                log.push_back("skipped " + name + ": disabled in the settings (mod." + name +
                              "=0)");
                continue;
            }
            if (setting != switches.end() && !manifest.enabled) {
                log.push_back(name + ": enabled in the settings (mod." + name +
                              "=1) over its manifest's enabled=0");
            }
            // A mismatch is only reported; the mod loads all the same.
            if (!game_version_matches(manifest.game_version)) {
                log.push_back(name + ": made for game_version=" + manifest.game_version +
                              " (this game is " + std::string(supported_disc_serial) +
                              "); used anyway");
            }
            // The manifest is moved from here, so the checks and log lines that read it have to
            // come before.
            mods.push_back({name, candidate.root, std::move(manifest), candidate.archive});
        } catch (const std::exception& failure) {
            log.push_back("skipped " + name + ": " + failure.what());
        }
    }
    return build_mod_set(std::move(mods), log);
}

}  // namespace tovik::mods
