#pragma once
// Refilling an agent: the level records, statistics, unlocks, awards and
// rank recomputed from the award tables, with the AWARDS script's
// awards::SetAwardsAndBonuses run through the refill host.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "agent_data.h"
#include "agent_load_state.h"
#include "award_registries.h"

namespace tovik {

struct AgentRankResult {
    std::uint64_t rank = 0;
    bool reached = false;
    bool operator==(const AgentRankResult&) const = default;
};

AgentRankResult refill_agent(AgentData& record, AgentLoadState& state, const AwardTables& tables,
                             bool force, bool recount, const AgentRefillHost& host);

// Sets the unlock bit an award's extra names: 10000 and up a special bonus,
// otherwise a weapon index looked up through the weapons' key texts; a
// negative extra unlocks nothing.
void agent_unlock(AgentData& record, const AwardTables& tables, std::int32_t extra);

// Sets bit `bit` of the bit words from `base` on (+84 objective set A, +a4
// set B, +b08 the unlock bits).
void set_agent_record_bit(AgentData& record, std::size_t base, std::int32_t bit);

// The bit of the first tables objective whose key is the name's (ASCII
// case-blind); 0 when none matches or its bit is negative.
std::int32_t objective_bit_by_name(const AwardTables& tables, std::string_view name);

// Once every requirement of an award is complete, the award is earned (2
// when forced, else 1 when it was open) and its extra unlocked.
void refresh_award_element(AgentData& record, const AwardTables& tables, AgentAwardElement& element,
                           std::int32_t extra, bool force);

// 5 x (stat[14] + stat[15]) plus the points of the objectives done, the
// ratings reached and the awards earned.
std::int32_t agent_rank_points(const AgentData& record, const AgentLoadState& state,
                               const AwardTables& tables);

// Writes a newly created agent; its answer is the creation's result.
struct AgentSaveHost {
    std::function<std::int32_t(AgentData&, AgentLoadState&)> save;
};

// A new agent for the registered levels, refilled, in `slot`; saved when
// both save selectors are 0.
std::int32_t create_agent(AgentData& record, AgentLoadState& state, const AwardTables& tables,
                          std::int32_t slot, std::int32_t first_selector,
                          std::int32_t second_selector, const AgentRefillHost& refill_host,
                          const AgentSaveHost& save_host);

struct AgentLevelResult {
    std::string level_name;
    bool success = false;
    bool mode = false;  // the second mode: its best time and objective set
    std::array<std::uint32_t, 8> first_objectives{};
    std::array<std::uint32_t, 8> second_objectives{};
};

// What the end of a level asks of the play session.
struct AgentEndLevelHost {
    std::function<float()> mission_clock;
    std::function<void(AgentData&, AgentLoadState&)> refill;
    std::function<void(AgentData&, AgentLoadState&)> parts_tail;
};

// Records a finished level: completions, best times, the minima of the two
// statistics and the level's "_COMPLETED" objective, then refills.
void end_agent_level(AgentData& record, AgentLoadState& state, const AwardTables& tables,
                     const AgentLevelResult& result, const AgentEndLevelHost& host);

// Writes the name at +8ac; a set changed flag marks the record changed and
// is cleared.
void set_agent_name(AgentData& record, std::string_view name, bool& changed);

}  // namespace tovik
