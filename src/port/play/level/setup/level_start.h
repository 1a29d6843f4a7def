#pragma once
// Where and how the player starts a level, the length of one world step, the
// level's NPC roster and its path node graph, and whether the CPU partner can
// move in the level.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "npc_node_graph.h"
#include "npc_roster.h"
#include "play_options.h"
#include "population.h"
#include "solo_actor_records.h"

namespace tovik::play {

// The step lengths of a --dt-trace file: one hexadecimal word a line, the
// bits of a positive finite float. "Cannot read dt trace", "Invalid dt trace
// line: ", "dt trace values must be positive: ", "Empty dt trace".
std::vector<float> read_dt_trace(const std::filesystem::path& path);

// The start configuration from spawn 0 of the population with record 0's
// health and armour words; the skeleton name gives the sex code.
SoloActorConfig player_start_config(const Population& population, std::string_view skeleton);

// The step time settled from the gameplay rate, --dt, --dt-trace and
// --measured-dt (which sets --max-steps to 1).
struct StepTime {
    float dt = 1.0f / 60.0f;
    std::vector<float> trace;
    bool fixed_step = false;
};
StepTime settle_step_time(PlayOptions& options, bool gameplay_60);

// --start replaces the spawn; prints "Diagnostic start override: ...".
void apply_diagnostic_start(SoloActorConfig& config, const PlayOptions& options, std::ostream& out);

struct LevelRoster {
    std::vector<NpcRosterEntry> entries;
    std::int32_t serial_after = 0;  // the serial counter after the roster's AI
};
// Builds the roster from --npc-serial (0 when absent) and prints "NPC roster: ".
LevelRoster build_level_roster(const Population& population, const PlayOptions& options,
                               std::ostream& out);

struct LevelNodeGraph {
    NpcNodeGraph graph;
    std::int32_t own_count = 0;
    std::int32_t overlay_first = -1;
    std::int32_t count_after = 0;
};
// The level's nodes; with the CPU partner the level's co-op link overlay
// (unless --no-coop-link-overlay; its line goes to `out`) and, with its
// breadcrumbs, room for 4096 more nodes and a co-op link list per level node.
LevelNodeGraph build_level_node_graph(const Population& population, const PlayOptions& options,
                                      bool partner_on, const std::string& level, std::ostream& out);

// Turns the partner off (printing why) when none of the level's own nodes is
// a Nav node (flag 0x80). Returns whether the partner stays on.
bool partner_has_nav_nodes(const LevelNodeGraph& nodes, const std::string& mission, bool partner_on,
                           std::ostream& out);

// The first overlay node; else, with the partner and breadcrumbs on, where
// the breadcrumb nodes begin; else -1.
std::int32_t partner_only_node_index(const LevelNodeGraph& nodes, bool partner_on,
                                     bool breadcrumbs);

}  // namespace tovik::play
