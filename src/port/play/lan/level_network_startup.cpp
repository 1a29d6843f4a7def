/*
 * Takes over the core handed from the front end, enters the level's authored NPCs into it, and
 * prints its queued log lines. begin_network_level_load fills the NetworkLevelStart that
 * flush_lan_log later reads, while the NPC steps reach the core through the NpcNetworkBinding. A
 * null core marks a level without a network, and each step that uses the core checks for it. The
 * session host byte, read from the core's memory, decides whether authored NPC blocks are
 * registered here.
 */
#include "level_network_startup.h"

#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "mission_script_host.h"
#include "solo_actor_simulation.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"

namespace tovik::play::netbind {
namespace {

constexpr std::uint32_t kStartupNetworkGameByte = 0x005721C8;
constexpr std::uint32_t kStartupSessionHostByte = 0x005721C0;

}  // namespace

// The state is reset before any check, so a reused start keeps neither flags nor a tick time from
// an earlier level. Without a core it returns there, and the loadout requirement never applies.
void begin_network_level_load(NetworkLevelStart& start, const NetworkLevelHandOver& hand_over,
                              std::ostream& out) {
    start.core = hand_over.frontend_core;
    start.network_game = false;
    start.session_host = false;
    start.last_network_tick.reset();
    if (start.core == nullptr) return;
    if (!hand_over.loadout_screen && !hand_over.headless_loadout) {
        throw std::runtime_error(
            "unhosted(0x00168550): a network level's roster GuiEquipmentSetup (\"eqsetup\") needs the GUI "
            "runtime: run a network game with --gui-overlay (the loadout screen is then the default), or "
            "with --loadout (the headless stand-in)");
    }
    lan::LanNetCore& core = *start.core;
    if (!hand_over.move_local_agent_data)
        throw std::runtime_error("LAN startup: the front end's AgentData move to the local client's slot is missing");
    // The move and both flag reads come before the pump starts, which is why they need no load
    // transaction.
    hand_over.move_local_agent_data(core.object_manager().local_client_index());
    start.network_game = core.memory.read(kStartupNetworkGameByte, 1) != 0;
    start.session_host = core.memory.read(kStartupSessionHostByte, 1) != 0;
    core.start_load_pump();
    out << "LAN (port-only, 132ln5e): the network level load's 001350e0 is the play's level setup; the HNE "
           "thread's timer events are pumped meanwhile\n";
}

// Without a core the binding step is skipped but the scripts still start; without scripts the
// figures are still bound.
void start_authored_npcs(NpcNetworkBinding& binding, MissionScriptHost* scripts,
                         bool defer_start_handlers) {
    if (lan::LanNetCore* core = binding.core) {
        core->run_load_transaction([&binding, core] {
            const bool host = core->memory.read(kStartupSessionHostByte, 1) != 0;
            std::size_t count = 0;
            enter_authored_figures(binding, host, [&binding, core, &count](const NpcFigure& figure) {
                core->npc_control().construct_early_authored_npc(figure.key, binding.world.actor(figure.actor).enabled());
                ++count;
            });
            binding.out << "LAN startup: " << (host ? "host" : "joiner") << " constructed " << count
                        << " authored NPCs before Init; paused pump, no NetMap publication\n";
        });
    }
    if (scripts == nullptr) return;
    if (defer_start_handlers)
        scripts->load_level();
    else
        scripts->start_level();
}

// The key set in the rosters makes repeated calls harmless: a figure recorded once is skipped next
// time. With three unrecorded figures, one of whose blocks the core already holds, the call
// answers 2 and records all three.
std::size_t register_new_authored_npc_blocks(NpcNetworkBinding& binding, std::string_view reason) {
    if (binding.core == nullptr || binding.core->memory.read(kStartupSessionHostByte, 1) != 0) return 0;
    std::size_t registered = 0;
    for (const NpcFigure& figure : binding.rosters.npc_figures()) {
        if (!binding.filter.authored(figure) || binding.rosters.authored_npc_keys.contains(figure.key)) continue;
        // A key the core holds a block for already is only recorded.
        if (binding.core->npc_control().register_authored_npc(figure.key)) ++registered;
        binding.rosters.authored_npc_keys.insert(figure.key);
    }
    if (registered > 0) {
        binding.out << "LAN (134lt9): 001856d0 (" << reason << "): " << registered
                    << " authored NPC block(s) registered on the joiner (" << binding.rosters.authored_npc_keys.size()
                    << " in all), AI controllers kept\n";
    }
    return registered;
}

// Classes {5, -1, 7, 9, -1, -1} with current 2 give {7, 5, 9, -1, -1, -1}. With current 6 or above
// no slot is moved forward, giving {5, 7, 9, -1, -1, -1}.
std::array<std::int16_t, 6> named_npc_weapons(const std::array<std::int32_t, 6>& classes,
                                              std::uint32_t current) {
    std::array<std::int16_t, 6> list;
    list.fill(-1);
    std::size_t next = 0;
    if (current < 6 && classes[current] >= 0) list[next++] = static_cast<std::int16_t>(classes[current]);
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        if (slot == current || classes[slot] < 0) continue;
        list[next++] = static_cast<std::int16_t>(classes[slot]);
    }
    return list;
}

void flush_lan_log(NetworkLevelStart& start, std::ostream& out) {
    if (start.core == nullptr) return;
    const std::vector<std::string>& lines = start.core->log_lines;
    // A reference to the core's own counter, so the loop's increments persist and the next flush
    // resumes after the last printed line.
    std::size_t& printed = start.core->log_lines_printed;
    // A log emptied since the last flush is printed from its start again.
    if (printed > lines.size()) printed = 0;
    for (; printed < lines.size(); ++printed) out << "LAN log: " << lines[printed] << "\n";
}

}  // namespace tovik::play::netbind
