#pragma once
// The agent's statistics between the front end's record and the level's
// combat: the combat starts from the record's block when the front end ran
// the level (a zeroed block otherwise), and in a LAN level the block the
// combat counted goes back into the record before the record is encoded,
// and out to the other consoles every 3 seconds of game time, whose scores
// rows read it.
//
// Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "agent_statistics.h"

namespace tovik {
class CombatPlaySession;
class FrontendSession;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct FrameLoop;

// Bytes +08 to +c3 of an agent record: the 31 counters, then the level's
// two 32-byte blocks (words 31..46), little-endian.
inline constexpr std::size_t kAgentStatisticsBytes = 188;
inline constexpr std::size_t kAgentStatisticsOffset = 0x08;
using AgentStatisticsBlock = std::array<std::uint8_t, kAgentStatisticsBytes>;

AgentStatistics agent_statistics_of_block(std::span<const std::uint8_t, kAgentStatisticsBytes> block);
AgentStatisticsBlock agent_statistics_block(const AgentStatistics& statistics);

// The combat's statistics at the level's start: the record's block when the
// front end ran the level, else all zero. A record too short for the block
// raises.
AgentStatistics level_start_statistics(std::span<const std::uint8_t> agent_record, bool frontend_ran);

// The play flow's pending agent state into the front end's record before
// it is encoded: the combat's block replaces the record's counters (its
// objective words are or-ed in), so flushing again adds nothing. Nothing
// without a block.
void flush_play_flow(FrontendSession& frontend, const std::optional<AgentStatistics>& statistics);

// The level's start on the agent: once the front end's record has begun the
// level (the agent's level start clears its level counters), the
// combat counts on from that record rather than from the copy it took when
// it was set up, before the level began. Nothing without the combat's
// counters; they are written in place, so whoever holds them keeps them.
void seat_level_statistics(std::optional<AgentStatistics>& counters, const FrontendSession& frontend);

// The level's end on the agent: the combat's counts go into the front end's
// record, `record_level` (the agent's level end) then writes the level's
// result there, and the combat takes the record back as it stands, so the
// debrief's pages read the level's counts and a later flush adds nothing
// the level end did not. Without counters only `record_level` runs.
void hand_level_statistics(FrontendSession& frontend, std::optional<AgentStatistics>& counters,
                           const std::function<void()>& record_level);

// An encode of the front end's record that flushes the play flow first.
std::function<std::vector<std::uint8_t>()> flushed_before(std::function<std::vector<std::uint8_t>()> encode,
                                                          FrontendSession& frontend,
                                                          CombatPlaySession& combat);

// Marks the local client's slot and the slot of each remote human (by its
// key's client) that were not yet seen; true when any was marked. Slots
// outside the four are left alone.
bool mark_first_seen(std::array<bool, 4>& seen, std::uint32_t local_client,
                     std::span<const std::uint32_t> remote_human_keys);

// A LAN level with the front end and the combat: after each LAN frame the
// stats timer runs (not while the in-level GUI holds the world), and when
// it is due the block is flushed, the statistics-only agent data encoded,
// sent to every console and reported as "LAN AgentData stats sent for
// client C at frame F". With `headless_loadout` (a loadout given without
// its screen) first, whenever the local player or a remote human is first
// seen, the whole record is flushed, encoded, sent and reported as "LAN
// AgentData full sent for client C at frame F (...)". Everything outlives
// the loop's frames.
void install_lan_agent_stats(FrameLoop& loop, lan::LanNetCore& core, FrontendSession& frontend,
                             CombatPlaySession& combat, bool headless_loadout);

}  // namespace tovik::play
