#pragma once
// The AgentData packet in which the machines of a network game show each
// other their agents: a statistics-only form and a full record with the
// level times and the name. The decoder reads a peer's bytes: every field is
// bound-checked and a malformed packet is refused whole.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "agent_data.h"
#include "agent_load_state.h"
#include "award_registries.h"

namespace tovik {

inline constexpr std::size_t kAgentDataPacketLimit = 256;
inline constexpr std::uint8_t kAgentDataClientSlots = 4;

struct AgentDataUpdate {
    std::uint8_t client = 0;
    std::uint8_t kind = 0;  // 0 full record, else statistics only
    std::uint8_t continuing = 0;
    std::array<std::uint32_t, 8> objective_set_a{};
    std::array<std::int32_t, 31> statistics{};
    std::vector<std::int32_t> level_times;
    std::string name;
    std::uint32_t level_time_word = 0;
    std::uint8_t success = 0;
    std::array<std::int32_t, 17> statistics_14_to_30{};
    bool operator==(const AgentDataUpdate&) const = default;
};

std::vector<std::uint8_t> encode_agent_data(std::uint8_t client, std::uint8_t kind,
                                            std::uint8_t continuing, const AgentData& record,
                                            const AgentLoadState& state);
AgentDataUpdate decode_agent_data(std::span<const std::uint8_t> packet,
                                  std::size_t expected_level_count);

// Applies a decoded packet to the record of its client slot and marks the
// slot updated. The work is done on copies of the record and its load state,
// which replace the slot's only when every step passed: a failure leaves the
// slot as it was, shown profile included, and unmarked.
void apply_agent_data_update(const AgentDataUpdate& update, AgentData& record,
                             AgentLoadState& state, const AwardTables& tables,
                             const AgentRefillHost& refill_host, bool& updated);

}  // namespace tovik
