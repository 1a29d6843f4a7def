/*
 * Keeps running totals and a per-level copy side by side, so a level is undone by subtraction.
 */
#include "agent_statistics.h"

namespace tovik {

void AgentStatistics::add(std::uint8_t counter, std::int32_t amount) {
    if (counter > kLastCounter || amount <= 0) return;
    const auto added = static_cast<std::uint32_t>(amount);
    words[counter] += added;
    if (counter < kBanked) words[kLevelBank + counter] += added;
}

std::uint32_t AgentStatistics::value(std::uint8_t counter) const {
    return counter > kLastCounter ? 0 : words[counter];
}

void AgentStatistics::undo_level() {
    // Must run before the bank is cleared: a counter at 12 with 5 banked returns to 7.
    for (std::uint8_t i = 0; i < kBanked; ++i) words[i] -= words[kLevelBank + i];
    for (std::size_t w = kLevelBank; w <= kLastCounter; ++w) words[w] = 0;
    for (std::size_t w = 39; w <= 46; ++w) words[w] = 0;
}

}  // namespace tovik
