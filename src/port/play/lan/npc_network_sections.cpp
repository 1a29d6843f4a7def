/*
 * Carries the play side's per-frame exchange with the LAN core for NPCs and remote humans. The
 * rosters say who takes part: spawned and mapped NPCs go to the section step, while live remote
 * humans' slots go through a shared filter that hands their health, inventory or lock to the core.
 * The logging functions keep what they last reported in state the caller owns, so they print
 * changes and not every frame. The functions that talk to the core return at once when the binding
 * has none.
 */
#include "npc_network_sections.h"

#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "npc_ai_controller.h"
#include "solo_actor_simulation.h"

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

void log_npc_network_diagnostics(NpcNetworkDiagnostics& log, const NpcNetworkBinding& binding,
                                 std::uint32_t frame) {
    const NetworkRosters& rosters = binding.rosters;
    ActorWorld& world = binding.world;
    std::ostream& out = binding.out;
    for (const NpcFigure& figure : rosters.npc_figures()) {
        // The roster can name a figure whose actor is gone, so the index and the deletion mark are
        // tested before the actor is used.
        if (!figure.controller || figure.actor >= world.size() || world.deleted(figure.actor)) continue;
        bool proxy = false;
        // Figures that stand for remote humans are left out of both logs. The match is by the
        // figure's address, and retired slots count as well.
        for (const LanRemote& slot : rosters.lan_remotes) proxy = proxy || slot.figure == &figure;
        if (proxy) continue;
        const NpcAiController& controller = *figure.controller;
        const auto recorded = log.death_cleanups.find(figure.actor);
        // The first sight of an actor is logged whatever its count, and after that only a changed
        // count is. Counts of 0, 0 and 1 on successive frames print two lines, for 0 and for 1.
        if (recorded == log.death_cleanups.end() || recorded->second != controller.death_count) {
            log.death_cleanups[figure.actor] = controller.death_count;
            out << "LAN (A8): 002d4640 remote death cleanup on actor " << figure.actor << " (count "
                << controller.death_count << ") at frame " << frame << "\n";
        }
        // An NPC already in targeting_reported is skipped before the search, so it is reported
        // once per log even if it later turns to another client's agent.
        if (controller.remote != 0 || log.targeting_reported.contains(figure.actor)) continue;
        const std::uint64_t target = controller.perception.target;
        if (target == 0) continue;
        for (const LanRemote& slot : rosters.lan_remotes) {
            if (slot.retired || slot.figure == nullptr) continue;
            const std::uint64_t agent = slot.figure->actor;
            // The target is a handle while the slot leads to an actor index, so the agent's own
            // handle is fetched for the comparison. The bounds test must come first.
            if (agent >= world.size() || world.actor(agent).handle() != target) continue;
            log.targeting_reported.insert(figure.actor);
            out << "LAN (133lt2): NPC actor " << figure.actor << " (owned here) targets client " << slot.client
                << "'s agent (actor " << agent << ", 0016e1a0 player slots) at frame " << frame << "\n";
            break;
        }
    }
}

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
    // A key without an NPC block in the core ends the step quietly, as do a missing core and an
    // actor that is deleted or not traversable.
    if (!b.core->npc_blocks.contains(key)) return;
    // A figure index outside the figures is the deque's out-of-range error.
    static_cast<void>(b.rosters.figure(figure));
    section_service_missing("the network section of NPC +c 0x" + lan::hex8_text(key) + " (actor " +
                                std::to_string(actor) + ") at frame " + std::to_string(frame),
                            "the actor's network state bytes (SoloActorSimulation::net_byte_31b5, "
                            "set_net_byte_31b5, set_net_byte_33a5, set_paired_state_bytes)");
}

namespace {

// The live remote humans' slots the mirrors write: not retired, with a key
// and a figure whose actor is not deleted.
template <class Visit>
void for_each_mirrored_slot(NpcNetworkBinding& b, Visit visit) {
    // The index is checked here, so a visitor may call world.actor(actor) directly. A human
    // without an entry in human_token_of_key is still visited, with token 0.
    for (const LanRemote& slot : b.rosters.lan_remotes) {
        if (slot.retired || slot.key == 0 || slot.figure == nullptr) continue;
        const std::uint64_t actor = slot.figure->actor;
        if (actor >= b.world.size() || b.world.deleted(actor)) continue;
        const auto token = b.rosters.human_token_of_key.find(slot.key);
        visit(slot, actor, token == b.rosters.human_token_of_key.end() ? std::uint64_t{0} : token->second);
    }
}

// An actor's inventory lock as its status record gives it: the actors keep
// no inventory lock record, so nothing locks the held item.
lan::LanNetCore::InventoryLockState actor_inventory_lock(const SoloActorSimulation&) { return {}; }

}  // namespace

void mirror_human_health(NpcNetworkSections& sections) {
    NpcNetworkBinding& b = sections.binding;
    if (b.core == nullptr) return;
    lan::LanNetCore& core = *b.core;
    // Actor 0 is the local player and must exist by now; its word is set directly, and the slot
    // loop covers the remote humans.
    core.set_local_state_byte(b.world.actor(0).network_word());
    for_each_mirrored_slot(b, [&](const LanRemote& slot, std::uint64_t actor, std::uint64_t token) {
        SoloActorSimulation& a = b.world.actor(actor);
        const ActorHealth& health = a.health();
        // A stale token or a block gone since is no change; the next frame
        // tries again.
        static_cast<void>(core.set_remote_human_health(slot.key, token, health.hit_points, health.knocked_out,
                                                       a.network_word()));
    });
    // The inventories are mirrored from here, so a further call in the same frame would repeat
    // that work.
    mirror_human_inventories(sections);
}

void mirror_human_inventories(NpcNetworkSections& sections) {
    NpcNetworkBinding& b = sections.binding;
    if (b.core == nullptr) return;
    lan::LanNetCore& core = *b.core;
    // Whether combat_inventory is set decides the mode for the whole pass. When set, full
    // inventories are published, and an empty result publishes nothing for that actor; when unset,
    // only the inventory locks are refreshed.
    if (sections.combat_inventory) {
        if (const std::optional<WeaponInventory> own = sections.combat_inventory(0))
            static_cast<void>(core.publish_local_inventory(*own));
    } else {
        core.refresh_local_inventory_lock(actor_inventory_lock(b.world.actor(0)));
    }
    for_each_mirrored_slot(b, [&](const LanRemote& slot, std::uint64_t actor, std::uint64_t token) {
        // This test is stricter than the health mirror's: an actor that is not traversable still
        // has its health mirrored, but neither its inventory nor its lock.
        if (!b.world.traversable(actor)) return;
        if (sections.combat_inventory) {
            if (const std::optional<WeaponInventory> held = sections.combat_inventory(actor))
                static_cast<void>(core.publish_remote_inventory(slot.key, token, *held));
            // This leaves only the current visit; the loop goes on to the next slot.
            return;
        }
        static_cast<void>(
            core.refresh_remote_inventory_lock(slot.key, token, actor_inventory_lock(b.world.actor(actor))));
    });
}

void log_record_point_flag(NpcNetworkSections& sections, std::uint32_t key, std::string_view name,
                           std::uint32_t frame) {
    lan::LanNetCore* core = sections.binding.core;
    if (core == nullptr) return;
    const std::optional<std::uint8_t> flag = core->record_point_flag(key);
    // -1 marks a key the core has no flag for, which keeps it apart from a real flag of 0 to 255.
    // Readings of none, none, 1 and 0 print -1, 1 and 0.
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
