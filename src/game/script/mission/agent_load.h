#pragma once
// Loading an agent from its save stream: every version the game wrote, each
// read bounded by the card buffer, the strings checked for their NULs and
// the end of their fields, and version 17's check word verified.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent_data.h"
#include "agent_load_state.h"
#include "agent_save.h"

namespace tovik {

// What the front end knows of the memory card when it loads an agent.
struct AgentCardStatus {
    AgentCardNaming naming;
    bool has_agents = false;  // the card holds saved agents
    std::uint32_t card_word = 0;
};

// Reads the named file into the buffer; false when it cannot.
using AgentCardReader =
    std::function<bool(std::string_view file_name, std::span<std::uint8_t> buffer)>;

struct AgentLoadResult {
    std::int32_t status = 1;  // 0 loaded, 1 nothing read, 2 refused at a check
    std::string file_name;
    bool attempted = false;
    std::uint64_t position = 0;
    bool version_3_or_later = false;
};

AgentLoadResult load_agent_profile(std::span<std::uint8_t> stream, AgentData& record,
                                   const std::optional<std::string>& agent_name, std::int32_t slot,
                                   AgentLoadState& state, const AgentCardStatus& card,
                                   const AgentCardReader& reader);

// Reads a stream already in the buffer (steps after the card read).
AgentLoadResult read_agent_stream(std::span<std::uint8_t> stream, AgentData& record,
                                  std::int32_t slot, AgentLoadState& state);

}  // namespace tovik
