#pragma once
// The award registries that the AWARDS script declares in awards::Init, as
// recorded and resolved against the string pool: weapons, objectives,
// levels, ranks, ratings, the five award lists and the Tovik requirements.
// Plain data, shared read-only once built; the agent profile reads it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent_load_state.h"
#include "string_pool.h"

namespace tovik {

// The pool row of a registry name: -1 for an absent name and for one that is
// not in the pool or that no pool key could hold (over 15 characters, or a
// byte outside 0x20..0x7e).
std::int32_t award_pool_key(const StringPool& pool, const std::optional<std::string>& name);

struct AwardWeaponRow {
    std::int32_t name_key = -1;
    std::int32_t unlock_bit = 0;
    std::int32_t weapon_index = 0;
};

// `value` is the points an achieved objective adds.
struct AwardObjectiveRow {
    std::int32_t name_key = -1;
    std::int32_t objective_bit = 0;
    std::int32_t value = 0;
};

// `second_key` names the first requirement (requirement j is second_key + j),
// `third_value` counts the requirements, `first_value` is the points;
// `extra` is -1, a weapon index or 10000 + a special bonus type.
struct AwardListRow {
    std::int32_t name_key = -1;
    std::int32_t second_key = -1;
    std::int32_t third_value = 0;
    std::int32_t extra = -1;
    std::int32_t first_value = 0;
};

// `first_value` is the points; the statistic named by `score_type` rates 0
// at `third_value` and 100 at `fourth_value`.
struct AwardRatingRow {
    std::int32_t name_key = -1;
    std::int32_t first_value = 0;
    std::uint8_t score_type = 0;
    std::int32_t third_value = 0;
    std::int32_t fourth_value = 0;
    std::int32_t extra = -1;
};

struct AwardLevelRow {
    std::int32_t name_key = -1;
    std::int32_t unlock_bit = 0;
    std::int32_t fourth_value = -1;
    std::int32_t first_value = 0;
    std::int32_t second_value = 0;
};

struct AwardRankRecord {
    std::optional<std::string> name;
    std::int32_t position = 0;
    std::int32_t value = 0;
    std::int32_t extra = -1;
    std::array<char, 16> text{};
    bool text_present = false;
    std::int32_t title_key = -1;
};

struct AwardTovikRequirementRow {
    std::int32_t name_key = -1;
    std::optional<std::string> name;
    std::int32_t first_value = 0;
    std::int32_t second_value = 0;
    std::int32_t third_value = 0;
    std::int32_t weapon_index = -1;
};

struct AwardRegistries {
    std::vector<AwardWeaponRow> weapons;
    std::vector<AwardObjectiveRow> objectives;
    std::array<std::uint32_t, 8> objective_set_a{};
    std::array<std::uint32_t, 8> objective_set_b{};
    // Special ratings, commendations, medals, bonus levels, Tovik awards.
    std::array<std::vector<AwardListRow>, kAgentAwardKinds> award_lists;
    std::vector<AwardRatingRow> ratings;
    std::vector<AwardLevelRow> levels;
    std::vector<AwardRankRecord> ranks;
    std::vector<AwardRankRecord> dossiers;
    std::vector<AwardTovikRequirementRow> tovik_requirements;
    std::int32_t objective_counter = 0;
    std::int32_t unlock_counter = 6;

    // The weapon index of the weapons entry whose name key is the text's
    // pool key; -1 for an absent text, one not in the pool, or no weapon.
    std::int32_t weapon_index(const StringPool& pool, const std::optional<std::string>& name) const;
};

// The registries with pool keys replaced by their key texts, as the front
// end and the awards host read them.
struct AwardTableLevel {
    std::string key;
    std::int32_t first_value = 0;
    std::int32_t second_value = 0;
    bool operator==(const AwardTableLevel&) const = default;
};

struct AwardTableObjective {
    std::string key;
    std::int32_t objective_bit = 0;
    std::int32_t value = 0;
    bool operator==(const AwardTableObjective&) const = default;
};

struct AwardTableListEntry {
    std::string key;
    std::int32_t extra = -1;
    std::int32_t first_value = 0;
    bool operator==(const AwardTableListEntry&) const = default;
};

struct AwardTableRating {
    std::int32_t first_value = 0;
    std::uint8_t score_type = 0;
    std::int32_t fourth_value = 0;
    std::int32_t extra = -1;
    bool operator==(const AwardTableRating&) const = default;
};

struct AwardTableRank {
    std::int32_t value = 0;
    std::int32_t extra = -1;
    bool operator==(const AwardTableRank&) const = default;
};

struct AwardTableWeapon {
    std::string key;
    std::int32_t unlock_bit = 0;
    std::int32_t weapon_index = 0;
    bool operator==(const AwardTableWeapon&) const = default;
};

struct AwardTables {
    std::vector<AwardTableLevel> levels;
    std::vector<AwardTableObjective> objectives;
    std::array<std::vector<AwardTableListEntry>, kAgentAwardKinds> award_lists;
    std::vector<AwardTableRating> ratings;
    std::vector<AwardTableRank> ranks;
    std::vector<AwardTableWeapon> weapons;
    std::vector<std::string> weapon_keys;
    // One empty string when a name of the award lists, the weapons or the
    // weapon names was not in the pool.
    std::vector<std::string> missing;
};

}  // namespace tovik
