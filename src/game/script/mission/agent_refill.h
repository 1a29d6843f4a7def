#pragma once
// Refilling an agent: the level records, statistics, unlocks, awards and
// rank recomputed from the award tables, with the AWARDS script's
// awards::SetAwardsAndBonuses run through the refill host.

#include <cstddef>
#include <cstdint>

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

// 5 x (stat[14] + stat[15]) plus the points of the objectives done, the
// ratings reached and the awards earned.
std::int32_t agent_rank_points(const AgentData& record, const AgentLoadState& state,
                               const AwardTables& tables);

}  // namespace tovik
