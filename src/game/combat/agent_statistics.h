#pragma once
// The local agent's statistics: 32-bit counters that belong to the agent's
// data (shots, hits, knockouts, kills, deaths). Words 0..30 are the counters;
// words 18..30 are also the level bank of counters 0..12 (word 18 + i holds
// what counter i gained since the level began); words 39..46 are further
// words of the level, cleared with that bank. The console adds through
// 00333f10.

#include <array>
#include <cstdint>

namespace tovik {

struct AgentStatistics {
    static constexpr std::uint8_t kLastCounter = 30;
    static constexpr std::uint8_t kLevelBank = 18;  // word of counter 0's level part
    static constexpr std::uint8_t kBanked = 13;     // counters 0..12 are banked

    std::array<std::uint32_t, 47> words{};

    // Nothing for a counter above 30 or an amount of 0 or less; counters
    // 0..12 also add into their level word. Both wrap around.
    void add(std::uint8_t counter, std::int32_t amount);
    // 0 for a counter above 30.
    std::uint32_t value(std::uint8_t counter) const;
    // Takes the level's part back out of counters 0..12, then clears the
    // level bank and words 39..46.
    void undo_level();
};

}  // namespace tovik
