/*
 * Checks the data overrides of a mod set in two passes. The first goes over the entries, reports
 * selectors that reach no record and gathers the disc files they touch; the second applies the
 * whole set to each gathered file in memory and prints the values that change. Both read a file
 * through the same helper, which takes the mod set as well as the disc image. Findings go through
 * the shared counts, and a file that cannot be read is reported without ending the check.
 */
#include "mod_tool_data_check.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "data_overrides_apply.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_sound_catalogue.h"
#include "weapon_database.h"

namespace tovik::mod_tool {

namespace {

constexpr std::string_view kWeapons = "GAMEDATA/COMMON/WEAPONS.WDB";
// Records follow a 16-byte header: record 2 starts at 16 + 2 x 320 = 656 and its key at 784.
constexpr std::uint64_t kRecordSize = 320;
constexpr std::uint64_t kKeyOffset = 128;
constexpr std::uint64_t kKeyBytes = 32;

// A double as a standard output stream writes it by default.
std::string number_text(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Empty text is no number here, so it never counts as a record id.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

std::string label_of(const mods::DataFieldEntry& entry) {
    return "data " + data_override_key(entry.field) + " <- " +
           (entry.mod != nullptr ? entry.mod->name : std::string()) + " (" + entry.field.source +
           " line " + std::to_string(entry.field.line) + ")";
}

// Checks one NPC entry whose selector is a level, a space and an id. The file goes into touched
// only once its population has loaded, so an unreadable level gives one warning here and is not
// tried again when the overrides are applied.
void check_npc(DiscImage& image, const mods::ModSet& set, const mods::DataFieldEntry& entry,
               const std::string& label, std::set<std::string>& touched, bool& all_levels,
               ValidateCounts& counts) {
    const std::string& selector = entry.field.selector;
    const std::size_t space = selector.find(' ');
    const std::string level = selector.substr(0, space);
    const std::string id = space == std::string::npos ? std::string() : selector.substr(space + 1);
    // An entry for all levels names no single file to look into; the flag has the caller add every
    // level that has a population, and the id is not looked up.
    if (level == "*") {
        all_levels = true;
        return;
    }
    const std::string path = "GAMEDATA/" + level + "/DATA.POP";
    try {
        const Population population = load_population(data_file_bytes(image, set, path));
        touched.insert(path);
        // "*" and PLAYER are not record ids, so looking them up in decimal would give a false
        // warning.
        if (id != "*" && id != "PLAYER" && no_npc_has_id(population.npcs, id)) {
            report_warning(counts, label + ": unused, " + level + " has no NPC " + id +
                                       " (the play log's \"Hit at frame\" lines give ids)");
        }
        // The first record is the player's, so a number that equals its id reaches the player and
        // not some other NPC.
        if (id != "*" && !population.npcs.empty() &&
            std::to_string(population.npcs.front().id) == id) {
            report_note(counts, label + ": NPC " + id + " is " + level + "'s player record");
        }
    } catch (const std::exception& e) {
        report_warning(counts, label + ": unused, no readable " + path + " (" + e.what() + ")");
    }
    if (id == "PLAYER" && entry.field.field == "armor") {
        report_note(counts,
                    label + ": the player's armor is StartingArmor's at run time, whatever the "
                            "record says");
    }
}

// Checks one weapon entry. The keys are read by the first entry that needs them and shared through
// the optional by later ones; if the read throws, it stays empty and the next entry tries again.
void check_weapon(DiscImage& image, const mods::ModSet& set, const mods::DataFieldEntry& entry,
                  const std::string& label, std::optional<std::vector<std::string>>& keys,
                  ValidateCounts& counts) {
    try {
        if (!keys.has_value()) {
            keys = weapon_display_keys(data_file_bytes(image, set, kWeapons));
        }
        const std::string& selector = entry.field.selector;
        const std::uint64_t count = keys->size();
        std::uint64_t matches = 0;
        // A selector of digits alone is taken as a record index, so a display key made up only of
        // digits cannot be reached by its name.
        const bool record_id = all_digits(selector);
        if (record_id) {
            std::uint32_t id = 0;
            const auto [end, error] =
                std::from_chars(selector.data(), selector.data() + selector.size(), id);
            // from_chars reports a value past 32 bits as an error: 4294967295 still parses,
            // 4294967296 does not.
            if (error != std::errc() || end != selector.data() + selector.size()) {
                throw std::out_of_range("record id " + selector + " is past 32 bits");
            }
            matches = id < count ? 1 : 0;
        } else {
            for (const std::string& key : *keys) {
                // Only the record's key is put in upper case, so the selector has to be in upper
                // case already to match.
                if (mods::upper_ascii(key) == selector) ++matches;
            }
        }
        if (matches == 0) {
            report_warning(counts, label + ": unused, " +
                                       (record_id ? "record " + selector + " is past the " +
                                                        std::to_string(count) + " records"
                                                  : "no record's display key is " + selector));
        } else if (matches > 1) {
            report_note(counts, label + ": " + std::to_string(matches) + " records have the key " +
                                    selector + "; every one is changed");
        }
    } catch (const std::exception& e) {
        report_error(counts,
                     label + ": the weapons database is not readable (" + e.what() + ")");
    }
}

}  // namespace

std::vector<std::string> weapon_display_keys(std::span<const std::uint8_t> wdb) {
    const std::uint64_t count = weapons_wdb_record_count(wdb);
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = 16 + kRecordSize * i + kKeyOffset;
        std::string key;
        // The bound on wdb.size() lets a file that ends inside a record give a shorter or empty
        // key in place of a read past the end. A key is added even then, because check_weapon
        // takes the list's length as the record count.
        for (std::uint64_t j = 0; j < kKeyBytes && at + j < wdb.size() && wdb[at + j] != 0; ++j) {
            key.push_back(static_cast<char>(wdb[at + j]));
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// Ids are compared as decimal text, so "007" does not match NPC 7.
bool no_npc_has_id(const std::vector<PopulationNpc>& npcs, std::string_view id) {
    return std::none_of(npcs.begin(), npcs.end(),
                        [&](const PopulationNpc& npc) { return std::to_string(npc.id) == id; });
}

void check_data_overrides(DiscImage& image, const mods::ModSet& set, ValidateCounts& counts) {
    std::ostream& out = report_stream(counts);
    out << "Data overrides (gameplay: the LAN / online gameplay policies need the host's set):\n";
    // A set, so a file that several entries name is applied and reported once, in name order.
    std::set<std::string> touched;
    std::optional<std::vector<std::string>> keys;
    bool all_levels = false;
    for (const mods::DataFieldEntry& entry : set.data_entries) {
        const std::string label = label_of(entry);
        const std::string& table = entry.field.table;
        // These values belong to no disc file, so they are printed here and add nothing to
        // touched.
        if (table == "tohit") {
            out << "  " << label << ": game::ToHit " << entry.field.field << " = "
                << number_text(entry.field.value) << " (every level)\n";
        } else if (table == "npc") {
            check_npc(image, set, entry, label, touched, all_levels, counts);
        } else if (table == "weapon") {
            touched.insert(std::string(kWeapons));
            check_weapon(image, set, entry, label, keys, counts);
        }
    }
    if (all_levels) {
        for (const std::string_view level : level_folders) {
            if (level == "COMMON" || level == "FRONTEND") continue;
            const std::string path = "GAMEDATA/" + std::string(level) + "/DATA.POP";
            try {
                // Called only for its exception, which tells that the level has no such file on
                // the disc.
                image.file(split_disc_path(path));
                touched.insert(path);
            } catch (const std::exception&) {
                // A level without a population: nothing to change there.
            }
        }
    }
    // The whole set goes to each file, so the printed values show the entries' combined effect.
    const std::vector<DataOverrideEntry> overrides = data_override_entries(set);
    for (const std::string& file : touched) {
        std::vector<AppliedOverride> changes;
        DataOverridesResult result;
        try {
            result = apply_data_overrides(overrides, file, data_file_bytes(image, set, file),
                                          &changes);
        } catch (const std::exception& e) {
            report_error(counts, file + ": the overrides cannot be applied (" + e.what() +
                                     "); the game reads the file unchanged");
            // One file that fails does not keep the others from being checked.
            continue;
        }
        if (!result.replaced) continue;
        std::uint64_t kept = 0;
        for (const AppliedOverride& change : changes) {
            // A field can be overridden and still come out equal, as 0 scaled by 150 percent is 0;
            // such fields are counted for one note and get no line each.
            if (change.old_value == change.new_value) {
                ++kept;
                continue;
            }
            out << "  " << change.label << ": " << number_text(change.old_value) << " -> "
                << number_text(change.new_value) << " (" << change.mod << ")\n";
        }
        if (kept != 0) {
            report_note(counts, file + ": " + std::to_string(kept) +
                                    " field(s) keep the disc's value (already that value, or 0 "
                                    "scaled by a percentage)");
        }
    }
}

}  // namespace tovik::mod_tool
