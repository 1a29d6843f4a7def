/*
 * Turns the AWARDS script's registration calls into the registries and tables behind an agent's
 * awards. awards::Init runs under RecordingHost, which matches each call to a row of the native
 * table and stores the row number as its code; build_award_registries then replays the calls one
 * by one through apply. Call order matters, because objective bits, unlock bits and rank positions
 * come from running counts, and a dossier looks up ranks registered before it. build_award_tables
 * finally copies the registries into tables that hold names as text instead of pool keys. A call
 * that does not fit throws std::runtime_error and ends the build.
 */
#include "awards_registration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "script_vm.h"

namespace tovik {

// Row order is part of the contract: RecordingHost::call stores the row index as the code, and the
// switch in apply, with its arithmetic for 14 to 22, relies on it. A row inserted in the middle
// shifts the codes of the rows after it. Overloads share a name, so the signature tells them
// apart.
const std::array<AwardsNative, 26> awards_native_table = {{
    {"client::Print", "S"},
    {"game::RegisterObjective", "SI"},
    {"game::RegisterObjective", "SIII"},
    {"game::RegisterDossier", "SS"},
    {"game::RegisterLevel", "SII"},
    {"game::RegisterLevel", "SIII"},
    {"game::RegisterBonusLevel", "SSI"},
    {"game::RegisterRank", "SI"},
    {"game::RegisterRank", "SIS"},
    {"game::RegisterRank", "SIB"},
    {"game::RegisterRank", "SISS"},
    {"game::RegisterRating", "SIAII"},
    {"game::RegisterRating", "SIAIIS"},
    {"game::RegisterRating", "SIAIIB"},
    {"game::RegisterSpecialRating", "SISI"},
    {"game::RegisterSpecialRating", "SISIS"},
    {"game::RegisterSpecialRating", "SISIB"},
    {"game::RegisterCommendation", "SISI"},
    {"game::RegisterCommendation", "SISIS"},
    {"game::RegisterCommendation", "SISIB"},
    {"game::RegisterMedal", "SISI"},
    {"game::RegisterMedal", "SISIS"},
    {"game::RegisterMedal", "SISIB"},
    {"game::RegisterTovik", "SSI"},
    {"game::RegisterTovikRequirement", "SIII"},
    {"game::RegisterTovikRequirement", "SIIIS"},
}};

namespace {

// Indexed by member position in AgentData_SpecialBonusTypes: position 0 has the value 3 and
// position 4 has the value 0.
constexpr std::uint32_t kSpecialBonusValues[6] = {3, 4, 2, 1, 0, 5};
// Lets one extra field carry either a weapon index or a special bonus: bonus value 4 is stored as
// 10004. A form with neither stores -1.
constexpr std::int32_t kBonusBase = 10000;
constexpr std::size_t kObjectiveSetBits = 256;

[[noreturn]] void awards_registration_fail(const std::string& reason) {
    throw std::runtime_error("AWARDS registries: " + reason);
}

// The letters are compared as a whole with the table's signatures. Two primitive types both become
// S. A type without a letter becomes '?', which no row contains, so the lookup in
// RecordingHost::call fails and shows the letters in its message.
std::string signature_letters(const Script& script, const Function& function) {
    std::string letters;
    for (const std::uint32_t type : function.params) {
        const std::string name = script.type_name(type);
        if (name == "primitive:3" || name == "primitive:7")
            letters += 'S';
        else if (name == "primitive:1")
            letters += 'I';
        else if (name == "enum:AgentData_ScoreTypes")
            letters += 'A';
        else if (name == "enum:AgentData_SpecialBonusTypes")
            letters += 'B';
        else
            letters += '?';
    }
    return letters;
}

// One recorded call read against its native's signature.
class CallReader {
public:
    CallReader(const RecordedAwardCall& call, const StringPool& pool,
               const AwardRegistries& registries)
        : call_(call), pool_(pool), registries_(registries) {
        // The code is checked before it indexes the table. The argument count and the kind of each
        // argument follow, so the accessors below can use std::get directly, provided apply asks
        // for a text at an S position and for a word at the others.
        if (call.code >= awards_native_table.size()) awards_registration_fail("unknown native");
        signature_ = awards_native_table[call.code].signature;
        if (call.arguments.size() != signature_.size())
            awards_registration_fail("argument count mismatch");
        for (std::size_t i = 0; i < signature_.size(); ++i) {
            const bool text = signature_[i] == 'S';
            if (text != std::holds_alternative<std::optional<std::string>>(call.arguments[i]))
                awards_registration_fail("argument kind mismatch");
        }
    }

    std::int32_t word(std::size_t i) const {
        return static_cast<std::int32_t>(std::get<std::uint32_t>(call_.arguments[i]));
    }
    const std::optional<std::string>& text(std::size_t i) const {
        return std::get<std::optional<std::string>>(call_.arguments[i]);
    }
    std::int32_t key(std::size_t i) const { return award_pool_key(pool_, text(i)); }
    std::int32_t weapon(std::size_t i) const { return registries_.weapon_index(pool_, text(i)); }
    std::int32_t bonus(std::size_t i) const {
        // The sum is made unsigned, where wrapping is defined, and turned signed afterwards.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(kBonusBase) +
                                         std::get<std::uint32_t>(call_.arguments[i]));
    }

private:
    const RecordedAwardCall& call_;
    const StringPool& pool_;
    const AwardRegistries& registries_;
    std::string_view signature_;
};

// Positions count from zero and titles from one, with at least two digits: position 0 looks up
// S_RANK_01 and position 11 looks up S_RANK_12.
std::int32_t rank_title_key(const StringPool& pool, std::int32_t position) {
    char title[32];
    std::snprintf(title, sizeof title, "S_RANK_%2.2d", position + 1);
    return award_pool_key(pool, std::string(title));
}

// Shared by ranks and dossiers. A rank passes its place in the list, while a dossier passes
// position 0 and has its value filled in later by apply.
AwardRankRecord rank_record(const StringPool& pool, const std::optional<std::string>& name,
                            std::int32_t position, std::int32_t value, std::int32_t extra) {
    AwardRankRecord rank;
    rank.name = name;
    rank.position = position;
    rank.value = value;
    rank.extra = extra;
    rank.title_key = rank_title_key(pool, position);
    return rank;
}

// Bit 37 goes to word 1 as bit 5, since 37 / 32 is 1 and 37 % 32 is 5. A negative bit is ignored;
// one past the set ends the build.
void set_objective_bit(std::array<std::uint32_t, 8>& set, std::int32_t bit) {
    if (bit < 0) return;
    if (static_cast<std::size_t>(bit) >= kObjectiveSetBits)
        awards_registration_fail("objective bit 256 or above writes past the 8-word set");
    set[static_cast<std::size_t>(bit) / 32] |= std::uint32_t{1} << (bit % 32);
}

// Replays one call. The CallReader is built first, so a malformed call throws before the
// registries change.
void apply(AwardRegistries& r, const StringPool& pool, const RecordedAwardCall& call) {
    const CallReader a(call, pool, r);
    const int code = call.code;
    switch (code) {
        case 0:
            return;
        case 1:
        case 2: {
            // The bit is read before the counter moves, so the row and both sets agree on it. The
            // two-argument form also uses up a bit but leaves the sets alone.
            const std::int32_t bit = r.objective_counter;
            if (code == 2 && a.word(2) != 0) set_objective_bit(r.objective_set_a, bit);
            if (code == 2 && a.word(3) != 0) set_objective_bit(r.objective_set_b, bit);
            r.objectives.push_back({a.key(0), bit, a.word(1)});
            ++r.objective_counter;
            return;
        }
        case 3: {
            AwardRankRecord dossier = rank_record(pool, a.text(0), 0, 0, -1);
            const std::optional<std::string>& wanted = a.text(1);
            // The first rank with exactly this name supplies the value, so the rank has to be
            // registered before its dossier. Without a match the value stays 0. A nameless rank
            // met before the match fails the build.
            for (const AwardRankRecord& rank : r.ranks) {
                if (!rank.name || !wanted)
                    awards_registration_fail("a dossier compares a null rank name");
                if (*rank.name == *wanted) {
                    dossier.value = rank.value;
                    break;
                }
            }
            r.dossiers.push_back(std::move(dossier));
            return;
        }
        case 4:
        case 5: {
            // Levels draw on the counter that build_award_registries has already advanced for the
            // weapons, so both share one numbering of unlock bits. The shorter form stores -1
            // where the fourth argument would go.
            const std::int32_t bit = r.unlock_counter++;
            r.levels.push_back({a.key(0), bit, code == 5 ? a.word(3) : -1, a.word(1), a.word(2)});
            return;
        }
        case 6:
            // Lists 0 to 2 are filled by the default branch; list 3 is for this call and list 4
            // for code 23.
            r.award_lists[3].push_back({a.key(0), a.key(1), a.word(2), -1, 0});
            return;
        case 7:
        case 8:
        case 9:
        case 10: {
            // Codes 8 and 10 name a weapon in the third argument, while code 9 gives a special
            // bonus there.
            const std::int32_t extra = code == 7 ? -1 : code == 9 ? a.bonus(2) : a.weapon(2);
            AwardRankRecord rank = rank_record(
                pool, a.text(0), static_cast<std::int32_t>(r.ranks.size()), a.word(1), extra);
            // text_present tells an absent text from an empty one. The copy length is capped at
            // the size of the fixed array, so a longer text is cut.
            if (code == 10 && a.text(3)) {
                const std::string& text = *a.text(3);
                std::memcpy(rank.text.data(), text.data(), std::min(text.size(), rank.text.size()));
                rank.text_present = true;
            }
            r.ranks.push_back(std::move(rank));
            return;
        }
        case 11:
        case 12:
        case 13: {
            // The weapon form precedes the bonus form here, the same order as rows 12 and 13 of
            // the table. The codes for ranks do not follow the same pattern, so the two
            // expressions are not interchangeable.
            const std::int32_t extra = code == 11 ? -1 : code == 12 ? a.weapon(5) : a.bonus(5);
            r.ratings.push_back({a.key(0), a.word(1), static_cast<std::uint8_t>(a.word(2)),
                                 a.word(3), a.word(4), extra});
            return;
        }
        case 23:
            r.award_lists[4].push_back({a.key(0), a.key(1), a.word(2), -1, 0});
            return;
        case 24:
        case 25:
            r.tovik_requirements.push_back({a.key(0), a.text(0), a.word(1), a.word(2), a.word(3),
                                            code == 25 ? a.weapon(4) : -1});
            return;
        default: {
            // 14 to 22: special ratings, commendations, medals, three forms each.
            const int form = (code - 14) % 3;
            // Code 18 is 4 past 14: 4 % 3 is 1, the weapon form, and 4 / 3 is 1, the
            // commendations. Code 22 is 8 past it: form 2, a bonus, in list 2, the medals.
            const std::int32_t extra = form == 0 ? -1 : form == 1 ? a.weapon(4) : a.bonus(4);
            r.award_lists[static_cast<std::size_t>((code - 14) / 3)].push_back(
                {a.key(0), a.key(2), a.word(3), extra, a.word(1)});
            return;
        }
    }
}

// The key as the pool stores it; "" for -1.
std::string key_text(const StringPool& pool, std::int32_t key) {
    if (key < 0) return {};
    const auto& field = pool.entries.at(static_cast<std::size_t>(key)).key;
    // The length is bounded by the field, so a key that fills it without a terminating zero is
    // still read whole.
    const std::string text(field.data(), strnlen(field.data(), field.size()));
    // An empty key could not be told from the "" that stands for -1, so it is refused.
    if (text.empty()) awards_registration_fail("a registry name interns to an empty pool key");
    return text;
}

}  // namespace

bool ordinary_dispatch(const Function& function) {
    return function.dispatch[0] == -1 && function.dispatch[1] == -1 && function.dispatch[2] == -1 &&
           function.dispatch[3] == -1 && function.dispatch_flags == 0;
}

std::uint32_t awards_external_enum(const ScriptEnum& enumeration, std::uint32_t member_position) {
    if (enumeration.name == "AgentData_ScoreTypes") {
        if (member_position >= 30)
            awards_registration_fail("AgentData_ScoreTypes member out of range");
        // The value 13 is skipped: positions 0 to 12 keep their number, 13 becomes 14 and 29, the
        // last one accepted, becomes 30.
        return member_position < 13 ? member_position : member_position + 1;
    }
    if (enumeration.name == "AgentData_SpecialBonusTypes") {
        if (member_position >= 6)
            awards_registration_fail("AgentData_SpecialBonusTypes member out of range");
        return kSpecialBonusValues[member_position];
    }
    awards_registration_fail("unhosted enum " + enumeration.name);
}

std::optional<Value> RecordingHost::call(const Script& script, const Function& function,
                                         const std::vector<Value>& arguments) {
    // This host returns no value from any call, so it takes only external functions that return
    // nothing and carry no handler data.
    if (!function.external || function.return_type != kTypeNone || !ordinary_dispatch(function))
        awards_registration_fail("unbound native " + function.name);
    const std::string letters = signature_letters(script, function);
    // Name and letters must both match; the name alone would pick the first overload, such as the
    // two-argument RegisterObjective.
    const auto row = std::find_if(
        awards_native_table.begin(), awards_native_table.end(), [&](const AwardsNative& native) {
            return native.name == function.name && native.signature == letters;
        });
    if (row == awards_native_table.end())
        awards_registration_fail("unbound native " + function.name + " (" + letters + ")");
    if (arguments.size() != letters.size()) awards_registration_fail("argument count mismatch");
    RecordedAwardCall recorded;
    recorded.code = static_cast<std::uint8_t>(row - awards_native_table.begin());
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const Value& argument = arguments[i];
        const auto* word = std::get_if<std::uint32_t>(&argument);
        // A text may arrive as the word 0, which is recorded as absent and stays distinct from an
        // empty string. Any other word in a text position fails.
        if (letters[i] == 'S') {
            if (const auto* text = std::get_if<std::string>(&argument))
                recorded.arguments.emplace_back(std::optional<std::string>(*text));
            else if (word != nullptr && *word == 0)
                recorded.arguments.emplace_back(std::optional<std::string>());
            else
                awards_registration_fail("a string argument is not a string");
        } else {
            if (word == nullptr) awards_registration_fail("a word argument is not a word");
            recorded.arguments.emplace_back(*word);
        }
    }
    // Stored after all arguments have been converted, so a call that fails leaves no partial
    // record.
    calls_.push_back(std::move(recorded));
    return std::nullopt;
}

std::uint32_t RecordingHost::external_enum(const ScriptEnum& enumeration,
                                           std::uint32_t member_position) {
    return awards_external_enum(enumeration, member_position);
}

std::vector<RecordedAwardCall> record_awards_registry(const Script& awards_script) {
    RecordingHost host;
    Vm vm(awards_script, host, 1'000'000, 128);
    vm.initialize();
    vm.call_entry("awards::Init", {});
    // The list is moved out because the host ends with this function.
    return host.take_calls();
}

AwardRegistries build_award_registries(const StringPool& pool,
                                       const std::vector<std::string>& weapon_names,
                                       const std::vector<RecordedAwardCall>& calls) {
    AwardRegistries registries;
    // Weapons go in before the calls are replayed, so they are present when a rank or medal names
    // one, and they take the first unlock bits. With three weapons, the first registered level
    // gets the fourth bit in the numbering.
    for (std::size_t i = 0; i < weapon_names.size(); ++i)
        registries.weapons.push_back({award_pool_key(pool, weapon_names[i]),
                                      registries.unlock_counter++, static_cast<std::int32_t>(i)});
    for (const RecordedAwardCall& call : calls) apply(registries, pool, call);
    return registries;
}

AwardTables build_award_tables(const AwardRegistries& registries, const StringPool& pool,
                               const std::vector<std::string>& weapon_names) {
    AwardTables tables;
    bool missing = false;
    // Levels and objectives must have a name in the pool: one missing key ends the whole build.
    const auto named = [&](std::int32_t key) {
        if (key < 0)
            awards_registration_fail("a level or objective name is not in the string pool");
        return key_text(pool, key);
    };
    // Award lists and weapons tolerate a missing key: the row is kept with an empty name and the
    // miss is remembered for the end.
    const auto optional_name = [&](std::int32_t key) {
        if (key < 0) missing = true;
        return key_text(pool, key);
    };
    for (const AwardLevelRow& level : registries.levels)
        tables.levels.push_back({named(level.name_key), level.first_value, level.second_value});
    for (const AwardObjectiveRow& objective : registries.objectives)
        tables.objectives.push_back(
            {named(objective.name_key), objective.objective_bit, objective.value});
    for (std::size_t k = 0; k < kAgentAwardKinds; ++k)
        for (const AwardListRow& row : registries.award_lists[k])
            tables.award_lists[k].push_back(
                {optional_name(row.name_key), row.extra, row.first_value});
    for (const AwardRatingRow& rating : registries.ratings)
        tables.ratings.push_back(
            {rating.first_value, rating.score_type, rating.fourth_value, rating.extra});
    for (const AwardRankRecord& rank : registries.ranks)
        tables.ranks.push_back({rank.value, rank.extra});
    for (const AwardWeaponRow& weapon : registries.weapons)
        tables.weapons.push_back(
            {optional_name(weapon.name_key), weapon.unlock_bit, weapon.weapon_index});
    // One entry per given name, in the given order and empty when the key is missing, so an index
    // into weapon_names fits weapon_keys too.
    for (const std::string& name : weapon_names)
        tables.weapon_keys.push_back(optional_name(award_pool_key(pool, name)));
    // A single entry is added however many keys were missing.
    if (missing) tables.missing.emplace_back();
    return tables;
}

}  // namespace tovik
