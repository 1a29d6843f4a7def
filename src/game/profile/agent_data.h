#pragma once
// The 2936-byte agent record in the console game's little-endian layout
// (statistics at +8, objective bits at +84, the level count at +c8, the
// name at +8ac, the parts counters at +b5c, +b68 and +b6c), saved on the
// memory card and sent over the LAN, with the agent's vector of
// individually unlocked part rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovik {

struct AgentLoadState;
struct AwardRegistries;

inline constexpr std::size_t kAgentRecordSize = 2936;

struct AgentData {
    std::array<std::uint8_t, kAgentRecordSize> record{};
    // The rows unlocked one by one; +b5c counts the ones in use.
    std::vector<std::int32_t> unlocked_part_rows;

    // The record's 32-bit words (little-endian, as the save stream holds
    // them); an offset whose word passes the record fails.
    std::int32_t word(std::size_t offset) const;
    void set_word(std::size_t offset, std::int32_t value);
    // Statistic i (the word at +8 + 4i).
    std::int32_t stat(int i) const;

    // Sets the record and its state to a new agent's for the registries
    // (agent_profile.cpp).
    void initialize(AgentLoadState& state, const AwardRegistries& awards);
};

}  // namespace tovik
