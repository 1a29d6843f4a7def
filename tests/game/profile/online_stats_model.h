#pragma once
// The cases and records of the Python model of the online statistics record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik::test {

struct OnlineStatsModelCase {
    std::string name;
    std::array<std::uint8_t, 252> initial;
    std::optional<std::uint32_t> rank;
    std::array<std::uint32_t, 31> counters;
    std::vector<std::uint8_t> ratings;
    std::vector<std::uint8_t> awards;
    std::array<std::uint8_t, 192> block;
    std::array<std::uint8_t, 252> expected;
};

extern const std::vector<OnlineStatsModelCase> kOnlineStatsModel;

}  // namespace tovik::test
