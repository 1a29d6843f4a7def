/*
 * Carries the state of a LAN game's figures between their actors here and the network core, once
 * per call for a frame. An NPC's section hands the actor's state to the core, and the answer says
 * who owns it: an owned actor stays the source, while one owned elsewhere is made to follow the
 * values that came back. Remote humans are only mirrored from their actors into the core's human
 * records. The logging compares against what the caller's log structs remember between frames, so
 * that unchanged state stays quiet.
 */
#include "npc_network_sections.h"

#include <string>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "network_block_state.h"
#include "npc_ai_controller.h"
#include "physical_state.h"
#include "solo_actor_simulation.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

namespace tovik::play::netbind {

// Reads the world and writes only the log and its memory. Figures without a controller and those
// with a deleted or out-of-range actor are passed over.
void log_npc_network_diagnostics(NpcNetworkDiagnostics& log, const NpcNetworkBinding& binding,
                                 std::uint32_t frame) {
    const NetworkRosters& rosters = binding.rosters;
    ActorWorld& world = binding.world;
    std::ostream& out = binding.out;
    for (const NpcFigure& figure : rosters.npc_figures()) {
        if (!figure.controller || figure.actor >= world.size() || world.deleted(figure.actor)) continue;
        // A remote human's figure can be among the NPC figures, and is recognised by its address,
        // so the slots must point into the roster's own figures. Retired slots count here too:
        // their figure is still not treated as an NPC.
        bool proxy = false;
        for (const LanRemote& slot : rosters.lan_remotes) proxy = proxy || slot.figure == &figure;
        if (proxy) continue;
        const NpcAiController& controller = *figure.controller;
        // The first sight of an actor counts as a change, so even a count of 0 is logged once. A
        // count that goes from 0 to 2 between two calls gives one line, with 2.
        const auto recorded = log.death_cleanups.find(figure.actor);
        if (recorded == log.death_cleanups.end() || recorded->second != controller.death_count) {
            log.death_cleanups[figure.actor] = controller.death_count;
            out << "LAN (A8): 002d4640 remote death cleanup on actor " << figure.actor << " (count "
                << controller.death_count << ") at frame " << frame << "\n";
        }
        // Targeting is reported once per actor for the life of the log, whichever client is
        // targeted first; later changes of target print nothing.
        if (controller.remote != 0 || log.targeting_reported.contains(figure.actor)) continue;
        const std::uint64_t target = controller.perception.target;
        if (target == 0) continue;
        for (const LanRemote& slot : rosters.lan_remotes) {
            if (slot.retired || slot.figure == nullptr) continue;
            const std::uint64_t agent = slot.figure->actor;
            // The target is a handle and not an actor index, so it is compared with the handle of
            // the remote human's actor. The range check has to come before that lookup.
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
    // The figure is looked up for its key before the section makes its own checks, so each index
    // in this map must be valid even for an actor the section would skip.
    for (const auto& [actor, figure] : rosters.figure_of_actor())
        run_npc_network_section(sections, actor, figure, rosters.figure(figure).key, frame);
}

// Works in a fixed order: collect the actor's state, let the core settle ownership, set the
// actor's controlled flag to match, then apply the received values if another console owns it.
void run_npc_network_section(NpcNetworkSections& sections, std::uint64_t actor, std::uint64_t figure,
                             std::uint32_t key, std::uint32_t frame) {
    NpcNetworkBinding& b = sections.binding;
    if (b.core == nullptr) return;
    if (actor >= b.world.size() || b.world.deleted(actor) || !b.world.traversable(actor)) return;
    if (!b.core->object_manager().npc_blocks.contains(key)) return;
    // A figure index outside the figures is the deque's out-of-range error.
    NpcAiController* controller = b.rosters.figure(figure).controller.get();
    // Guards both uses of the controller below: without one, or without a linked inventory, the
    // weapon goes out as -1 and a reported weapon is ignored.
    const bool armed = controller != nullptr && static_cast<bool>(controller->combat_link.inventory);
    SoloActorSimulation& a = b.world.actor(actor);

    // Filled in whoever owns the NPC, because the owner is only known from the result of the call.
    lan::NpcSectionInput in;
    in.health = a.health().hit_points;
    in.flag_33a5 = a.health().knocked_out;
    in.weapon = armed ? controller->script_active_weapon() : -1;
    in.state_flags = static_cast<std::int32_t>(a.status_record().motion_flags);
    in.state_word = static_cast<std::int32_t>(a.stealth_state().movement_flags);
    in.state_byte_c = a.locomotion().byte_24;
    in.state_byte_d = a.locomotion().byte_25;
    in.flag_31b5 = a.net_byte_31b5();
    // The physical state's byte the console packs with the character state
    // is its free (airborne) response byte.
    in.state_byte_e = a.physical_state().response.free;
    // Declared outside the condition because the input keeps a pointer to it, which must stay
    // valid until the core's call.
    std::optional<WeaponInventory> inventory;
    if (sections.combat_inventory) inventory = sections.combat_inventory(actor);
    in.inventory = inventory ? &*inventory : nullptr;

    const lan::NpcSectionResult r = b.core->level_network().npc_network_section(key, in);
    const std::string prefix =
        "LAN (132ln5h14b): 001b1710: NPC +c 0x" + lan::hex8_text(key) + " (actor " + std::to_string(actor) + ")";
    NpcSectionLog& log = sections.section_log[key];
    // The seen flag makes the first section of a key print even when its owner equals the log
    // entry's initial value.
    if (!log.seen || log.last_owner != r.owner) {
        b.out << prefix << " network section at frame " << frame << ": "
              << (r.owner ? "the owner's (+14 set): its cNetHuman written from the actor"
                          : "another console's (+14 clear): the actor follows its cNetHuman")
              << (r.has_net_human ? "" : " (no cNetHuman yet)") << "\n";
        log.seen = true;
        log.last_owner = r.owner;
    }
    // The owning console's actor is AI-controlled; the others are not.
    if ((a.controlled() != 0) != r.owner) a.set_controlled(r.owner ? 1 : 0);
    if (r.claimed) b.out << prefix << " claims its cNetHuman (002d1d80: +28 set) at frame " << frame << "\n";
    if (r.released) b.out << prefix << " releases its cNetHuman (002d2110: +28 clear) at frame " << frame << "\n";
    // Everything below overwrites the actor, so it must not run for an NPC owned here, whose actor
    // is the source. Without a cNetHuman there is nothing to follow yet.
    if (r.owner || !r.has_net_human) return;

    follow_network_block(a, r);
    // The item is requested on each pass that reports one, not just on a change. Only the logging
    // is limited: item 5 refused and later held gives two lines, item 5 held twice gives one.
    if (r.reported_weapon && armed) {
        const bool held = controller->net_hold_item(*r.reported_weapon);
        if (*r.reported_weapon != log.last_item || held != log.last_held) {
            b.out << prefix << " item " << *r.reported_weapon << " (001b2d20 -> 001439b0) at frame " << frame
                  << (held ? ": held" : ": not in its slot, nothing changes") << "\n";
            log.last_item = *r.reported_weapon;
            log.last_held = held;
        }
    }
    // Health is compared apart from the summary. With an equal summary, 80 then 75 prints; 80,
    // then no report, then 80 again does not, since an absent report leaves the remembered health
    // alone.
    const std::uint32_t summary = network_block_summary(r);
    if (summary == log.last_summary && (!r.reported_health || *r.reported_health == log.last_health)) return;
    b.out << prefix << " animation fields at frame " << frame << ": +3248 net bits 0x"
          << lan::hex8_text(r.state_bits & kNetworkStatusBits) << ", +31b3 " << r.flag_31b3 << ", +31b4 " << r.flag_31b4
          << ", +31b5 " << r.flag_31b5 << ", +33a5 " << r.flag_33a5;
    if (r.reported_action) b.out << ", action 0x43 physical +12 " << static_cast<unsigned>(*r.reported_action);
    if (r.reported_health) {
        b.out << ", health 003cc990 " << *r.reported_health;
        log.last_health = *r.reported_health;
    }
    b.out << "\n";
    log.last_summary = summary;
}

namespace {

// The live remote humans' slots the mirrors write: not retired, with a key
// and a figure whose actor is not deleted.
template <class Visit>
void for_each_mirrored_slot(NpcNetworkBinding& b, Visit visit) {
    for (const LanRemote& slot : b.rosters.lan_remotes) {
        if (slot.retired || slot.key == 0 || slot.figure == nullptr) continue;
        const std::uint64_t actor = slot.figure->actor;
        if (actor >= b.world.size() || b.world.deleted(actor)) continue;
        // A key without a token is still visited, with token 0, so the visitor must cope with a
        // token that matches no record.
        const auto token = b.rosters.human_token_of_key.find(slot.key);
        visit(slot, actor, token == b.rosters.human_token_of_key.end() ? std::uint64_t{0} : token->second);
    }
}

// An actor's inventory lock as its status record gives it: the actors keep
// no inventory lock record, so nothing locks the held item.
lan::InventoryLockState actor_inventory_lock(const SoloActorSimulation&) { return {}; }

}  // namespace

// Ends by mirroring the inventories as well, so one call covers both. Actor 0 is this console's
// player, for whom only the network word is set here.
void mirror_human_health(NpcNetworkSections& sections) {
    NpcNetworkBinding& b = sections.binding;
    if (b.core == nullptr) return;
    lan::LanNetCore& core = *b.core;
    core.humans().set_local_state_byte(b.world.actor(0).network_word());
    for_each_mirrored_slot(b, [&](const LanRemote& slot, std::uint64_t actor, std::uint64_t token) {
        SoloActorSimulation& a = b.world.actor(actor);
        const ActorHealth& health = a.health();
        // A stale token or a block gone since is no change; the next frame
        // tries again.
        static_cast<void>(core.humans().set_remote_human_health(slot.key, token, health.hit_points, health.knocked_out,
                                                       a.network_word()));
    });
    mirror_human_inventories(sections);
}

// With an inventory source the whole inventory is published; without one, only the lock state is
// refreshed. An actor for which the source has no answer gets neither.
void mirror_human_inventories(NpcNetworkSections& sections) {
    NpcNetworkBinding& b = sections.binding;
    if (b.core == nullptr) return;
    lan::LanNetCore& core = *b.core;
    if (sections.combat_inventory) {
        if (const std::optional<WeaponInventory> own = sections.combat_inventory(0))
            static_cast<void>(core.humans().publish_local_inventory(*own));
    } else {
        core.humans().refresh_local_inventory_lock(actor_inventory_lock(b.world.actor(0)));
    }
    for_each_mirrored_slot(b, [&](const LanRemote& slot, std::uint64_t actor, std::uint64_t token) {
        // Stricter than the health pass: an actor that is not traversable still has its health
        // mirrored, but its inventory is left as it was.
        if (!b.world.traversable(actor)) return;
        if (sections.combat_inventory) {
            if (const std::optional<WeaponInventory> held = sections.combat_inventory(actor))
                static_cast<void>(core.humans().publish_remote_inventory(slot.key, token, *held));
            // Leaves only this slot's visit; the walk goes on with the next slot.
            return;
        }
        static_cast<void>(
            core.humans().refresh_remote_inventory_lock(slot.key, token, actor_inventory_lock(b.world.actor(actor))));
    });
}

void log_record_point_flag(NpcNetworkSections& sections, std::uint32_t key, std::string_view name,
                           std::uint32_t frame) {
    lan::LanNetCore* core = sections.binding.core;
    if (core == nullptr) return;
    const std::optional<std::uint8_t> flag = core->session().record_point_flag(key);
    // An absent flag becomes -1, outside a byte's 0 to 255, so it stays distinct from a flag of 0.
    // The sequence absent, 0, 0, 1 prints -1, 0 and 1.
    const std::int32_t value = flag ? static_cast<std::int32_t>(*flag) : -1;
    // A key never seen counts as 0, so a first 0 prints nothing.
    std::int32_t& last = sections.record_point_log[key];
    if (value == last) return;
    last = value;
    sections.binding.out << "LAN record point flag (" << name << " key 0x" << lan::hex8_text(key) << ") = " << value
                         << " at frame " << frame << "\n";
}

// Unlike the mirrors, this needs no figure or live actor: a remote slot is logged as soon as it
// has a key and until it is retired.
void log_record_point_flags(NpcNetworkSections& sections, std::uint32_t frame) {
    lan::LanNetCore* core = sections.binding.core;
    if (core == nullptr) return;
    log_record_point_flag(sections, core->object_manager().local_player_key(), "local", frame);
    for (const LanRemote& slot : sections.binding.rosters.lan_remotes)
        if (!slot.retired && slot.key != 0) log_record_point_flag(sections, slot.key, "remote", frame);
}

}  // namespace tovik::play::netbind
