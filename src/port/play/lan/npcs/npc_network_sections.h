#pragma once
// The once-a-frame network sections of the LAN level's NPCs and the human
// state the core mirrors: every network NPC's section in the core (the
// generators' NPCs first, then the figures the network hands around), the
// remote humans' health and inventories, and the record point flag line of
// each human, printed when it changes.
//
// Game thread only, from the frame loop's network part.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>

#include "npc_network_control.h"
#include "weapon_inventory.h"

namespace tovik::play::netbind {

// What the section lines printed last for one NPC.
struct NpcSectionLog {
    bool seen = false;
    bool last_owner = false;
    std::int32_t last_item = -2;
    bool last_held = false;
    std::uint32_t last_summary = 0;
    std::int32_t last_health = 0;
};

struct NpcNetworkSections {
    NpcNetworkBinding& binding;
    std::map<std::uint32_t, NpcSectionLog> section_log;
    std::map<std::uint32_t, std::int32_t> record_point_log;
    // With a combat session: an actor's weapon inventory with its inventory
    // view applied (none: the actor has no combat inventory). Empty without
    // one: the mirrors refresh the replicas' locks only.
    std::function<std::optional<WeaponInventory>(std::uint64_t actor)> combat_inventory;
};

// The NPC diagnostics of the network event step: what they printed last
// per actor (its remote death cleanup count) and the NPCs run here already
// reported targeting a remote client's agent. Both last the level.
struct NpcNetworkDiagnostics {
    std::map<std::uint64_t, std::int32_t> death_cleanups;
    std::set<std::uint64_t> targeting_reported;
};

// For each figure with an AI controller and an actor not deleted, the
// remote humans' proxies skipped: its remote death cleanup count when it
// changed (the first time too), and once, when it is run here and targets
// the actor of a live remote slot, which client's agent it targets.
void log_npc_network_diagnostics(NpcNetworkDiagnostics& log, const NpcNetworkBinding& binding,
                                 std::uint32_t frame);

void run_npc_network_sections(NpcNetworkSections& sections, std::uint32_t frame);
void run_npc_network_section(NpcNetworkSections& sections, std::uint64_t actor, std::uint64_t figure,
                             std::uint32_t key, std::uint32_t frame);
void mirror_human_health(NpcNetworkSections& sections);
void mirror_human_inventories(NpcNetworkSections& sections);
// The local player's key with "local", every live remote slot's with
// "remote".
void log_record_point_flag(NpcNetworkSections& sections, std::uint32_t key, std::string_view name,
                           std::uint32_t frame);
void log_record_point_flags(NpcNetworkSections& sections, std::uint32_t frame);

}  // namespace tovik::play::netbind
