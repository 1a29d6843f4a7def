/*
 * Runs the functions that the AWARDS script calls on an agent, working on the agent's record
 * bytes, its load state and a message list held together in one AgentAwardsContext.
 * awards_refill_host supplies the refill callback, which copies the record bytes, builds the
 * context and starts the script in a Vm. External calls from the script arrive at
 * AwardsAgentHost::call, which checks signature and agent, and go on to call_agent_data_native,
 * which picks the work by name. The record's count words and the state's vectors describe the same
 * lists and must change together, and this is checked before each native. Input that a native
 * cannot handle raises a runtime_error.
 */
#include "awards_agent_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "agent_profile.h"
#include "agent_refill.h"
#include "script_vm.h"

namespace tovik {
namespace {

// These are byte offsets into the agent record, in decimal, while the messages write them in hex:
// 132 is +84, 200 is +c8, 2824 is +b08 and 2908 is +b5c. Statistics are four-byte words, so
// statistic 14 is at 8 + 4 * 14 = 64.
constexpr std::size_t kAwardsAgentHostStatistics = 8;
constexpr std::size_t kAwardsAgentHostObjectiveSetA = 132;
constexpr std::size_t kAwardsAgentHostLevelCount = 200;
constexpr std::size_t kAwardsAgentHostZiriCount = 216;
constexpr std::size_t kAwardsAgentHostZiriEntries = 220;
// 500 entries of four bytes from offset 220 end at byte 2219, which is +8ab; the agent's name
// starts right after it at +8ac.
constexpr std::int32_t kZiriLimit = 500;
// The count words of the award lists are 16 bytes apart, so the count of list 4 is at 2732 + 64 =
// 2796.
constexpr std::size_t kAwardsAgentHostAwardCountWords = 2732;
constexpr std::size_t kAwardsAgentHostUnlockBits = 2824;
constexpr std::size_t kPartsCapacity = 2904;
constexpr std::size_t kAwardsAgentHostPartsCount = 2908;
constexpr std::size_t kAwardsAgentHostChangedMark = 2930;
// This limits the number of elements in the parts vector, not its size in bytes.
constexpr std::int64_t kPartsLimit = 0x1800000;

[[noreturn]] void awards_agent_host_fail(const std::string& reason) {
    throw std::runtime_error("AWARDS agent natives: " + reason);
}

using Args = std::vector<Value>;

// Turns a script value into text or null: a string gives its text, the word 0 gives nullopt, and
// anything else throws. An empty string stays a present, empty text and is not the same as null.
std::optional<std::string> text_argument(const Value& argument) {
    if (const auto* text = std::get_if<std::string>(&argument)) {
        std::string_view view = *text;
        // One closing NUL is dropped, so "abc\0" becomes "abc"; a NUL left after that, as in
        // "a\0b", is rejected because a C string would end there.
        if (!view.empty() && view.back() == '\0') view.remove_suffix(1);
        if (view.find('\0') != std::string_view::npos)
            awards_agent_host_fail("a NUL inside a string argument");
        return std::string(view);
    }
    if (const auto* word = std::get_if<std::uint32_t>(&argument); word != nullptr && *word == 0)
        return std::nullopt;
    awards_agent_host_fail("a string argument is neither text nor null");
}

// Does no conversion: a value of another type throws rather than being read as a number.
std::uint32_t word_argument(const Value& argument) {
    const auto* word = std::get_if<std::uint32_t>(&argument);
    if (word == nullptr) awards_agent_host_fail("an integer argument is not a word");
    return *word;
}

// Does no range check of its own, so the caller must keep s within the record's statistics.
std::int32_t awards_agent_host_stat(const AgentData& record, std::uint32_t s) {
    return record.word(kAwardsAgentHostStatistics + 4 * static_cast<std::size_t>(s));
}

bool rating_met(const AgentData& record, const AwardRatingRow& rating) {
    // Score types 47 and 49 land at offsets 196 and 204, the words on either side of the level
    // count at 200. They describe the level vector rather than a score, so comparing them would
    // mean nothing.
    if (rating.score_type == 47 || rating.score_type == 49)
        awards_agent_host_fail("a rating reads the level vector's capacity or pointer word");
    // Reaching the threshold exactly counts as met.
    return awards_agent_host_stat(record, rating.score_type) >= rating.fourth_value;
}

// Bits 0..255 are objective set A, 256..511 set B right after it.
bool objective_bit_set(const AgentData& record, std::int32_t bit) {
    // Only the upper end is tested here, so callers must rule out a negative bit first. As an
    // example, bit 300 is bit 12 of word 9, read at offset 132 + 36 = 168.
    if (bit >= 512) awards_agent_host_fail("an objective bit outside +84..+c3");
    const auto word = static_cast<std::uint32_t>(
        record.word(kAwardsAgentHostObjectiveSetA + 4 * static_cast<std::size_t>(bit / 32)));
    return ((word >> (bit % 32)) & 1u) != 0;
}

void set_unlock_bit(AgentData& record, std::int32_t bit) {
    set_agent_record_bit(record, kAwardsAgentHostUnlockBits, bit);
}

// Looks up the key text of a pool row. A negative id means no key and gives an empty text, while
// an id past the rows throws.
std::string key_text_of_row(const StringPool& pool, std::int32_t key) {
    if (key < 0) return {};
    if (static_cast<std::size_t>(key) >= pool.entries.size())
        awards_agent_host_fail("a pool id past the pool's rows");
    const auto& field = pool.entries[static_cast<std::size_t>(key)].key;
    // The key field has a fixed width and its text ends at the first NUL, so the bytes after that
    // are ignored.
    const auto* end = std::find(field.begin(), field.end(), '\0');
    if (end == field.end())
        awards_agent_host_fail("a pool key with no NUL (003fdae0 reads past the row)");
    return std::string(field.begin(), end);
}

// The agent's list runs parallel to the registry's rows: element i holds the progress of row i.
// The result is a reference, so changes made through it reach the load state.
AgentAwardElement& agent_element(AgentAwardsContext& c, std::size_t list, std::size_t i) {
    auto& elements = c.state.award_lists[list];
    if (i >= elements.size())
        awards_agent_host_fail(
            "an award element past the agent's list (the ZH indexes it unchecked)");
    return elements[i];
}

// Compares each count word in the record with the size of the matching vector in the load state. A
// native that changes one without the other makes the next native call throw here.
void check_context(const AgentAwardsContext& c) {
    for (std::size_t k = 0; k < kAgentAwardKinds; ++k)
        if (static_cast<std::int64_t>(c.state.award_lists[k].size()) !=
            c.record.word(kAwardsAgentHostAwardCountWords + 16 * k))
            awards_agent_host_fail("an award list does not match its count word");
    if (static_cast<std::int64_t>(c.state.level_records.size()) !=
        c.record.word(kAwardsAgentHostLevelCount))
        awards_agent_host_fail("the level records do not match the +c8 count");
    if (static_cast<std::int64_t>(c.state.parts.size()) !=
        c.record.word(kAwardsAgentHostPartsCount))
        awards_agent_host_fail("the parts vector does not match the +b5c count");
}

// The first row with the key decides, and an unknown key answers 0. This query can also change the
// agent.
std::uint32_t has_award(AgentAwardsContext& c, std::size_t list, std::int32_t key) {
    const auto& rows = c.registries.award_lists[list];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name_key != key) continue;
        AgentAwardElement& element = agent_element(c, list, i);
        // The refresh comes before the read so that requirements completed earlier in the same
        // script run count. It may mark the award earned and unlock its extra.
        refresh_award_element(c.record, c.tables, element, rows[i].extra, false);
        return element.earned != 0 ? 1 : 0;
    }
    return 0;
}

// Finds the agent's current rank row, from the override if there is one and otherwise from the
// points, and compares its name with the one asked for. The comparison is case-sensitive.
std::uint32_t has_rank(AgentAwardsContext& c, const std::optional<std::string>& name) {
    const auto& ranks = c.registries.ranks;
    std::optional<std::size_t> taken;
    if (c.rank_override) {
        // An override of -1 stands for an agent without a rank; other values are indexes into the
        // rank rows.
        if (*c.rank_override == -1) return 0;
        if (*c.rank_override < 0 || static_cast<std::size_t>(*c.rank_override) >= ranks.size())
            awards_agent_host_fail("a port rank override outside the registered rank rows");
        taken = static_cast<std::size_t>(*c.rank_override);
    } else {
        const std::int32_t points = agent_rank_points(c.record, c.state, c.tables);
        std::int32_t chosen = 0;
        // Takes the row with the highest value that the points reach, in whatever order the rows
        // stand; of equal values the later row wins. With values 0, 100, 100, 500 and 250 points,
        // row 2 is taken. Since chosen starts at 0, a row with a negative value is passed over.
        for (std::size_t i = 0; i < ranks.size(); ++i)
            if (ranks[i].value <= points && ranks[i].value >= chosen) {
                taken = i;
                chosen = ranks[i].value;
            }
    }
    if (!taken) return 0;
    const std::optional<std::string>& rank_name = ranks[*taken].name;
    // Null names matter only once a rank is found; without one, the answer is already 0.
    if (!rank_name || !name) awards_agent_host_fail("a null rank name reaches strcmp");
    return *rank_name == *name ? 1 : 0;
}

// Folds only A to Z, so the result does not depend on the locale. The sizes are compared first
// because std::equal reads as many characters from b as a has.
bool ascii_equal_case_blind(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char ch) {
                   return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
               };
               return lower(x) == lower(y);
           });
}

// Answers 1 when a level of this name has a best time within its par. Level record i belongs to
// registry level i, and a level that fails does not end the search, so a later one of the same
// name can still match.
std::uint32_t has_solo_partime(AgentAwardsContext& c, const std::optional<std::string>& name) {
    const std::int32_t count = c.record.word(kAwardsAgentHostLevelCount);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (index >= c.registries.levels.size())
            awards_agent_host_fail("a level record past the level registry");
        const AwardLevelRow& level = c.registries.levels[index];
        const std::string key = key_text_of_row(c.pool, level.name_key);
        // The name is checked inside the loop, so an agent with no level records gets 0 even for a
        // null name.
        if (!name) awards_agent_host_fail("a null level name reaches strcasecmp");
        if (std::any_of(name->begin(), name->end(),
                        [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }))
            awards_agent_host_fail("a level name byte >= 0x80 (newlib's signed ctype)");
        // A best time of 0 or less counts as no time. With a first_value of 120, a best time of 95
        // or 120 passes, while 121 and 0 do not.
        const std::int32_t best = c.state.level_records[index].best_time_mode0;
        if (ascii_equal_case_blind(key, *name) && best > 0 && best <= level.first_value) return 1;
    }
    return 0;
}

// Looks for a matching objective that is not done. With no objectives registered, or none matching
// the pattern, the answer is therefore 1.
std::uint32_t are_objectives_complete(AgentAwardsContext& c,
                                      const std::optional<std::string>& pattern) {
    if (c.registries.objectives.empty()) return 1;
    if (!pattern) awards_agent_host_fail("a null objective pattern reaches 00333890");
    for (const AwardObjectiveRow& objective : c.registries.objectives) {
        if (!profile_pattern_match(*pattern, key_text_of_row(c.pool, objective.name_key))) continue;
        // The negative test must come first, since objective_bit_set does not accept a negative
        // bit. A matching objective without a bit counts as not done.
        if (objective.objective_bit < 0 || !objective_bit_set(c.record, objective.objective_bit))
            return 0;
    }
    return 1;
}

// The first row with the key decides. A missing key and a negative bit both come back as 0, so the
// caller cannot tell them from a real bit 0.
template <typename Row>
std::int32_t unlock_bit_by_key(const std::vector<Row>& rows, std::int32_t key) {
    for (const Row& row : rows)
        if (row.name_key == key) return std::max(row.unlock_bit, 0);
    return 0;
}

// Adds or removes one entry. Adding an entry that exists and removing one that does not are both
// no-ops, so repeated calls do no harm to the list.
void ziri(AgentAwardsContext& c, const Args& args, bool unlock) {
    const auto a = static_cast<std::int32_t>(word_argument(args[0]));
    // The second and third arguments count from 1 in the script and from 0 in the record; the
    // first is used as passed.
    const auto b = static_cast<std::int32_t>(word_argument(args[1])) - 1;
    const auto d = static_cast<std::int32_t>(word_argument(args[2])) - 1;
    AgentData& record = c.record;
    const std::int32_t count = record.word(kAwardsAgentHostZiriCount);
    if (count > kZiriLimit) awards_agent_host_fail("the Ziri count reads past +8ab");
    if (const std::int32_t i = find_level_state(record, count, a, b, d); i >= 0) {
        if (!unlock) {
            // Removal moves the last entry into the gap, which keeps the list packed but not in
            // order. With 3 entries, removing entry 0 copies the four bytes at 228 to 220 and
            // lowers the count to 2.
            const std::size_t last =
                kAwardsAgentHostZiriEntries + 4 * static_cast<std::size_t>(count - 1);
            std::copy_n(record.record.begin() + static_cast<std::ptrdiff_t>(last), 4,
                        record.record.begin() +
                            static_cast<std::ptrdiff_t>(kAwardsAgentHostZiriEntries +
                                                        4 * static_cast<std::size_t>(i)));
            record.set_word(kAwardsAgentHostZiriCount, count - 1);
            record.record[kAwardsAgentHostChangedMark] = 1;
        }
        return;
    }
    if (!unlock) return;
    // A count of 500 passes the earlier test, since a full list can still be searched and
    // shortened, but there is no room to add. The last entry that fits is 499, at bytes 2216 to
    // 2219.
    if (count < 0 || count >= kZiriLimit) awards_agent_host_fail("a Ziri entry past +8ab");
    append_level_state(record, count, a, b, d);
}

// Records a part by its index in the parts table, not by its name, so reordering that table
// changes what stored indexes mean. A part already held is left alone, and an unknown name adds a
// message instead of throwing.
void unlock_part(AgentAwardsContext& c, const std::optional<std::string>& name) {
    if (!name && !c.parts.empty()) awards_agent_host_fail("a null part name reaches strcmp");
    for (std::size_t i = 0; name && i < c.parts.size(); ++i) {
        if (c.parts[i].name != *name) continue;
        auto& parts = c.state.parts;
        if (std::find(parts.begin(), parts.end(), static_cast<std::int32_t>(i)) != parts.end())
            return;
        const auto count = static_cast<std::int64_t>(parts.size()) + 1;
        if (count > kPartsLimit)
            awards_agent_host_fail("the parts vector grows past 0x1800000 (00139200 aborts)");
        // The record keeps its own capacity word, separate from that of the std::vector. It grows
        // to the first power of two that holds the count, so a fifth part raises 4 to 8. Beyond
        // 0x1000000 elements the next power would pass the limit, hence the clamp.
        std::int64_t capacity = c.record.word(kPartsCapacity);
        if (capacity < count) {
            capacity = 1;
            while (capacity < count) capacity *= 2;
            capacity = std::min(capacity, kPartsLimit);
            c.record.set_word(kPartsCapacity, static_cast<std::int32_t>(capacity));
        }
        // The vector and the count word grow together; check_context depends on this at the next
        // native call.
        parts.push_back(static_cast<std::int32_t>(i));
        c.record.set_word(kAwardsAgentHostPartsCount, static_cast<std::int32_t>(count));
        return;
    }
    std::string message = "partname " + name.value_or("(null)") + " is not in table\n";
    // The extra 1 counts the closing NUL. The fixed text takes 26 characters, so a name of up to
    // 133 fits.
    if (message.size() + 1 > 160)
        awards_agent_host_fail("the missing-part message overruns 00332610's frame");
    c.messages.push_back(std::move(message));
}

// Each award row owns a run of third_value keys starting at second_key, with one state byte per
// key. For second_key 40 and third_value 3, key 41 changes byte 1. The loop goes on after a hit,
// so rows that share a key are all updated. The award itself is not marked earned here; that waits
// for refresh_award_element.
void requirement(AgentAwardsContext& c, std::size_t list, std::int32_t key, bool complete) {
    const auto& rows = c.registries.award_lists[list];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The first key is widened to 64 bits so that adding the run length cannot overflow.
        const std::int64_t first = rows[i].second_key;
        if (key < first || key >= first + rows[i].third_value) continue;
        auto& bytes = agent_element(c, list, i).requirements;
        const auto at = static_cast<std::size_t>(key - first);
        if (at >= bytes.size())
            awards_agent_host_fail("a requirement bit past the element's byte vector");
        // The byte goes from 0 (closed) to 1 (open) to 2 (complete). Completing skips the open
        // state if need be, and unlocking leaves a complete requirement as it is.
        if (complete)
            bytes[at] = 2;
        else if (bytes[at] == 0)
            bytes[at] = 1;
    }
}

// Cuts the verb and the suffix off a native's name and looks up what remains:
// "CompleteMedalRequirement" leaves "Medal", list 2. Names such as "UnlockLevel" lack the suffix
// and give nullopt, so they go on to the later tests.
std::optional<std::size_t> requirement_list(std::string_view name, std::string_view verb) {
    // The position in this array is the index into award_lists, so the order must stay in step
    // with the registries and with kHasLists.
    static constexpr std::array<std::string_view, kAgentAwardKinds> kLists = {
        "SpecialRating", "Commendation", "Medal", "BonusLevel", "Tovik"};
    constexpr std::string_view kSuffix = "Requirement";
    if (!name.starts_with(verb) || !name.ends_with(kSuffix)) return std::nullopt;
    const std::string_view list =
        name.substr(verb.size(), name.size() - verb.size() - kSuffix.size());
    for (std::size_t k = 0; k < kLists.size(); ++k)
        if (kLists[k] == list) return k;
    return std::nullopt;
}

// The pointer refers to the static table and stays valid for the rest of the program.
const AgentDataNative* native_row(std::string_view name) {
    for (const AgentDataNative& row : agent_data_native_table())
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace

// Lists the natives with the script type names that their declarations must match as text. The
// parameters leave out the agent, which AwardsAgentHost::call checks and strips. A name added here
// also needs a branch in call_agent_data_native, because a listed name that matches no branch
// there is run as UnlockPart.
const std::array<AgentDataNative, 29>& agent_data_native_table() {
    static const std::array<AgentDataNative, 29> table = [] {
        const std::string_view word = "primitive:1";
        const std::string_view text = "primitive:3";
        const std::string_view strict = "primitive:7";
        const std::string_view none = "primitive:4";
        return std::array<AgentDataNative, 29>{{
            {"GetStat", {"enum:AgentData_ScoreTypes"}, word},
            {"IsObjectiveComplete", {strict}, word},
            {"AreObjectivesComplete", {text}, word},
            {"HasRank", {strict}, word},
            {"HasMedal", {strict}, word},
            {"HasSoloPartime", {strict}, word},
            {"HasTovik", {}, word},
            {"HasRating", {strict}, word},
            {"HasCommendation", {strict}, word},
            {"HasSpecialRating", {strict}, word},
            {"HasAllSpecialRatings", {}, word},
            {"HasAllRatings", {}, word},
            {"HasBonusLevel", {strict}, word},
            {"UnlockLevel", {strict}, none},
            {"UnlockWeapon", {strict}, none},
            {"UnlockSpecial", {"enum:AgentData_SpecialBonusTypes"}, none},
            {"UnlockZiri", {word, word, word}, none},
            {"LockZiri", {word, word, word}, none},
            {"UnlockPart", {text}, none},
            {"UnlockMedalRequirement", {strict}, none},
            {"UnlockSpecialRatingRequirement", {strict}, none},
            {"UnlockCommendationRequirement", {strict}, none},
            {"UnlockTovikRequirement", {strict}, none},
            {"UnlockBonusLevelRequirement", {strict}, none},
            {"CompleteMedalRequirement", {strict}, none},
            {"CompleteSpecialRatingRequirement", {strict}, none},
            {"CompleteCommendationRequirement", {strict}, none},
            {"CompleteTovikRequirement", {strict}, none},
            {"CompleteBonusLevelRequirement", {strict}, none},
        }};
    }();
    return table;
}

// Runs one native by name, with the agent already removed from the arguments. Natives that answer
// the script give a word, the others nullopt. The argument count is checked up front, which is
// what lets the branches index args directly.
std::optional<std::uint32_t> call_agent_data_native(AgentAwardsContext& c, std::string_view name,
                                                    const std::vector<Value>& args) {
    check_context(c);
    const AgentDataNative* row = native_row(name);
    if (row == nullptr)
        awards_agent_host_fail("AgentData native " + std::string(name) + " is not hosted");
    if (args.size() != row->params.size()) awards_agent_host_fail("argument count mismatch");
    const auto key_of = [&](const std::optional<std::string>& text) {
        return award_pool_key(c.pool, text);
    };
    // Used by natives for which a null name is an error; the others hand the null on to
    // award_pool_key.
    const auto named = [&](const char* null_reason) {
        std::optional<std::string> text = text_argument(args[0]);
        if (!text) awards_agent_host_fail(null_reason);
        return text;
    };
    // The numbers are indexes into award_lists. List 4 is not here because HasTovik takes no
    // argument and has its own branch.
    static constexpr std::array<std::pair<std::string_view, std::size_t>, 4> kHasLists = {
        {{"HasMedal", 2}, {"HasCommendation", 1}, {"HasSpecialRating", 0}, {"HasBonusLevel", 3}}};
    for (const auto& [has, list] : kHasLists)
        if (name == has) return has_award(c, list, key_of(text_argument(args[0])));
    for (const bool complete : {false, true})
        if (const auto list = requirement_list(name, complete ? "Complete" : "Unlock")) {
            requirement(c, *list, key_of(text_argument(args[0])), complete);
            return std::nullopt;
        }

    if (name == "GetStat") {
        // Only the low byte selects the statistic, so 270 reads statistic 14. Statistic 30, at
        // offset 128, is the last word before objective set A at 132; higher selectors answer 0.
        const std::uint32_t s = word_argument(args[0]) % 256;
        return s <= 30 ? static_cast<std::uint32_t>(awards_agent_host_stat(c.record, s)) : 0;
    }
    if (name == "IsObjectiveComplete") {
        const std::int32_t key = key_of(named("a null name reaches 003fda40 (strncpy)"));
        // A name that is not registered and an objective with a negative bit both end up testing
        // bit 0.
        std::int32_t bit = 0;
        for (const AwardObjectiveRow& objective : c.registries.objectives)
            if (objective.name_key == key) {
                bit = std::max(objective.objective_bit, 0);
                break;
            }
        return objective_bit_set(c.record, bit) ? 1 : 0;
    }
    if (name == "AreObjectivesComplete") return are_objectives_complete(c, text_argument(args[0]));
    if (name == "HasRank") return has_rank(c, text_argument(args[0]));
    if (name == "HasSoloPartime") return has_solo_partime(c, text_argument(args[0]));
    if (name == "HasTovik") {
        const auto& rows = c.registries.award_lists[4];
        // The award asked about is fixed as row 0, so there has to be one.
        if (rows.empty()) awards_agent_host_fail("HasTovik reads row 0 of an empty tovik registry");
        AgentAwardElement& element = agent_element(c, 4, 0);
        refresh_award_element(c.record, c.tables, element, rows[0].extra, false);
        return element.earned != 0 ? 1 : 0;
    }
    if (name == "HasRating") {
        const std::int32_t key = key_of(text_argument(args[0]));
        for (const AwardRatingRow& rating : c.registries.ratings)
            if (rating.name_key == key) return rating_met(c.record, rating) ? 1 : 0;
        return 0;
    }
    if (name == "HasAllSpecialRatings") {
        // Reads the earned marks as they stand, without the refresh that HasSpecialRating does, so
        // a rating whose requirements were just completed does not count until something refreshes
        // it. An empty list answers 1.
        for (std::size_t i = 0; i < c.registries.award_lists[0].size(); ++i)
            if (agent_element(c, 0, i).earned == 0) return 0;
        return 1;
    }
    if (name == "HasAllRatings") {
        for (const AwardRatingRow& rating : c.registries.ratings)
            if (!rating_met(c.record, rating)) return 0;
        return 1;
    }
    if (name == "UnlockLevel" || name == "UnlockWeapon") {
        const std::int32_t key = key_of(named("a null name reaches 003fda40 (strncpy)"));
        const std::int32_t bit = name == "UnlockLevel"
                                     ? unlock_bit_by_key(c.registries.levels, key)
                                     : unlock_bit_by_key(c.registries.weapons, key);
        // The unlock bits run from offset 2824 to 2895, 72 bytes or 576 bits, so 575 is the last
        // that fits.
        if (bit > 575) awards_agent_host_fail("an unlock bit past +b4f (the rank pointer +b50)");
        set_unlock_bit(c.record, bit);
        return std::nullopt;
    }
    if (name == "UnlockSpecial") {
        // Taking the low byte keeps the bit within 0 to 255, well inside the unlock bits, so no
        // range check is needed.
        set_unlock_bit(c.record, static_cast<std::int32_t>(word_argument(args[0]) % 256));
        return std::nullopt;
    }
    if (name == "UnlockZiri" || name == "LockZiri") {
        ziri(c, args, name == "UnlockZiri");
        return std::nullopt;
    }
    // The table's last native.
    unlock_part(c, text_argument(args[0]));
    return std::nullopt;
}

// Checks the declared function against the native table and the first argument against the agent's
// word, then forwards the call. A mismatch in any of them throws before the agent is touched.
std::optional<Value> AwardsAgentHost::call(const Script& script, const Function& function,
                                           const std::vector<Value>& arguments) {
    if (!function.external) awards_agent_host_fail("a call to a defined function reached the host");
    const AgentDataNative* row = native_row(function.name);
    if (row == nullptr) awards_agent_host_fail(function.name + " is not hosted");
    // The size test comes first because it guarantees that params[0] exists, along with every
    // parameter the loop compares.
    bool bound = function.params.size() == row->params.size() + 1 &&
                 script.type_name(function.params[0]) == "object:AgentData" &&
                 script.type_name(function.return_type) == row->returns;
    for (std::size_t i = 0; bound && i < row->params.size(); ++i)
        bound = script.type_name(function.params[i + 1]) == row->params[i];
    if (!bound) awards_agent_host_fail(function.name + " does not have the bound signature");
    const auto* agent = arguments.empty() ? nullptr : std::get_if<std::uint32_t>(&arguments[0]);
    if (agent == nullptr || *agent != agent_word_)
        awards_agent_host_fail(function.name + " is not called on the agent");
    // The check above has thrown for an empty argument list, so begin() + 1 is valid here.
    const std::vector<Value> rest(arguments.begin() + 1, arguments.end());
    const std::optional<std::uint32_t> answer =
        call_agent_data_native(context_, function.name, rest);
    if (row->returns == "primitive:4") return std::nullopt;
    return Value{answer.value_or(0)};
}

std::uint32_t AwardsAgentHost::external_enum(const ScriptEnum& enumeration,
                                             std::uint32_t member_position) {
    return awards_external_enum(enumeration, member_position);
}

// Builds a new host and Vm for each run; what lasts from one run to the next is what the natives
// wrote through the context.
void run_set_awards_and_bonuses(const ProfileAwards& awards, AgentAwardsContext& context) {
    AwardsAgentHost host(context);
    Vm vm(awards.script, host, 20'000'000, 128);
    vm.initialize();
    // The agent reaches the script as a plain word, which the script passes back as the first
    // argument of each native.
    vm.call_entry("awards::SetAwardsAndBonuses", {Value{kAwardsAgentWord}});
}

// The callback captures awards and messages by reference, so both must outlive the returned host;
// the rank override is copied.
AgentRefillHost awards_refill_host(const ProfileAwards& awards, std::vector<std::string>& messages,
                                   std::optional<std::int32_t> rank_override,
                                   std::function<std::uint32_t(std::uint64_t)> rank_key) {
    AgentRefillHost host;
    host.rank_key = std::move(rank_key);
    host.refill = [&awards, &messages, rank_override](
                      std::span<std::uint8_t, kAgentRecordSize> bytes, AgentLoadState& state) {
        // The natives work on a record; the refill hands over its bytes, so
        // they are worked on in a copy and written back whatever happens.
        AgentData record;
        std::copy(bytes.begin(), bytes.end(), record.record.begin());
        AgentAwardsContext context{record,      state,        awards.registries, awards.tables,
                                   awards.pool, awards.parts, messages,          rank_override};
        // The destructor also runs when the script throws, so changes made before a failure are
        // kept. This matters because the natives change the load state directly: without the copy
        // back, its vectors would no longer match the count words in the record.
        struct WriteBack {
            const AgentData& from;
            std::span<std::uint8_t, kAgentRecordSize> to;
            ~WriteBack() { std::copy(from.record.begin(), from.record.end(), to.begin()); }
        } write_back{record, bytes};
        run_set_awards_and_bonuses(awards, context);
    };
    return host;
}

}  // namespace tovik
