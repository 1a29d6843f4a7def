#pragma once
// Parts an agent has not unlocked yet: the front end's part rows each need a
// number of unlock points, and an agent may have rows unlocked one by one.
// The agent screens hide the locked parts from the part cache while editing;
// setting up an agent's data makes sure its three patch textures are ones it
// may wear.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "agent_unlock_points.h"

namespace tovik {

inline constexpr std::uint32_t kSettlePatchTextures = 0x405a60;

// One of the front end's part rows.
struct AgentPartRow {
    std::string name;
    std::int32_t unlock_points = 0;
    std::int32_t extra = 0;
};

// Throws std::runtime_error "Appearance parts 00405a60: " + text.
[[noreturn]] void raise_appearance_parts_error(std::string_view text);

// The same from known points; remembers the number of locked rows and flags
// new unlocks when it shrank.
std::vector<std::int32_t>& filter_agent_parts(std::vector<std::int32_t>& out, AgentData& agent,
                                              const AgentExtras& extras,
                                              const std::vector<AgentPartRow>& rows,
                                              std::int32_t points);
// The rows needing more than `points`, in row order.
std::vector<std::int32_t>& parts_above_points(std::vector<std::int32_t>& out,
                                              const std::vector<AgentPartRow>& rows,
                                              std::int32_t points);

// Moves each PATC1..PATC3 texture of the block that is locked or unknown to
// the next available number (at most 32 tries).
void settle_patch_textures(std::uint8_t* block, std::size_t size,
                           const std::vector<std::string>& locked_names,
                           const std::vector<std::string>& all_names);

// The name's first five characters (up to a NUL in it) equal the block's
// bytes at `offset`.
bool block_name_equals(const std::uint8_t* block, std::size_t size, std::size_t offset,
                       std::string_view name);

}  // namespace tovik
