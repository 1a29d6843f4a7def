/*
 * Flattens the separate entry containers of a Mod set into uniform rows and works out from them
 * which mod wins each conflict. The rows feed entry_resolutions(), whose results
 * resolution_summary() turns into text lines and counts. Rows point at mods owned by the set, so
 * the set must outlive them; resolutions carry copied names and can be kept. Mods are compared by
 * address, and their position in the set decides who wins.
 */
#include "mod_listing.h"

#include "data_overrides.h"

#include <cinttypes>
#include <cstdio>
#include <map>

namespace tovik::mods {

namespace {

std::string name_of(const Mod* mod) {
    return mod != nullptr ? mod->name : std::string();
}

// Takes any entry type that has `mod` and `shadowed`; the path is passed separately because a
// movie entry has no single source.
template <typename Entry>
void push_row(std::vector<EntryRow>& rows, const char* kind, std::string key,
              const std::filesystem::path& path, const Entry& entry) {
    rows.push_back({kind, std::move(key), path, entry.mod, entry.shadowed});
}

std::string hash_key(std::uint64_t hash) {
    // Sixteen hex digits and the terminating null. Padding keeps the width fixed: 0xab becomes
    // 00000000000000ab.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// The mod's place in resolution order; the set's mods stand in it.
std::size_t order_of(const ModSet& set, const Mod* mod) {
    for (std::size_t i = 0; i < set.mods.size(); ++i) {
        // Matches by address, so the pointer must be to an element of this set; a copy of the mod
        // would not be found.
        if (&set.mods[i] == mod) {
            return i;
        }
    }
    // A mod that is not in the set, or null, ranks behind every real one.
    return set.mods.size();
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// A row lies over the whole-file replacement `key` of another mod.
bool applies_over(const EntryRow& row, const std::string& key) {
    // The key here is the digits of a hash, not a path, so it can't be compared with a file's key.
    if (row.kind == "by-hash") {
        return false;
    }
    // For the key "A/B.BIN", a row "A/B.BIN/3" matches, and a texture "A/B.BIN.1" too, while
    // "A/B.BINX" does not because the separator is part of the test. An equal key counts only
    // outside "files", where it would be the replacement itself.
    return row.key.starts_with(key + "/") || (row.kind != "files" && row.key == key) ||
           (row.kind == "textures" && row.key.starts_with(key + "."));
}

}  // namespace

// Wide entries are not turned into rows, so entry_resolutions() walks them itself.
std::vector<EntryRow> ModSet::list_entries() const {
    std::vector<EntryRow> rows;
    for (const auto& [key, entry] : file_entries) push_row(rows, "files", key, entry.source, entry);
    for (const auto& [key, entry] : texture_entries) {
        push_row(rows, "textures", key, entry.source, entry);
    }
    for (const auto& [hash, entry] : hash_entries) {
        push_row(rows, "by-hash", hash_key(hash), entry.source, entry);
    }
    for (const auto& [key, entry] : model_entries)
        push_row(rows, "models", key, entry.source, entry);
    for (const auto& [key, entry] : sound_entries)
        push_row(rows, "sounds", key, entry.source, entry);
    for (const AudioOverrideEntry& entry : audio_entries) {
        push_row(rows, "audio", entry.target, entry.source, entry);
    }
    for (const auto& [name, entry] : movie_entries) {
        // A movie may supply only some of its parts; the row shows the first path present, in the
        // order picture, sound, subtitles.
        const std::filesystem::path& path = !entry.picture.empty() ? entry.picture
                                            : !entry.sound.empty() ? entry.sound
                                                                   : entry.subtitles;
        push_row(rows, "movies", name, path, entry);
    }
    for (const DataFieldEntry& entry : data_entries) {
        push_row(rows, "data", data_override_key(entry.field), entry.source, entry);
    }
    return rows;
}

// Shadowed results come first, then layered ones. The rows are built once and reused, since the
// layered pass goes through all of them for each file entry.
std::vector<EntryResolution> entry_resolutions(const ModSet& set) {
    std::vector<EntryResolution> resolutions;
    const std::vector<EntryRow> rows = set.list_entries();
    for (const EntryRow& row : rows) {
        if (!row.shadowed.empty()) {
            resolutions.push_back(
                {"shadowed", row.kind + "/" + row.key, name_of(row.mod), row.shadowed, {}});
        }
    }
    for (const auto& [name, entry] : set.wide_entries) {
        if (!entry.shadowed.empty()) {
            resolutions.push_back(
                {"shadowed", "wide." + name, name_of(entry.mod), entry.shadowed, {}});
        }
    }
    // An audio override and a sound file for the same target sit in different containers, so
    // neither lists the other as shadowed. The winner is found here from the mods' order: with the
    // override's mod at 0 and the sound's at 2, the override wins.
    for (const AudioOverrideEntry& entry : set.audio_entries) {
        const auto sound = set.sound_entries.find(entry.target);
        if (sound == set.sound_entries.end() || sound->second.mod == entry.mod) {
            continue;
        }
        const bool audio_first = order_of(set, entry.mod) < order_of(set, sound->second.mod);
        const Mod* winner = audio_first ? entry.mod : sound->second.mod;
        const Mod* loser = audio_first ? sound->second.mod : entry.mod;
        resolutions.push_back(
            {"shadowed", "sounds/" + entry.target, name_of(winner), {name_of(loser)}, {}});
    }
    for (const auto& [key, entry] : set.file_entries) {
        // Grouping by mod name gives one result per other mod, in name order, however many of its
        // rows apply.
        std::map<std::string, std::vector<std::string>> groups;
        for (const EntryRow& row : rows) {
            // A mod's rows over its own replacement are no conflict and are left out.
            if (row.mod != entry.mod && applies_over(row, key)) {
                groups[name_of(row.mod)].push_back(row.kind + "/" + row.key);
            }
        }
        const std::string owner = name_of(entry.mod);
        for (const auto& [mod, items] : groups) {
            const bool one = items.size() == 1;
            // A group exists only once a row was added, so front() is valid. Two rows of B over
            // A's file read "2 entries of B apply over A's replacement", followed by the first as
            // an example.
            resolutions.push_back({"layered",
                                   "files/" + key,
                                   owner,
                                   {mod},
                                   std::to_string(items.size()) + " entr" + (one ? "y" : "ies") +
                                       " of " + mod + (one ? " applies" : " apply") + " over " +
                                       owner + "'s replacement (e.g. " + items.front() + ")"});
        }
    }
    return resolutions;
}

ResolutionSummary resolution_summary(const ModSet& set,
                                     const std::vector<std::string>& scan_lines) {
    ResolutionSummary summary;
    for (const std::string& line : scan_lines) {
        // Other scan lines are neither copied nor counted.
        if (line.size() >= 10 && line.find(": ignored ") != std::string::npos) {
            summary.lines.push_back("ignored: " + line);
            ++summary.ignored;
        }
    }
    for (const EntryResolution& resolution : entry_resolutions(set)) {
        if (resolution.status == "shadowed") {
            summary.lines.push_back("shadowed: " + resolution.what + " from " + resolution.winner +
                                    " (used) over " + joined(resolution.losers));
            // Every status other than "shadowed" takes the else branch, so a new status would be
            // reported as layered unless it gets its own.
            ++summary.shadowed;
        } else {
            summary.lines.push_back("layered: " + resolution.what + " (" + resolution.winner +
                                    "): " + resolution.note);
            ++summary.layered;
        }
    }
    // Written even when nothing conflicts, so the lines are never empty and the count line is
    // last.
    summary.lines.push_back(std::to_string(set.mods.size()) +
                            " enabled mod(s): " + std::to_string(summary.shadowed) +
                            " shadowed entr" + (summary.shadowed == 1 ? "y" : "ies") + ", " +
                            std::to_string(summary.layered) + " layered, " +
                            std::to_string(summary.ignored) + " ignored");
    return summary;
}

}  // namespace tovik::mods
