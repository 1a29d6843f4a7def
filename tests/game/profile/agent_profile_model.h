#pragma once
// The registries, records and answers of the Python model of the agent
// profile accessors.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tovik::test {

struct AgentProfileModelObjective {
    std::int32_t key, bit, points;
};

struct AgentProfileModelRating {
    std::int32_t id, points, statistic, low, threshold, extra;
};

struct AgentProfileModelCase {
    std::string name;
    std::array<std::uint8_t, 2936> record;
    std::vector<std::vector<std::uint8_t>> earned;  // per award kind
    std::int32_t clp;
    std::vector<std::int32_t> percentages;
};

extern const std::vector<AgentProfileModelObjective> kAgentProfileModelObjectives;
extern const std::vector<AgentProfileModelRating> kAgentProfileModelRatings;
extern const std::vector<std::vector<std::int32_t>> kAgentProfileModelAwardPoints;
extern const std::vector<AgentProfileModelCase> kAgentProfileModel;

}  // namespace tovik::test
