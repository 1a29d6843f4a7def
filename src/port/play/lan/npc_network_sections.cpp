#include "npc_network_sections.h"

#include <stdexcept>
#include <string>

#include "actor_world.h"

namespace tovik::play::netbind {
namespace {

// The core serves the per-frame NPC section and the human mirrors
// (LanNetCore::npc_network_section, set_local_state_byte, the inventory
// replicas); what the play side cannot do yet is read and write the actor's
// network bytes they exchange.
[[noreturn]] void section_service_missing(const std::string& what, const char* service) {
    throw std::runtime_error("LAN: " + what + " needs " + service + ", which is not built into this version yet");
}

}  // namespace

void run_npc_network_sections(NpcNetworkSections& sections, std::uint32_t frame) {
    const NetworkRosters& rosters = sections.binding.rosters;
    // A spawned NPC whose figure the network also maps runs twice.
    for (const auto& [actor, record] : rosters.spawned_npcs())
        run_npc_network_section(sections, actor, record.figure, record.key, frame);
    for (const auto& [actor, figure] : rosters.figure_of_actor())
        run_npc_network_section(sections, actor, figure, rosters.figure(figure).key, frame);
}

void run_npc_network_section(NpcNetworkSections& sections, std::uint64_t actor, std::uint64_t figure,
                             std::uint32_t key, std::uint32_t frame) {
    NpcNetworkBinding& b = sections.binding;
    if (b.core == nullptr) return;
    if (actor >= b.world.size() || b.world.deleted(actor) || !b.world.traversable(actor)) return;
    if (!b.core->npc_blocks.contains(key)) return;
    // A figure index outside the figures is the deque's out-of-range error.
    static_cast<void>(b.rosters.figure(figure));
    section_service_missing("the network section of NPC +c 0x" + lan::hex8_text(key) + " (actor " +
                                std::to_string(actor) + ") at frame " + std::to_string(frame),
                            "the actor's network state bytes (SoloActorSimulation::net_byte_31b5, "
                            "set_net_byte_31b5, set_net_byte_33a5, set_paired_state_bytes)");
}

void mirror_human_health(NpcNetworkSections& sections) {
    if (sections.binding.core == nullptr) return;
    section_service_missing("the humans' health mirror",
                            "the actor's network status byte (SoloActorSimulation::network_state_byte)");
}

void mirror_human_inventories(NpcNetworkSections& sections) {
    if (sections.binding.core == nullptr) return;
    section_service_missing("the humans' inventory mirror",
                            "the inventory lock record of the actor's status record "
                            "(SoloActorSimulation::status_record)");
}

void log_record_point_flag(NpcNetworkSections& sections, std::uint32_t key, std::string_view name,
                           std::uint32_t frame) {
    lan::LanNetCore* core = sections.binding.core;
    if (core == nullptr) return;
    const std::optional<std::uint8_t> flag = core->record_point_flag(key);
    const std::int32_t value = flag ? static_cast<std::int32_t>(*flag) : -1;
    // A key never seen counts as 0, so a first 0 prints nothing.
    std::int32_t& last = sections.record_point_log[key];
    if (value == last) return;
    last = value;
    sections.binding.out << "LAN record point flag (" << name << " key 0x" << lan::hex8_text(key) << ") = " << value
                         << " at frame " << frame << "\n";
}

void log_record_point_flags(NpcNetworkSections& sections, std::uint32_t frame) {
    lan::LanNetCore* core = sections.binding.core;
    if (core == nullptr) return;
    log_record_point_flag(sections, core->local_player_key(), "local", frame);
    for (const LanRemote& slot : sections.binding.rosters.lan_remotes)
        if (!slot.retired && slot.key != 0) log_record_point_flag(sections, slot.key, "remote", frame);
}

}  // namespace tovik::play::netbind
