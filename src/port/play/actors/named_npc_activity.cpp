/*
 * Turns the frame records of one step into report lines about the named NPCs and gathers trace
 * entries for the active ones. The report walks the registry, refreshes each entry's controller,
 * compares the actor's enabled state with the entry's active mark and then prints what the actor's
 * record holds. The trace reads the marks and controllers as the report left them, so it belongs
 * after the report of the same step.
 */
#include "named_npc_activity.h"

#include <ostream>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "solo_actor_frame.h"
#include "solo_actor_simulation.h"

namespace tovik::play {
namespace {

// Range and deletion are tested before the actor is fetched, so a slot past the end of the world
// or one whose actor was deleted answers false instead of being looked up.
bool named_npc_enabled(const ActorWorld& world, std::uint64_t actor) {
    if (actor >= world.size() || world.deleted(actor)) return false;
    return world.actor(actor).enabled();
}

// What an EnableMsg or DisableMsg did, by the receiver's outcome code.
const char* link_outcome_text(const SoloActorFrame::LinkMessageEvent& event) {
    // The value is read only when no script handler took the message: an event with handled 1 and
    // value 2 is reported as a script handler, not as a deactivation.
    if (event.effect.handled != 0) return ": script handler";
    switch (event.effect.value) {
        case 1: return ": activated (+5c)";
        case 2: return ": deactivated (+60)";
        case 3: return ": 001b3b60 network branch, 00157800 activated";
        case 4: return ": 001b3b60 network branch, 001577b0 cleared the client's bit (still enabled)";
        case 5: return ": 001b3b60 network branch, 001577b0 -> 00157510 deactivated";
        default: return ": no effect";
    }
}

void report_npc_messages(const NamedScriptNpc& npc, const SoloActorFrame& step,
                         std::uint64_t player_handle, std::uint8_t life_state, std::uint32_t frame,
                         std::ostream& out) {
    for (const SoloActorFrame::LinkMessageEvent& event : step.link_events) {
        out << (event.enable != 0 ? "EnableMsg" : "DisableMsg") << " -> " << npc.object_id << " at frame "
            << frame << link_outcome_text(event) << "\n";
    }
    for (const SoloActorFrame::TriggerEventNote& event : step.trigger_events) {
        out << "GOBJTriggerEventMsg (type-3 box " << event.box << ", action " << event.action << ") -> "
            << npc.object_id << " at frame " << frame
            << (event.handled != 0 ? ": script handler"
                                   : ": no script handler (001b3b60 -> 003cea10 -> 003caca0: empty +0x20 "
                                     "child list, dropped)")
            << "\n";
    }
    if (step.object_action_result) {
        out << "Object action -> " << npc.object_id << " at frame " << frame << ":";
        if (step.object_action_result->ok == 0) {
            out << " rejected";
        } else {
            for (const std::string& motion : step.object_action_motions)
                out << ' ' << (motion.empty() ? "(retained)" : motion);
        }
        out << "\n";
    }
    // A fall the NPC lands from takes its hit points by the fall's height
    // whether or not combat runs; its death, if it dies of it, is the same
    // death a shot gives, and both lines say whose it is.
    const SoloActorFrame::FallTrace& fall = step.fall_trace;
    if (fall.present != 0 && fall.vectors[2][3] != 0.0f) {
        // The type is a float lane cut to an integer and shown in hex, so 17.0 prints as 0x11. The
        // base sticks to the stream, so without std::dec later integers such as the next line's
        // frame number would come out in hex too. The life state is widened to unsigned because a
        // byte would print as a character.
        out << "Fall damage at frame " << frame << ": " << npc.object_id << " type 0x" << std::hex
            << static_cast<std::int32_t>(fall.vectors[1][3]) << std::dec << " amount "
            << fall.vectors[1][2] << " after a fall of " << fall.vectors[0][3] << ", life state "
            << unsigned{life_state} << "\n";
    }
    if (step.death_action_code) {
        out << "Death at frame " << frame << ": " << npc.object_id << " code "
            << *step.death_action_code;
        if (step.death_output && !step.death_output->motions.empty() &&
            !step.death_output->motions.front().empty())
            out << ' ' << step.death_output->motions.front();
        out << "\n";
    }
    // The offers live in the controller's frame record, so an NPC without a controller ends here
    // with the lines above already printed.
    if (npc.controller == nullptr) return;
    for (const auto& [shooter, taken] : npc.controller->frame_record.weapon_fired_offers) {
        out << "AIWeaponFiredMsg -> " << npc.object_id << " (Who ";
        // Zero is tested first, so a null shooter never prints as the player, even when the player
        // handle passed in is zero.
        if (shooter == 0) {
            out << "null";
        } else if (shooter == player_handle) {
            out << "player";
        } else {
            out << shooter;
        }
        out << ") at frame " << frame
            << (taken != 0 ? ": script handler" : ": no script handler (00151d30 does not take its key)") << "\n";
    }
}

}  // namespace

void report_named_npc_activity(std::vector<NamedScriptNpc>& npcs, const ActorWorld& world,
                               std::span<const SoloActorFrame> results, std::uint64_t player_handle,
                               std::uint32_t frame, std::ostream* out) {
    for (NamedScriptNpc& npc : npcs) {
        // A reset rebuilds the NPC in its slot with a controller of its
        // own: the entry follows the one that drives the actor now.
        npc.controller = npc.actor < world.size() && !world.deleted(npc.actor)
                             ? dynamic_cast<NpcAiController*>(world.actor(npc.actor).ai_controller())
                             : nullptr;
        // The mark changes only on a transition, so a line appears once per change and not once
        // per step. It is moved with a null stream too, because named_npc_trace selects by it in a
        // silent run as well.
        const bool enabled = named_npc_enabled(world, npc.actor);
        if (enabled && !npc.active) {
            npc.active = true;
            if (out != nullptr)
                *out << npc.name << " (" << npc.object_id << ") active from frame " << frame << " (drawn from now on)\n";
        } else if (!enabled && npc.active) {
            npc.active = false;
            if (out != nullptr)
                *out << npc.name << " (" << npc.object_id << ") deactivated at frame " << frame << " (not drawn)\n";
        }
        // The records may cover fewer slots than the registry names; an entry beyond them gets no
        // message lines.
        if (out != nullptr && npc.actor < results.size())
            report_npc_messages(npc, results[npc.actor], player_handle,
                                npc.actor < world.size() && !world.deleted(npc.actor)
                                    ? world.actor(npc.actor).life_state()
                                    : std::uint8_t{0},
                                frame, *out);
    }
}

std::vector<NpcTraceEntry> named_npc_trace(const std::vector<NamedScriptNpc>& npcs, ActorWorld& world,
                                           bool detailed) {
    std::vector<NpcTraceEntry> entries;
    for (const NamedScriptNpc& npc : npcs) {
        // The mark may be older than the world's present state, so range and deletion are tested
        // again before the actor is fetched.
        if (!npc.active || npc.actor >= world.size() || world.deleted(npc.actor)) continue;
        SoloActorSimulation& actor = world.actor(npc.actor);
        NpcTraceEntry entry;
        entry.object_id = npc.object_id;
        const Float4 at = actor.position();
        entry.position = {at[0], at[1], at[2]};
        // Without a controller the entry keeps detailed false, which tells a reader that its zero
        // words are defaults and not measured values.
        if (detailed && npc.controller != nullptr) {
            const NpcAiComponent& c = npc.controller->component;
            entry.detailed = true;
            entry.ai_words = {c.mode,         c.pending_mode,          c.team,          c.pending_node,
                              c.mode_object,  static_cast<std::int32_t>(c.move_state), c.held_weapon};
            entry.travel_speed = c.travel_speed;
            entry.burst_fired = c.burst_fired;
            const SoloActorSimulation::NavigationState navigation = actor.navigation_state();
            entry.actor_words = {actor.status_record().state_word, actor.physical_state().mode, navigation.ready,
                                 navigation.arrived};
        }
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace tovik::play
