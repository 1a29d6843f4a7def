// Applying merged data overrides to WEAPONS.WDB, a level's DATA.POP and the
// to-hit block.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "binary_writer.h"
#include "data_overrides_apply.h"
#include "mod_set.h"
#include "population.h"
#include "weapon_database.h"

namespace tovik {
namespace {

constexpr std::string_view kWeaponsPath = "GAMEDATA/COMMON/WEAPONS.WDB";

// `value` truncated toward zero and wrapped to 32 bits (NaN gives 0). The
// parser's ranges keep every value well inside; the wrap only keeps a value
// from elsewhere from being undefined behaviour.
std::uint32_t truncated_word(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    // The limit lies just below 2^63, about 9.22e18, so the cast to 64 bits is defined; infinities
    // end here too. A value of -1.5 becomes -1 and is returned as 0xFFFFFFFF.
    if (t >= 9.2e18 || t <= -9.2e18) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(t));
}

bool is_population_path(std::string_view path) {
    constexpr std::string_view prefix = "GAMEDATA/";
    constexpr std::string_view suffix = "/DATA.POP";
    // The length test keeps prefix and suffix from sharing a slash, which would let
    // GAMEDATA/DATA.POP through. Two slashes in all leave room for exactly one directory between
    // them.
    return path.size() >= prefix.size() + suffix.size() &&
           path.substr(0, prefix.size()) == prefix &&
           path.substr(path.size() - suffix.size()) == suffix &&
           std::count(path.begin(), path.end(), '/') == 2;
}

void log_summary(const std::string& name, const std::vector<AppliedOverride>& changes) {
    mods::mods_log("data: " + format_applied_overrides(name, changes));
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Works in two passes: the first settles which entry wins each field of each record, the second
// writes the winners into a copy of the file. Reads go to the untouched input, so no write
// influences a later one.
DataOverridesResult apply_weapons(const std::vector<DataOverrideEntry>& overrides, ByteSpan bytes,
                                  std::vector<AppliedOverride>& changes) {
    const std::uint64_t count = weapons_wdb_record_count(bytes);
    auto record_at = [](std::uint64_t id) { return 16 + kWeaponRecordSize * id; };
    std::vector<std::string> stored_keys(count);  // as the file has them
    std::vector<std::string> keys(count);         // upper-cased for matching
    for (std::uint64_t id = 0; id < count; ++id) {
        const ByteSpan key = read_bytes_at(bytes, record_at(id) + weapon_field::kDisplayKey, 32);
        stored_keys[id].assign(key.begin(), std::find(key.begin(), key.end(), std::uint8_t(0)));
        keys[id] = mods::upper_ascii(stored_keys[id]);
    }

    // (record, offset) -> the first entry in list order that selects it.
    std::map<std::pair<std::uint64_t, std::uint64_t>,
             std::pair<const DataOverrideEntry*, WeaponOverrideField>>
        chosen;
    for (const DataOverrideEntry& entry : overrides) {
        if (entry.data.table != "weapon") continue;
        const auto row = find_data_override_field("weapon", entry.data.field);
        if (!row) continue;
        const std::string& selector = entry.data.selector;
        for (std::uint64_t id = 0; id < count; ++id) {
            // A selector made of digits is a record number and is never compared with keys.
            // Nineteen digits always fit 64 bits, so std::stoull cannot throw for overflow; longer
            // ones select nothing. Other selectors must equal the upper-cased key exactly, and one
            // selector can match several records that share a key.
            const bool selected = all_digits(selector)
                                      ? selector.size() <= 19 && std::stoull(selector) == id
                                      : keys[id] == selector;
            // try_emplace leaves an existing choice alone, so the earliest entry wins even when
            // one names the record by number and another by key.
            if (selected) chosen.try_emplace({id, row->offset}, &entry, *row);
        }
    }

    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    // The map is ordered by record and then by offset, so changes are reported in file order, not
    // in the order of the overrides.
    for (const auto& [where, choice] : chosen) {
        const auto [id, offset] = where;
        const auto& [entry, row] = choice;
        const std::uint64_t at = record_at(id) + offset;
        // Records with damage type 1 hold their three damage values multiplied by five, while
        // overrides give the plain value. An override of 60 is written as 300, and a stored
        // integer of 250 is reported as 50.
        const bool stored_x5 =
            (offset == weapon_field::kDamageMid || offset == weapon_field::kDamageNear ||
             offset == weapon_field::kDamageFar) &&
            read_u8_at(bytes, record_at(id) + weapon_field::kDamageType) == 1;
        const double value = entry->data.value;
        const double written = stored_x5 ? value * 5 : value;
        double old_value = 0;
        switch (row.kind) {
            case OverrideFieldKind::float32:
                old_value = read_f32_at(bytes, at);
                put_f32_at(out, at, static_cast<float>(written));
                break;
            case OverrideFieldKind::byte:
                old_value = read_u8_at(bytes, at);
                out[at] = static_cast<std::uint8_t>(truncated_word(written));
                break;
            case OverrideFieldKind::int32: {
                const std::int32_t old_word = read_i32_at(bytes, at);
                old_value = stored_x5 ? old_word / 5 : old_word;
                put_u32_at(out, at, truncated_word(written));
                break;
            }
        }
        changes.push_back({"WEAPONS.WDB record " + std::to_string(id) + " " + stored_keys[id] +
                               " " + row.name + (stored_x5 ? " (stored x5)" : ""),
                           old_value, value, entry->mod});
    }
    log_summary("WEAPONS.WDB", changes);
    return {std::move(out), true};
}

// The first match in list order wins, as for weapons. The selector is compared whole, so "*" has
// no special meaning here; apply_population asks for the wildcard forms by name.
const DataOverrideEntry* first_npc_entry(const std::vector<DataOverrideEntry>& overrides,
                                         const std::string& selector, std::string_view field) {
    for (const DataOverrideEntry& entry : overrides)
        if (entry.data.table == "npc" && entry.data.selector == selector &&
            entry.data.field == field)
            return &entry;
    return nullptr;
}

// For each NPC and each of the two words, the most specific entry decides: the NPC's own id, then
// PLAYER for the first NPC, then a percentage for the level, then one for all levels. A percentage
// is not looked at when an absolute value was found.
DataOverridesResult apply_population(const std::vector<DataOverrideEntry>& overrides,
                                     std::string_view path, ByteSpan bytes,
                                     std::vector<AppliedOverride>& changes) {
    const std::string_view after = path.substr(std::string_view("GAMEDATA/").size());
    const std::string level(after.substr(0, after.find('/')));
    const Population population = load_population(bytes);
    struct Word {
        const char* name;
        const char* percent;
        std::uint64_t offset;
        std::int64_t floor;
    };
    // Health and armor are neighbouring 32-bit words, 4 bytes apart. The last number is the least
    // a percentage may leave: 1 for health, 0 for armor.
    constexpr Word kWords[] = {{"health", "health_percent", 0, 1},
                               {"armor", "armor_percent", 4, 0}};

    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    bool written = false;
    for (std::size_t n = 0; n < population.npcs.size(); ++n) {
        const PopulationNpc& npc = population.npcs[n];
        const bool player = n == 0;
        const std::string id = std::to_string(npc.id);
        for (const Word& word : kWords) {
            const DataOverrideEntry* entry =
                first_npc_entry(overrides, level + " " + id, word.name);
            if (!entry && player) entry = first_npc_entry(overrides, level + " PLAYER", word.name);
            const std::uint64_t at = npc.health_offset + word.offset;
            // Tested before any override is looked up, so a record that does not fit is refused
            // even when nothing would change it.
            if (!fits_in_input(bytes.size(), at, 4))
                throw std::runtime_error(std::string(path) + ": an NPC record lies past the file");
            const std::int32_t old_value = read_i32_at(bytes, at);
            double new_value = 0;
            if (entry) {
                new_value = entry->data.value;
            } else {
                // Percentages pass over the first NPC, the player, whose values change only
                // through an absolute entry.
                if (player) continue;
                entry = first_npc_entry(overrides, level + " *", word.percent);
                if (!entry) entry = first_npc_entry(overrides, "* *", word.percent);
                if (!entry) continue;
                // Health 75 at 50 percent gives 37.5 and rounds to 38; health 3 at 10 percent
                // gives 0.3, rounds to 0 and is raised to 1. These limits apply to percentages
                // only, not to absolute values.
                new_value = std::round(double(old_value) * entry->data.value / 100.0);
                if (new_value > 100000)
                    new_value = 100000;
                else if (new_value < double(word.floor))
                    new_value = double(word.floor);
            }
            const std::uint32_t stored = truncated_word(new_value);
            put_u32_at(out, at, stored);
            written = true;
            changes.push_back(
                {level + " DATA.POP NPC " + id + (player ? " (player)" : "") + " " + word.name,
                 double(old_value), double(static_cast<std::int32_t>(stored)), entry->mod});
        }
    }
    // With no word written the copy is dropped and the result is the same empty one that an
    // unrelated path gets.
    if (!written) return {};
    log_summary(level + " DATA.POP", changes);
    return {std::move(out), true};
}

}  // namespace

// Keeps the order of the set, which matters because the first matching entry wins later on. An
// entry without a mod gets an empty name.
std::vector<DataOverrideEntry> data_override_entries(const mods::ModSet& set) {
    std::vector<DataOverrideEntry> list;
    list.reserve(set.data_entries.size());
    for (const mods::DataFieldEntry& entry : set.data_entries) {
        list.push_back({entry.field, entry.mod != nullptr ? entry.mod->name : std::string()});
    }
    return list;
}

DataOverridesResult apply_data_overrides(const std::vector<DataOverrideEntry>& overrides,
                                         std::string_view path, ByteSpan bytes,
                                         std::vector<AppliedOverride>* applied) {
    if (overrides.empty()) return {};
    const bool weapons = path == kWeaponsPath;
    if (!weapons && !is_population_path(path)) return {};
    std::vector<AppliedOverride> local;
    // Callers that do not want the list pass null and a local one takes its place. The caller's
    // list is cleared only once the path is known to be handled; for other paths, or with no
    // overrides, it keeps its old contents.
    std::vector<AppliedOverride>& changes = applied ? *applied : local;
    changes.clear();
    return weapons ? apply_weapons(overrides, bytes, changes)
                   : apply_population(overrides, path, bytes, changes);
}

// Entries with an unknown field are left out. Duplicates are all kept in list order, so the choice
// between them is left to whoever uses the list.
std::vector<std::pair<std::string, float>> tohit_overrides(
    const std::vector<DataOverrideEntry>& overrides) {
    std::vector<std::pair<std::string, float>> out;
    for (const DataOverrideEntry& entry : overrides)
        if (entry.data.table == "tohit" && find_data_override_field("tohit", entry.data.field))
            out.emplace_back(entry.data.field, static_cast<float>(entry.data.value));
    return out;
}

std::string format_applied_overrides(std::string_view name,
                                     const std::vector<AppliedOverride>& changes) {
    std::string text = std::string(name) + ": " + std::to_string(changes.size()) + " field(s) from";
    // The set names each mod once, in alphabetical order, however many fields it changed.
    std::set<std::string> mods;
    for (const AppliedOverride& c : changes) mods.insert(c.mod);
    for (const std::string& mod : mods) text += " " + mod;
    text += " (";
    // Two passes put real changes ahead of fields that already had the wanted value, each group in
    // its original order, so the six places go to real changes first. With eight entries, six are
    // shown followed by ", ...", while the count at the start still says 8.
    std::vector<const AppliedOverride*> ordered;
    for (const AppliedOverride& c : changes)
        if (c.old_value != c.new_value) ordered.push_back(&c);
    for (const AppliedOverride& c : changes)
        if (c.old_value == c.new_value) ordered.push_back(&c);
    for (std::size_t i = 0; i < ordered.size() && i < 6; ++i) {
        if (i > 0) text += ", ";
        text += ordered[i]->label + " " + format_override_number(ordered[i]->old_value) + " -> " +
                format_override_number(ordered[i]->new_value);
    }
    if (ordered.size() > 6) text += ", ...";
    return text + ")";
}

}  // namespace tovik
