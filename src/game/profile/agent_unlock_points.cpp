/*
 * Adds up an agent's unlock points from two statistics, objective bits, ratings and earned awards,
 * reading the agent without changing it. Indexes from the level data are checked before use, and a
 * bad one throws instead of giving a partial sum.
 */
#include "agent_unlock_points.h"

#include "binary_writer.h"

#include <stdexcept>
#include <string>

namespace tovik {
namespace {

[[noreturn]] void refill_error(const std::string& text) {
    throw std::runtime_error("Agent refill: " + text);
}

}  // namespace

std::int32_t agent_unlock_points(const AgentData& agent, const AgentExtras& extras,
                                 const AgentLevelData& level) {
    // The console adds in 32-bit words: the sum wraps.
    std::uint32_t points = 5u * (static_cast<std::uint32_t>(agent.stat(14)) +
                                 static_cast<std::uint32_t>(agent.stat(15)));
    for (const auto& objective : level.objectives) {
        // Objective bit 0 sits in word 33, byte offset 132. Bit 37 gives word 34, offset 136, and
        // is bit 5 there. The bounds below admit words 2 to 48, so bit 511 is the highest
        // accepted.
        const long word = 33 + objective.bit / 32;  // division toward zero
        if (4 * word < 8 || 4 * word + 4 > 196)
            refill_error("an objective bit lies outside +8..+c3");
        const auto bits =
            static_cast<std::uint32_t>(agent.word(static_cast<std::size_t>(4 * word)));
        if ((bits >> (static_cast<std::uint32_t>(objective.bit) & 31)) & 1)
            points += static_cast<std::uint32_t>(objective.value);
    }
    for (const auto& rating : level.ratings) {
        // Statistic n lies at offset 8 + 4n, so these two are the words at +c4 and +cc, around the
        // level count.
        if (rating.score_type == 47 || rating.score_type == 49)
            refill_error("a rating reads the level vector's pointer words");
        if (rating.score_type < 0 ||
            8 + 4 * static_cast<long>(rating.score_type) + 4 > static_cast<long>(kAgentRecordSize))
            refill_error("a rating's score type reads past the agent record");
        if (agent.stat(rating.score_type) >= rating.threshold)
            points += static_cast<std::uint32_t>(rating.value);
    }
    for (std::size_t k = 0; k < extras.size(); ++k) {
        for (std::size_t i = 0; i < extras[k].size(); ++i) {
            // Unearned elements are skipped before the bound check, so a status list may run past
            // the award list if its surplus is zero.
            if (extras[k][i] == 0) continue;
            if (i >= level.award_values[k].size())
                refill_error("an earned award element has no entry in the level's award list");
            points += static_cast<std::uint32_t>(level.award_values[k][i]);
        }
    }
    return static_cast<std::int32_t>(points);
}

}  // namespace tovik
