#pragma once
// The agent record's parts counters (+b5c, +b68 and +b6c) and the unlock
// points the refill computes from the agent and the level data: the one sum
// behind both the parts filter and the refill's rank points.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "agent_data.h"

namespace tovik {

inline constexpr std::size_t kAgentUnlockedPartCount = 0xB5C;
inline constexpr std::size_t kAgentNewPartsUnlocked = 0xB68;
inline constexpr std::size_t kAgentLockedPartCount = 0xB6C;

// The agent's award lists: one status byte per element (0 not earned).
using AgentExtras = std::array<std::vector<std::uint8_t>, 5>;

// What a level's tables give for unlock points.
struct AgentLevelData {
    struct Objective {
        std::int32_t bit = 0;
        std::int32_t value = 0;
    };
    struct Rating {
        std::int32_t score_type = 0;
        std::int32_t value = 0;
        std::int32_t threshold = 0;
    };
    std::vector<Objective> objectives;
    std::vector<Rating> ratings;
    // The first value of entry i of award list k.
    std::array<std::vector<std::int32_t>, 5> award_values;
};

// 5 x (stat 14 + stat 15), plus the value of every objective whose bit is
// set in the agent's objective bits, of every rating whose statistic reaches
// its threshold and of every award element the agent has earned.
std::int32_t agent_unlock_points(const AgentData& agent, const AgentExtras& extras,
                                 const AgentLevelData& level);

}  // namespace tovik
