/*
 * Reads an agent record to tell what is unlocked, viewed or earned and which names, ranks and
 * rating rows to show; it also adds level states and resets or initializes the record. The record
 * is a flat byte array read at fixed offsets. Its variable-length lists live beside it in
 * AgentLoadState, with their lengths repeated as count words in the record, so both sides must
 * change together. Registry rows give positions their meaning: element j of an agent's award list
 * belongs to row j of that kind. AgentData::initialize sizes the lists before it calls
 * reset_agent_profile, which refuses a mismatch. Unsupported input ends in a throw.
 */
#include "agent_profile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "agent_file_names.h"
#include "console_address.h"

namespace tovik {
namespace {

// The console routines each refusal stands for.
constexpr std::uint32_t kSetFlagCount = 0x003328D0;
constexpr std::uint32_t kLevelBonusCount = 0x00332860;
constexpr std::uint32_t kUnlockedCount = 0x003329B0;
constexpr std::uint32_t kViewedCount = 0x00332950;
constexpr std::uint32_t kAddLevelState = 0x00332A10;
constexpr std::uint32_t kProfileFlag = 0x003FDA40;
constexpr std::uint32_t kClp = 0x00330870;
constexpr std::uint32_t kBonusVector = 0x003334C0;
constexpr std::uint32_t kBonusItemsTovik = 0x00333300;
constexpr std::uint32_t kBonusItems = 0x00333260;
constexpr std::uint32_t kTovikItems = 0x003332C4;
constexpr std::uint32_t kTovikItemBytes = 0x00333324;
constexpr std::uint32_t kLastTovikItem = 0x00333460;
constexpr std::uint32_t kAgentName = 0x00336170;
constexpr std::uint32_t kRankString = 0x00336140;
constexpr std::uint32_t kRankNullName = 0x0033614C;
constexpr std::uint32_t kRankKeyOverflow = 0x00336150;
constexpr std::uint32_t kFixedRank = 0x002C9070;
constexpr std::uint32_t kFixedName = 0x002C90F0;
constexpr std::uint32_t kRatingDivide = 0x003336C4;
constexpr std::uint32_t kRatingBytes = 0x00333790;
constexpr std::uint32_t kLevelKey = 0x00336060;
constexpr std::uint32_t kObjectiveNamesShort = 0x00335454;
constexpr std::uint32_t kObjectiveNamesByte = 0x00335488;
constexpr std::uint32_t kPoolKeyText = 0x003FDAE0;
constexpr std::uint32_t kCardHasAgentSave = 0x002885D4;
constexpr std::uint32_t kInitialize = 0x00336900;

constexpr std::size_t kLevelStateCount = 0x0D8;
// Each entry takes four bytes from here: three signed keys, then a flag that is nonzero once
// viewed.
constexpr std::size_t kLevelStates = 0x0DC;
constexpr std::size_t kObjectiveBits = 0x084;
constexpr std::size_t kLevelBits = 0xB08;
constexpr std::size_t kRankWord = 0xB50;
constexpr std::size_t kLevelStateChanged = 0xB72;
constexpr std::size_t kNameOffset = 0x8AC;
// One word per award kind, 16 bytes apart; the fifth is at 0xAEC, and one more step lands on the
// rating count at 0xAFC.
constexpr std::size_t kAwardCountWords = 0xAAC;
constexpr std::size_t kRatingCount = 0xAFC;
constexpr std::size_t kLevelCount = 0x0C8;
constexpr std::int32_t kMaxRegisteredLevels = 0x300000;

// Unsigned arithmetic makes an overflow wrap to 32 bits, where signed overflow would be undefined.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Keys are read back as signed bytes, so 0xFF compares equal to -1, and a key has to lie in -128
// to 127 to be found again.
std::int8_t level_state_key(const AgentData& agent, std::int32_t entry, int key) {
    return static_cast<std::int8_t>(
        agent.record[kLevelStates + 4 * static_cast<std::size_t>(entry) +
                     static_cast<std::size_t>(key)]);
}

std::uint8_t& level_state_flag(AgentData& agent, std::int32_t entry) {
    return agent.record[kLevelStates + 4 * static_cast<std::size_t>(entry) + 3];
}

std::size_t award_rows(const AwardRegistries& awards, std::size_t kind) {
    return awards.award_lists[kind].size();
}

// Scales value between the bounds and drops the fraction: value 20 with low 10 and high 50 gives
// 10 * 100 / 40 = 25. The high test runs first, so with equal bounds a value on them counts as
// 100.
std::int32_t rating_percentage(std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value >= high) return 100;
    if (value <= low) return 0;
    const std::int32_t span = static_cast<std::int32_t>(static_cast<std::uint32_t>(high) -
                                                        static_cast<std::uint32_t>(low));
    if (span == 0)
        throw_agent_profile_unhosted(kRatingDivide, "a rating's threshold equal to its low bound");
    const std::int32_t product =
        wrap_mul(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) -
                                           static_cast<std::uint32_t>(low)),
                 100);
    if (product == std::numeric_limits<std::int32_t>::min() && span == -1)
        throw_agent_profile_unhosted(kRatingDivide, "a rating divide overflow");
    return product / span;
}

// The key of a level name as level_key forms it, with the caller's messages.
std::string level_key_of(std::string_view name, std::uint32_t short_address,
                         std::string_view short_reason, std::uint32_t byte_address) {
    name = name.substr(0, name.find('\0'));
    if (name.size() < 3) throw_agent_profile_unhosted(short_address, short_reason);
    const auto last = static_cast<unsigned char>(name.back());
    if (last >= 0x80)
        throw_agent_profile_unhosted(byte_address,
                                     "a last byte >= 0x80 (lb before the ctype table)");
    std::string key(name.substr(0, 3));
    // The digit is appended even when it is also the third character: "M01_A2" gives "M012", "L07"
    // gives "L077" and "M01_A" gives "M01".
    if (last >= '0' && last <= '9') key.push_back(static_cast<char>(last));
    return key;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct FixedCharacter {
    std::int32_t level_index;
    const char* rank_key;
    const char* name_key;
};

// At these level indexes the agent's own name and rank give way to texts looked up by the keys
// here.
constexpr std::array<FixedCharacter, 4> kFixedCharacters{{
    {3, "S_RANK_18", "Player_Tavel"},
    {6, "S_RANK_21", "Player_Sefa"},
    {10, "S_RANK_19", "Player_Tobeku"},
    {15, "S_RANK_22", "Player_Varek"},
}};

}  // namespace

// It always throws, so callers use it to end a path and need no return after it.
void throw_agent_profile_unhosted(std::uint32_t address, std::string_view what) {
    throw std::runtime_error("agent profile " + hex8(address) + ": " + std::string(what) +
                             " is not hosted");
}

// Gives the readers a count they can loop over. A negative count reads as no entries, and one
// whose last entry would pass the record's end throws; with 2936 bytes the limit is (2936 - 220) /
// 4 = 679 entries.
std::int32_t profile_level_state_count(const AgentData& agent, std::uint32_t address) {
    const std::int32_t count = agent.word(kLevelStateCount);
    if (count < 0) return 0;
    if (4 * static_cast<std::int64_t>(count) + 220 > static_cast<std::int64_t>(kAgentRecordSize))
        throw_agent_profile_unhosted(address, "a level-state count past the record");
    return count;
}

// Returns the index of the first entry whose three keys match, or -1. The count is not checked
// here, so the caller has to bound it first.
std::int32_t find_level_state(const AgentData& agent, std::int32_t count, std::int32_t key0,
                              std::int32_t key1, std::int32_t key2) {
    for (std::int32_t i = 0; i < count; ++i)
        if (level_state_key(agent, i, 0) == key0 && level_state_key(agent, i, 1) == key1 &&
            level_state_key(agent, i, 2) == key2)
            return i;
    return -1;
}

// Writes the entry at index count without testing for room or duplicates; profile_add_level_state
// does both first. The count passed in must be the stored one, since it fixes both the position
// and the new total.
void append_level_state(AgentData& agent, std::int32_t count, std::int32_t key0, std::int32_t key1,
                        std::int32_t key2) {
    const std::size_t at = kLevelStates + 4 * static_cast<std::size_t>(count);
    agent.record[at] = static_cast<std::uint8_t>(key0);
    agent.record[at + 1] = static_cast<std::uint8_t>(key1);
    agent.record[at + 2] = static_cast<std::uint8_t>(key2);
    agent.record[at + 3] = 0;
    agent.set_word(kLevelStateCount, count + 1);
    agent.record[kLevelStateChanged] = 1;
}

// Adds an entry unless it is already there. key1 and key2 are stored one lower than given while
// key0 is stored as is: adding (2, 1, 3) stores (2, 0, 2), and the lookup functions expect the
// stored form.
void profile_add_level_state(AgentData& agent, std::int32_t key0, std::int32_t key1,
                             std::int32_t key2) {
    const std::int32_t n = agent.word(kLevelStateCount);
    if (n < 0)
        throw_agent_profile_unhosted(kAddLevelState,
                                     "a negative level-state count (the entry lands below +dc)");
    // The new entry has to end at or before the name: index 499 ends at 0xDC + 4 * 500 = 0x8AC and
    // still fits, index 500 does not.
    if (4 * static_cast<std::int64_t>(n) + 0xE0 > static_cast<std::int64_t>(kNameOffset))
        throw_agent_profile_unhosted(kAddLevelState,
                                     "a level-state entry reaching the name at +8ac");
    const std::int32_t stored1 = wrap_add(key1, -1);
    const std::int32_t stored2 = wrap_add(key2, -1);
    // A repeat leaves the viewed flag and the changed byte as they are.
    if (find_level_state(agent, n, key0, stored1, stored2) >= 0) return;
    append_level_state(agent, n, key0, stored1, stored2);
}

void profile_set_level_state_flag(AgentData& agent, std::int32_t key0, std::int32_t key1,
                                  std::int32_t key2, std::uint8_t flag) {
    const std::int32_t count = profile_level_state_count(agent, kSetFlagCount);
    const std::int32_t i = find_level_state(agent, count, key0, key1, key2);
    // A missing entry is ignored, and an equal flag returns early so that the changed byte rises
    // only for a real change.
    if (i < 0 || level_state_flag(agent, i) == flag) return;
    level_state_flag(agent, i) = flag;
    agent.record[kLevelStateChanged] = 1;
}

// Returns 1 when at least one entry of key0 is still unviewed; a key1 of -1 accepts any key1.
std::int32_t profile_level_bonus(const AgentData& agent, std::int32_t key0, std::int32_t key1) {
    const std::int32_t count = profile_level_state_count(agent, kLevelBonusCount);
    for (std::int32_t i = 0; i < count; ++i) {
        if (agent.record[kLevelStates + 4 * static_cast<std::size_t>(i) + 3] != 0) continue;
        if (level_state_key(agent, i, 0) == key0 &&
            (key1 == -1 || level_state_key(agent, i, 1) == key1))
            return 1;
    }
    return 0;
}

std::int32_t profile_level_state_unlocked(const AgentData& agent, std::int32_t key0,
                                          std::int32_t key1, std::int32_t key2) {
    const std::int32_t count = profile_level_state_count(agent, kUnlockedCount);
    return find_level_state(agent, count, key0, key1, key2) >= 0 ? 1 : 0;
}

// An absent entry and an unviewed one both give 0; profile_level_state_unlocked tells them apart.
std::int32_t profile_level_state_viewed(const AgentData& agent, std::int32_t key0,
                                        std::int32_t key1, std::int32_t key2) {
    const std::int32_t count = profile_level_state_count(agent, kViewedCount);
    const std::int32_t i = find_level_state(agent, count, key0, key1, key2);
    if (i < 0) return 0;
    return agent.record[kLevelStates + 4 * static_cast<std::size_t>(i) + 3] != 0 ? 1 : 0;
}

// Bits are packed into 32-bit words from base, lowest bit first: n = 37 reads the word at base + 4
// and its bit 5. The whole word must lie inside the record.
bool profile_bit(const AgentData& agent, std::size_t base, std::int32_t n) {
    const std::int64_t offset =
        static_cast<std::int64_t>(base) + 4 * static_cast<std::int64_t>(n / 32);
    if (offset < 0 || offset + 4 > static_cast<std::int64_t>(kAgentRecordSize))
        throw std::runtime_error("agent profile: a bit past the record");
    const auto word = static_cast<std::uint32_t>(agent.word(static_cast<std::size_t>(offset)));
    return ((word >> (static_cast<std::uint32_t>(n) & 31u)) & 1u) != 0;
}

// Finds the objective row by pool index and tests its bit. The key is lowered before the pool
// search and may have at most 15 characters.
bool profile_flag(const AgentData& agent, const AwardRegistries& awards, const StringPool& pool,
                  std::string_view key) {
    if (key.size() >= 16)
        throw_agent_profile_unhosted(kProfileFlag,
                                     "a key of 16 or more characters (no NUL for 003fdb40)");
    std::string lowered;
    for (const char c : key) {
        if (static_cast<unsigned char>(c) >= 0x80)
            throw_agent_profile_unhosted(kProfileFlag, "a byte >= 0x80 (tolower's table)");
        lowered.push_back(ascii_lower(c));
    }
    const std::int32_t index = pool.find_key(lowered);
    // Stays 0 when no row matches, so an unknown key reads bit 0; a negative row bit is raised to
    // 0 as well.
    std::int32_t bit = 0;
    for (const AwardObjectiveRow& row : awards.objectives)
        if (row.name_key == index) {
            bit = std::max(row.objective_bit, 0);
            break;
        }
    return profile_bit(agent, kObjectiveBits, bit);
}

// Works like profile_flag on the level rows and the bits at 0xB08, but the name goes to the pool
// as given, with no lowering and no length limit here.
bool profile_level_completed(const AgentData& agent, const AwardRegistries& awards,
                             const StringPool& pool, std::string_view name) {
    const std::int32_t index = pool.find_key(name);
    std::int32_t bit = 0;
    for (const AwardLevelRow& row : awards.levels)
        if (row.name_key == index) {
            bit = std::max(row.unlock_bit, 0);
            break;
        }
    return profile_bit(agent, kLevelBits, bit);
}

// Adds up four sources: the value of each objective whose bit is set, of each rating reached and
// of each award earned, then 5 for every unit of stats 14 and 15. Sums wrap on overflow.
std::int32_t profile_clp(const AgentData& agent, const AgentAwardLists& lists,
                         const AwardRegistries& awards) {
    std::int32_t sum = 0;
    for (const AwardObjectiveRow& row : awards.objectives) {
        const std::int32_t x = row.objective_bit / 32;
        if (x < 0) throw_agent_profile_unhosted(kClp, "a negative objective bit");
        // The word starts at 0x84 + 4x and has to end by 0xB78, which is 2936, so x is at most
        // 700. Testing it here makes the error carry the routine's address, which profile_bit's
        // own error lacks.
        if (4 * static_cast<std::int64_t>(x) + 0x88 > 0xB78)
            throw_agent_profile_unhosted(kClp, "an objective bit past the record");
        if (profile_bit(agent, kObjectiveBits, row.objective_bit)) sum = wrap_add(sum, row.value);
    }
    // A rating counts from fourth_value on, the same bound at which agent_rating_rows shows 100
    // percent.
    for (const AwardRatingRow& row : awards.ratings)
        if (agent.stat(row.score_type) >= row.fourth_value) sum = wrap_add(sum, row.first_value);
    for (std::size_t k = 0; k < kAgentAwardKinds; ++k) {
        // A shorter agent list is accepted and its missing awards add nothing; a longer one would
        // index past the registry rows.
        if (award_rows(awards, k) < lists[k].size())
            throw_agent_profile_unhosted(kBonusVector, "an agent list longer than the registry");
        for (std::size_t j = 0; j < lists[k].size(); ++j)
            if (lists[k][j].earned != 0) sum = wrap_add(sum, awards.award_lists[k][j].first_value);
    }
    // With stat 14 at 3 and stat 15 at 4 this adds 5 * 7 = 35.
    return wrap_add(sum, wrap_mul(5, wrap_add(agent.stat(14), agent.stat(15))));
}

// Yields one entry per element of the agent's list, pairing its earned status with the name key
// and extra of the registry row at the same index. The kind is tested before it is used as an
// index.
std::vector<ProfileBonusEntry> profile_bonus_vector(const AgentAwardLists& lists,
                                                    const AwardRegistries& awards,
                                                    std::uint32_t kind) {
    if (kind > 4) throw_agent_profile_unhosted(kBonusVector, "an award kind past the lists");
    if (award_rows(awards, kind) < lists[kind].size())
        throw_agent_profile_unhosted(kBonusVector, "an agent list longer than the registry");
    std::vector<ProfileBonusEntry> out;
    for (std::size_t j = 0; j < lists[kind].size(); ++j) {
        const AwardListRow& row = awards.award_lists[kind][j];
        out.push_back({row.name_key, lists[kind][j].earned, row.extra});
    }
    return out;
}

// Lists the requirements of one award with their states. Kind 4 is refused here;
// profile_tovik_items builds its items from requirement rows instead of pool keys.
std::vector<ProfileBonusItem> profile_bonus_items(const AgentAwardLists& lists,
                                                  const AwardRegistries& awards,
                                                  const StringPool& pool, std::uint32_t kind,
                                                  std::int32_t index) {
    if (kind == 4)
        throw_agent_profile_unhosted(kBonusItemsTovik, "the tovik requirement items (kind 4)");
    if (kind > 4) throw_agent_profile_unhosted(kBonusItems, "an award kind past the lists");
    if (index < 0 || static_cast<std::size_t>(index) >= lists[kind].size() ||
        static_cast<std::size_t>(index) >= award_rows(awards, kind))
        throw_agent_profile_unhosted(kBonusItems, "an award index past the list");
    const AgentAwardElement& element = lists[kind][static_cast<std::size_t>(index)];
    const AwardListRow& row = awards.award_lists[kind][static_cast<std::size_t>(index)];
    std::vector<ProfileBonusItem> out;
    // Requirement names sit at consecutive pool ids: a second_key of 40 with three requirements
    // reads ids 40, 41 and 42. A negative id gives an empty name.
    for (std::size_t j = 0; j < element.requirements.size(); ++j)
        out.push_back({pool_key_text(pool, wrap_add(row.second_key, static_cast<std::int32_t>(j))),
                       element.requirements[j]});
    return out;
}

// Pairs byte j of the chosen element with requirement row j. The rows are shared by the elements,
// so index selects whose state bytes are shown, not which rows.
std::vector<ProfileTovikItem> profile_tovik_items(std::span<const AgentAwardElement> tovik_list,
                                                  const AwardRegistries& awards,
                                                  std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tovik_list.size())
        throw_agent_profile_unhosted(kTovikItems, "an tovik element past the list");
    const AgentAwardElement& element = tovik_list[static_cast<std::size_t>(index)];
    std::vector<ProfileTovikItem> out;
    for (std::size_t j = 0; j < element.requirements.size(); ++j) {
        if (j >= awards.tovik_requirements.size())
            throw_agent_profile_unhosted(kTovikItemBytes,
                                         "an tovik element byte past the requirement rows");
        const AwardTovikRequirementRow& row = awards.tovik_requirements[j];
        out.push_back({row.name,
                       element.requirements[j],
                       {row.first_value, row.second_value, row.third_value, row.weapon_index}});
    }
    return out;
}

// Takes the last requirement row and gives it the fixed state 2, complete, without looking at an
// agent's bytes.
ProfileTovikItem last_tovik_requirement_item(const AwardRegistries& awards) {
    if (awards.tovik_requirements.empty())
        throw_agent_profile_unhosted(kLastTovikItem, "no tovik requirement rows (row -1)");
    const AwardTovikRequirementRow& row = awards.tovik_requirements.back();
    return {row.name, 2, {row.first_value, row.second_value, row.third_value, row.weapon_index}};
}

// Returns nothing when the agent's own text should be used: outside a level, when excluded, at
// level index -1, or at an index from 0 to 17 that kFixedCharacters does not list.
std::optional<std::string> fixed_character_text(const ProfileLevelContext& context,
                                                const ProfileTextLookup& lookup, bool rank) {
    if (!context.in_level || context.excluded || context.level_index == -1) return std::nullopt;
    // The cast turns a negative index into a large number, so one test refuses both -2 and 18.
    if (static_cast<std::uint32_t>(context.level_index) > 17)
        throw_agent_profile_unhosted(rank ? kFixedRank : kFixedName,
                                     "a level index outside the table");
    for (const FixedCharacter& fixed : kFixedCharacters)
        if (fixed.level_index == context.level_index)
            return lookup(rank ? fixed.rank_key : fixed.name_key);
    return std::nullopt;
}

std::string profile_agent_name(const AgentData& agent, const ProfileLevelContext& context,
                               const ProfileTextLookup& lookup) {
    if (auto fixed = fixed_character_text(context, lookup, false)) return *fixed;
    const auto begin = agent.record.begin() + static_cast<std::ptrdiff_t>(kNameOffset);
    // The search runs to the end of the record, so only the first NUL bounds the returned name.
    const auto nul = std::find(begin, agent.record.end(), std::uint8_t{0});
    if (nul == agent.record.end())
        throw_agent_profile_unhosted(kAgentName, "an agent name without a NUL");
    return std::string(begin, nul);
}

// The rank word is not an index: it holds a value that rank_row_address has to give back for some
// row, so the rows are tried in turn and the first match supplies the text.
std::string profile_rank_string(const AgentData& agent, const ProfileLevelContext& context,
                                const ProfileTextLookup& lookup, const AwardRegistries& awards,
                                const RankRowAddress& rank_row_address) {
    if (auto fixed = fixed_character_text(context, lookup, true)) return *fixed;
    const auto r = static_cast<std::uint32_t>(agent.word(kRankWord));
    for (std::size_t i = 0; i < awards.ranks.size(); ++i) {
        if (rank_row_address(i) != r) continue;
        const AwardRankRecord& row = awards.ranks[i];
        if (!row.name)
            throw_agent_profile_unhosted(kRankNullName,
                                         "a rank row with a null name (sprintf of NULL)");
        // A row named RANK_18 gives the lookup key S_RANK_18. The key and its NUL may take 16
        // bytes at most, which leaves 13 characters for the row's name.
        const std::string key = "S_" + *row.name;
        if (key.size() + 1 > 16)
            throw_agent_profile_unhosted(kRankKeyOverflow,
                                         "a rank key overflowing the 16-byte stack buffer");
        return lookup(key);
    }
    // Zero is what reset_agent_profile leaves in the rank word, so it gets a message of its own.
    if (r == 0)
        throw_agent_profile_unhosted(kRankString,
                                     "a +b50 of 0 (a record no full AgentData or card load "
                                     "filled: the original loads from address 0)");
    throw_agent_profile_unhosted(kRankString, "a +b50 that is no rank row");
}

// Builds one row per registered rating, with the byte at the same index in rating_bytes. Extra
// bytes are ignored, while too few throw at the first row without one.
std::vector<ProfileRatingRow> agent_rating_rows(const AgentData& agent,
                                                std::span<const std::uint8_t> rating_bytes,
                                                const AwardRegistries& awards) {
    std::vector<ProfileRatingRow> out;
    for (std::size_t i = 0; i < awards.ratings.size(); ++i) {
        const AwardRatingRow& row = awards.ratings[i];
        const std::int32_t percentage =
            rating_percentage(agent.stat(row.score_type), row.third_value, row.fourth_value);
        if (i >= rating_bytes.size())
            throw_agent_profile_unhosted(kRatingBytes, "a rating row past the agent's +b00 bytes");
        out.push_back({row.name_key, rating_bytes[i], row.extra, percentage});
    }
    return out;
}

std::string level_key(std::string_view name) {
    return level_key_of(name, kLevelKey, "a name under 3 characters", kLevelKey);
}

// Collects the pool keys of one level's objectives in registry order. The name "M01_A2" becomes
// the pattern "M012_*", and case is ignored in the match.
std::vector<std::string> level_objective_names(const AwardRegistries& awards,
                                               const StringPool& pool, std::string_view name) {
    const std::string pattern =
        level_key_of(name, kObjectiveNamesShort, "a level name under 3 characters (reads past it)",
                     kObjectiveNamesByte) +
        "_*";
    std::vector<std::string> out;
    for (const AwardObjectiveRow& row : awards.objectives) {
        std::string key = pool_key_text(pool, row.name_key);
        if (profile_pattern_match(pattern, key) && !profile_pattern_match("*_COMPLETED", key))
            out.push_back(std::move(key));
    }
    return out;
}

// A negative id gives an empty string, while an id past the rows or a key without a NUL throws.
std::string pool_key_text(const StringPool& pool, std::int32_t id) {
    if (id < 0) return {};
    if (static_cast<std::size_t>(id) >= pool.entries.size())
        throw_agent_profile_unhosted(kPoolKeyText, "a pool id past the pool's rows");
    const auto& key = pool.entries[static_cast<std::size_t>(id)].key;
    const auto nul = std::find(key.begin(), key.end(), '\0');
    if (nul == key.end()) throw_agent_profile_unhosted(kPoolKeyText, "a pool key with no NUL");
    return std::string(key.begin(), nul);
}

// Compares the part before the first star from the start and the part after it from the end,
// ignoring ASCII case. Each comparison stops at the shorter side, so "M01_*" also matches "M0",
// and an empty text matches any pattern.
bool profile_pattern_match(std::string_view pattern, std::string_view text) {
    const std::size_t star = pattern.find('*');
    const std::string_view head = pattern.substr(0, star);
    for (std::size_t i = 0; i < head.size() && i < text.size(); ++i)
        if (ascii_lower(head[i]) != ascii_lower(text[i])) return false;
    if (star == std::string_view::npos) return true;
    // Further stars in the tail are compared as plain characters, and head and tail may use the
    // same bytes of text: "AB*BC" matches "ABC".
    const std::string_view tail = pattern.substr(star + 1);
    for (std::size_t i = 1; i <= tail.size() && i <= text.size(); ++i)
        if (ascii_lower(tail[tail.size() - i]) != ascii_lower(text[text.size() - i])) return false;
    return true;
}

// Rounds bytes up to whole kilobytes, then adds 47 when unformatted or 1 when formatted: 1025
// bytes round to 2 and give 49 or 3. Zero bytes give 47 unformatted but 0 formatted.
std::int32_t save_size_kb(std::int32_t bytes, bool formatted) {
    const std::int32_t kb = wrap_add(bytes, 1023) >> 10;
    if (!formatted) return wrap_add(kb, 47);
    return bytes == 0 ? 0 : wrap_add(kb, 1);
}

// Stops at the first name that decodes, so later names are not examined. Names with a dot are
// skipped, which means older-form saves do not count here.
bool card_has_agent_save(bool flag1, bool flag2, bool flag3, std::span<const std::string> names,
                         bool decode_enabled, std::uint32_t decode_range) {
    if (!flag1 || !flag2 || !flag3) return false;
    for (const std::string& name : names) {
        if (name.empty() || name.find('.') != std::string::npos) continue;
        const auto first = static_cast<unsigned char>(name.front());
        if (first >= 0x80)
            throw_agent_profile_unhosted(kCardHasAgentSave,
                                         "a card name byte >= 0x80 (before the ctype table)");
        if (first >= '0' && first <= '9' &&
            decode_agent_file_name(name, 16, decode_enabled, decode_range))
            return true;
    }
    return false;
}

// Wipes progress but keeps the agent's name and the shape of the award lists. The size checks come
// before the first write, so a mismatch throws with the agent and state unchanged.
void reset_agent_profile(AgentData& agent, AgentLoadState& state) {
    for (std::size_t k = 0; k < kAgentAwardKinds; ++k) {
        const std::int32_t count = agent.word(kAwardCountWords + 16 * k);
        if (state.award_lists[k].size() != static_cast<std::size_t>(std::max(count, 0)))
            throw std::runtime_error("Agent reset: an award list does not match its count word");
    }
    if (static_cast<std::int64_t>(state.rating_bytes.size()) != agent.word(kRatingCount))
        throw std::runtime_error("Agent reset: the +b00 bytes do not match the +afc count");
    if (static_cast<std::int64_t>(state.level_records.size()) != agent.word(kLevelCount))
        throw std::runtime_error("Agent reset: the level records do not match the +c8 count");
    if (state.level_count > kMaxRegisteredLevels)
        throw std::runtime_error("Agent reset: the level count aborts the vector insert");

    auto clear = [&](std::size_t from, std::size_t to) {
        std::fill(agent.record.begin() + static_cast<std::ptrdiff_t>(from),
                  agent.record.begin() + static_cast<std::ptrdiff_t>(to), std::uint8_t{0});
    };
    clear(8, 196);      // statistics and both objective sets
    clear(2824, 2896);  // unlock bits
    // 216 is 0xD8, the level-state count: at 0 the entries behind it are no longer read, so their
    // bytes need no clearing.
    agent.set_word(216, 0);
    // 2896 is 0xB50, the rank word, so profile_rank_string has no rank to find until a refill sets
    // it again.
    agent.set_word(2896, 0);
    agent.record[2928] = 0;
    agent.record[2929] = 0;
    for (auto& list : state.award_lists)
        for (AgentAwardElement& element : list) {
            // Elements are cleared in place so that the list lengths keep matching their count
            // words.
            element.earned = 0;
            std::fill(element.requirements.begin(), element.requirements.end(), std::uint8_t{0});
        }
    std::fill(state.rating_bytes.begin(), state.rating_bytes.end(), std::uint8_t{0});

    AgentLevelRecord fresh;
    fresh.objective_count = state.default_objective_count;
    fresh.completed_objectives = state.default_completed_objectives;
    // The old records are replaced, and the count word is then rewritten from the new size so that
    // the next reset's check holds. A level_count of 12 gives 12 records with best times of -1.
    state.level_records.assign(static_cast<std::size_t>(std::max(state.level_count, 0)), fresh);
    agent.set_word(kLevelCount, static_cast<std::int32_t>(state.level_records.size()));

    // 2930 is 0xB72, the level-state changed byte, lowered now that the entries are dropped.
    agent.record[2930] = 0;
    agent.record[2932] = 0;
    agent.set_word(2924, -1);
    agent.record[2920] = 0;
}

// Builds a fresh record and state from the registries. Both are cleared first, so level_records is
// empty while its count word is 0, and the reset's check passes before it creates the records.
void AgentData::initialize(AgentLoadState& state, const AwardRegistries& awards) {
    record.fill(0);
    state = AgentLoadState{};
    record[0x0D0] = 1;
    set_word(0x99C, -1);
    set_word(0x9A0, -1);
    for (std::size_t k = 0; k < kAgentAwardKinds; ++k) {
        record[0xAB4 + 16 * k] = 1;
        for (const AwardListRow& row : awards.award_lists[k]) {
            // A negative count converted to size_t would ask for a huge vector.
            if (row.third_value < 0)
                throw_agent_profile_unhosted(kInitialize, "a negative award requirement count");
            state.award_lists[k].push_back(
                {0, std::vector<std::uint8_t>(static_cast<std::size_t>(row.third_value), 0)});
        }
        // reset_agent_profile compares this word with the list, so it must be written before that
        // call.
        set_word(kAwardCountWords + 16 * k, static_cast<std::int32_t>(state.award_lists[k].size()));
    }
    record[0xB04] = 1;
    state.rating_bytes.assign(awards.ratings.size(), 0);
    set_word(kRatingCount, static_cast<std::int32_t>(awards.ratings.size()));
    state.level_count = static_cast<std::int32_t>(awards.levels.size());
    reset_agent_profile(*this, state);
    record[0x8CC] = 0;
    record[0x8BC] = 0;
    record[0x8AC] = 0;
    set_word(0x000, -1);
    set_word(0x004, 0);
    state.appearance.fill(0);
    std::fill(record.begin() + 0x9A8, record.begin() + 0x9A8 + 256, std::uint8_t{0});
}

}  // namespace tovik
