/*
 * Settles what a level starts from: the player's actor configuration, the length of a step, the
 * NPC roster and the node graph with its partner-only additions. The functions keep no state and
 * hand their results back, though settle_step_time also writes to the options. Order matters in
 * two places: the diagnostic start overwrites a configuration already filled by
 * player_start_config, and the partner's node questions are answered from the counts
 * build_level_node_graph recorded.
 */
#include "level_start.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "appearance_block.h"
#include "coop_breadcrumbs.h"
#include "coop_overlay.h"
#include "script_file_lines.h"

namespace tovik::play {

namespace {

[[noreturn]] void level_start_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr float kNativeStep = 0.0333667f;  // the console's 29.97 Hz frame
constexpr std::uint32_t kNavNode = 0x80;


}  // namespace

// Each line is the bit pattern of one float in hexadecimal, not a decimal number: 3F800000 gives a
// step of 1.0 second. This keeps a recorded step exact to the last bit.
std::vector<float> read_dt_trace(const std::filesystem::path& path) {
    std::vector<float> trace;
    for (const std::string& line : read_script_file_lines(path, "Cannot read dt trace")) {
        std::size_t used = 0;
        const unsigned long long word = script_stoul(line, used, 16);
        if (used != line.size() || word > 0xFFFFFFFFull) level_start_fail("Invalid dt trace line: " + line);
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(word));
        // Written as a negated comparison so that NaN is refused along with zero and negatives;
        // isfinite then stops infinity, such as 7F800000.
        if (!(value > 0.0f) || !std::isfinite(value))
            level_start_fail("dt trace values must be positive: " + line);
        trace.push_back(value);
    }
    // An empty trace is refused, so callers can take an empty vector to mean that no trace was
    // given.
    if (trace.empty()) level_start_fail("Empty dt trace");
    return trace;
}

SoloActorConfig player_start_config(const Population& population, std::string_view skeleton) {
    const NpcSpawn spawn = resolve_npc_spawn(population, 0);
    SoloActorConfig config;
    config.position = {spawn.position.x, spawn.position.y, spawn.position.z, 1.0f};
    config.spawn_transform.rows = npc_spawn_matrix(spawn);
    config.spawn_transform.present = 1;
    const PopulationBasis& b = spawn.basis;
    // The heading comes from two entries of the spawn basis: b[3] = 0 and b[4] = 1 give 0 degrees,
    // b[3] = -1 and b[4] = 0 give 90.
    config.yaw_degrees = std::atan2(-b[3], b[4]) * 180.0f / 3.1415927f;
    // Record 0's health and armour words: an actor with an animation model
    // cannot be made without them.
    const PopulationNpc& record0 = population.npcs.at(0);
    config.population_parameters.health = static_cast<std::int32_t>(record0.health);
    config.population_parameters.armour = static_cast<std::int32_t>(record0.armor);
    config.population_parameters.present = 1;
    config.health_flag = skeleton_code(skeleton);
    config.start_value = std::numeric_limits<float>::lowest();
    return config;
}

StepTime settle_step_time(PlayOptions& options, bool gameplay_60) {
    StepTime step;
    step.dt = gameplay_60 ? 1.0f / 60.0f : kNativeStep;
    if (!options.dt_trace.empty()) step.trace = read_dt_trace(std::filesystem::path(options.dt_trace));
    if (options.dt && !step.trace.empty())
        level_start_fail("--dt and --dt-trace exclude each other");
    if (options.dt) {
        if (!std::isfinite(*options.dt) || !(*options.dt > 0.0f))
            level_start_fail("--dt must be positive");
        step.dt = *options.dt;
    }
    // The first traced value replaces the default, so the step's dt agrees with the trace from the
    // start.
    if (!step.trace.empty()) step.dt = step.trace.front();
    if (options.measured_dt) {
        if (!step.trace.empty())
            level_start_fail("--measured-dt and --dt-trace both set the step's dt");
        options.max_steps = 1;
    }
    step.fixed_step = options.dt.has_value() || !step.trace.empty();
    return step;
}

void apply_diagnostic_start(SoloActorConfig& config, const PlayOptions& options, std::ostream& out) {
    if (!options.start) return;
    const std::array<float, 4>& s = *options.start;
    // The authored transform is dropped along with the position and yaw, so no part of the old
    // placement stays beside the new one. Health, armour and the other fields are kept.
    config.spawn_transform = SoloActorSpawnTransform{};
    config.position = {s[0], s[1], s[2], 1.0f};
    config.yaw_degrees = s[3];
    out << "Diagnostic start override: (" << s[0] << ", " << s[1] << ", " << s[2] << ") yaw "
        << s[3] << "\n";
}

LevelRoster build_level_roster(const Population& population, const PlayOptions& options,
                               std::ostream& out) {
    const std::int32_t serial = options.npc_serial.value_or(0);
    LevelRoster roster;
    roster.entries = npc_roster(population, serial);
    std::int32_t ai = 0;
    std::int32_t on_path = 0;
    for (const NpcRosterEntry& entry : roster.entries) {
        if (entry.kind != 2) continue;
        ++ai;
        if (entry.start_on_chain) ++on_path;
    }
    out << "NPC roster: " << roster.entries.size() << " records, " << ai << " AI (" << on_path
        << " on Path nodes), all AI inactive at load; actor serial counter " << serial
        << (options.npc_serial ? "" : " (fresh-boot counter assumed)") << "\n";
    // Only AI records use up a serial: a counter of 5 and three AI records leave 8.
    roster.serial_after = serial + ai;
    return roster;
}

LevelNodeGraph build_level_node_graph(const Population& population, const PlayOptions& options,
                                      bool partner_on, const std::string& level, std::ostream& out) {
    LevelNodeGraph nodes;
    nodes.graph = build_node_graph(population.nodes);
    // Counted before the overlay can add nodes, so it marks where the level's own nodes end.
    nodes.own_count = nodes.graph.node_count();
    const CoopOverlay* overlay =
        partner_on && options.coop_link_overlay ? coop_overlay_for_level(level) : nullptr;
    if (overlay != nullptr) {
        nodes.overlay_first = coop_build_overlay(nodes.graph, *overlay);
        out << "Coop partner (port-only): co-op link overlay for " << level << ": "
            << overlay->nodes.size() << " nodes from index " << nodes.overlay_first << ", "
            << overlay->links.size() << " links (partner routes only)\n";
    }
    // Counted after the overlay but before the breadcrumb room is reserved, so without an overlay
    // it is the index partner-only nodes start from.
    nodes.count_after = nodes.graph.node_count();
    if (partner_on && options.coop_breadcrumbs) {
        coop_reserve_breadcrumb_room(nodes.graph, nodes.own_count, CoopPartnerTuning{});
    }
    return nodes;
}

bool partner_has_nav_nodes(const LevelNodeGraph& nodes, const std::string& mission, bool partner_on,
                           std::ostream& out) {
    if (!partner_on) return false;
    // Only the level's own nodes are searched; a Nav node brought by the overlay does not count.
    for (std::int32_t i = 0; i < nodes.own_count; ++i) {
        if ((nodes.graph.node(i).flags & kNavNode) != 0) return true;
    }
    out << "CPU partner (port-only): none in " << mission << ": the level has no Nav node to move by\n";
    return false;
}

std::int32_t partner_only_node_index(const LevelNodeGraph& nodes, bool partner_on,
                                     bool breadcrumbs) {
    // The overlay wins because its nodes come before any breadcrumbs. With no overlay, 40 nodes
    // and breadcrumbs on, the answer is 40; -1 means the graph has no partner-only nodes.
    if (nodes.overlay_first >= 0) return nodes.overlay_first;
    if (partner_on && breadcrumbs) return nodes.count_after;
    return -1;
}

}  // namespace tovik::play
