#pragma once
// The play session's side of a LAN level's start: taking the front end's
// core and starting its background load pump before the level setup, the
// authored NPCs bound to the network before the mission scripts run, the
// joiner's registration of authored NPC blocks, the weapons of an authored
// NPC's named character record and the printing of the core's queued
// diagnostic lines.
//
// Game thread only; the steps that touch the core while the pump may run
// do so in a load transaction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

#include "npc_network_control.h"

namespace tovik {
class MissionScriptHost;
}  // namespace tovik

namespace tovik::play::netbind {

// The level's network start state.
struct NetworkLevelStart {
    lan::LanNetCore* core = nullptr;  // none in a single-player level
    bool network_game = false;
    bool session_host = false;
    // The time of the last network tick; none so the first frame ticks nothing.
    std::optional<double> last_network_tick;
};

// What the level pass knows when the front end hands the level over.
struct NetworkLevelHandOver {
    lan::LanNetCore* frontend_core = nullptr;
    bool loadout_screen = false;    // --gui-overlay's loadout screen
    bool headless_loadout = false;  // --loadout has entries
    // Moves the front end's local AgentData record to a client's slot.
    std::function<void(std::uint32_t client)> move_local_agent_data;
};

void begin_network_level_load(NetworkLevelStart& start, const NetworkLevelHandOver& hand_over,
                              std::ostream& out);

// Binds every authored figure to the network (in a load transaction of the
// core) and starts the mission scripts; with `defer_start_handlers` (a
// loadout runs first) the level start handlers wait for the loadout flow.
void start_authored_npcs(NpcNetworkBinding& binding, MissionScriptHost* scripts,
                         bool defer_start_handlers);

// A joiner's registration of the authored NPC blocks it has not registered
// yet; nothing on the session host. Answers how many it registered.
std::size_t register_new_authored_npc_blocks(NpcNetworkBinding& binding, std::string_view reason);

// The weapon list of a named character record: the current slot's weapon
// first (when the index is below 6 and the slot holds one), then slots 0 to
// 5 in order without the current and the empty ones (negative classes);
// -1 pads the rest.
std::array<std::int16_t, 6> named_npc_weapons(const std::array<std::int32_t, 6>& classes,
                                              std::uint32_t current);

// Prints the core's diagnostic lines not printed yet, "LAN log: " first.
void flush_lan_log(NetworkLevelStart& start, std::ostream& out);

}  // namespace tovik::play::netbind
