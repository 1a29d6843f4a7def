#pragma once
// The agent record's accessors in place of the console game's profile
// routines: level states, objective and level bits, CLP, award lists, names
// and rank, ratings, level keys and the save screens' card questions. Where
// the console routine would read or write outside its data the accessor
// refuses with "agent profile <address>: <reason> is not hosted".

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent_data.h"
#include "agent_load_state.h"
#include "award_registries.h"
#include "string_pool.h"

namespace tovik {

using AgentAwardLists = std::array<std::vector<AgentAwardElement>, kAgentAwardKinds>;
// The text of a string-table key.
using ProfileTextLookup = std::function<std::string(std::string_view key)>;
// The console address of rank row i.
using RankRowAddress = std::function<std::uint32_t(std::size_t row)>;

struct ProfileLevelContext {
    bool in_level = false;
    bool excluded = false;
    std::int32_t level_index = -1;
};

struct ProfileBonusEntry {
    std::int32_t id = 0;
    std::uint8_t earned = 0;
    std::int32_t value = 0;
    bool operator==(const ProfileBonusEntry&) const = default;
};

struct ProfileBonusItem {
    std::string name;
    std::uint8_t state = 0;
    bool operator==(const ProfileBonusItem&) const = default;
};

struct ProfileTovikItem {
    std::optional<std::string> name;
    std::uint8_t state = 0;
    std::array<std::int32_t, 4> values{};
    bool operator==(const ProfileTovikItem&) const = default;
};

struct ProfileRatingRow {
    std::int32_t id = 0;
    std::uint8_t rating = 0;
    std::int32_t extra = 0;
    std::int32_t percentage = 0;
    bool operator==(const ProfileRatingRow&) const = default;
};

[[noreturn]] void throw_agent_profile_unhosted(std::uint32_t address, std::string_view what);

// Level states (Ziri entries): key0, key1 - 1, key2 - 1 and a flag byte.
std::int32_t profile_level_state_count(const AgentData& agent, std::uint32_t address);
// The first of `count` entries holding the stored keys (key1 and key2
// already lowered by one), compared as signed bytes; -1 when none does.
std::int32_t find_level_state(const AgentData& agent, std::int32_t count, std::int32_t key0,
                              std::int32_t key1, std::int32_t key2);
// Writes entry `count` from the stored keys, counts it and marks the
// entries changed; the caller has checked the bound.
void append_level_state(AgentData& agent, std::int32_t count, std::int32_t key0, std::int32_t key1,
                        std::int32_t key2);
void profile_add_level_state(AgentData& agent, std::int32_t key0, std::int32_t key1,
                             std::int32_t key2);
void profile_set_level_state_flag(AgentData& agent, std::int32_t key0, std::int32_t key1,
                                  std::int32_t key2, std::uint8_t flag);
std::int32_t profile_level_bonus(const AgentData& agent, std::int32_t key0, std::int32_t key1);
std::int32_t profile_level_state_unlocked(const AgentData& agent, std::int32_t key0,
                                          std::int32_t key1, std::int32_t key2);
std::int32_t profile_level_state_viewed(const AgentData& agent, std::int32_t key0,
                                        std::int32_t key1, std::int32_t key2);

// Bit n of the bit array at `base`.
bool profile_bit(const AgentData& agent, std::size_t base, std::int32_t n);
bool profile_flag(const AgentData& agent, const AwardRegistries& awards, const StringPool& pool,
                  std::string_view key);
bool profile_level_completed(const AgentData& agent, const AwardRegistries& awards,
                             const StringPool& pool, std::string_view name);

std::int32_t profile_clp(const AgentData& agent, const AgentAwardLists& lists,
                         const AwardRegistries& awards);
std::vector<ProfileBonusEntry> profile_bonus_vector(const AgentAwardLists& lists,
                                                    const AwardRegistries& awards,
                                                    std::uint32_t kind);
std::vector<ProfileBonusItem> profile_bonus_items(const AgentAwardLists& lists,
                                                  const AwardRegistries& awards,
                                                  const StringPool& pool, std::uint32_t kind,
                                                  std::int32_t index);
std::vector<ProfileTovikItem> profile_tovik_items(std::span<const AgentAwardElement> tovik_list,
                                                  const AwardRegistries& awards,
                                                  std::int32_t index);
ProfileTovikItem last_tovik_requirement_item(const AwardRegistries& awards);

// The text of a level with a fixed character (its rank when `rank`, else
// its name); none for other levels or outside a level.
std::optional<std::string> fixed_character_text(const ProfileLevelContext& context,
                                                const ProfileTextLookup& lookup, bool rank);
std::string profile_agent_name(const AgentData& agent, const ProfileLevelContext& context,
                               const ProfileTextLookup& lookup);
std::string profile_rank_string(const AgentData& agent, const ProfileLevelContext& context,
                                const ProfileTextLookup& lookup, const AwardRegistries& awards,
                                const RankRowAddress& rank_row_address);

std::vector<ProfileRatingRow> agent_rating_rows(const AgentData& agent,
                                                std::span<const std::uint8_t> rating_bytes,
                                                const AwardRegistries& awards);

std::string level_key(std::string_view name);
std::vector<std::string> level_objective_names(const AwardRegistries& awards,
                                               const StringPool& pool, std::string_view name);
std::string pool_key_text(const StringPool& pool, std::int32_t id);
// ASCII case-blind; the pattern's characters before its '*' are compared
// from the start, those after it from the ends, each walk stopping at the
// shorter text.
bool profile_pattern_match(std::string_view pattern, std::string_view text);

std::int32_t save_size_kb(std::int32_t bytes, bool formatted);
// Whether one of the card's entry names is an agent save; the options are
// those of the agent file name decoder.
bool card_has_agent_save(bool flag1, bool flag2, bool flag3, std::span<const std::string> names,
                         bool decode_enabled, std::uint32_t decode_range);

// Checks the lists against the record's counts, clears the progress and
// rebuilds one level record per registered level.
void reset_agent_profile(AgentData& agent, AgentLoadState& state);

}  // namespace tovik
