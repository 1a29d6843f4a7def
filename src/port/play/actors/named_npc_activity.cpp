#include "named_npc_activity.h"

#include <ostream>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "solo_actor_simulation.h"

namespace tovik::play {
namespace {

bool named_npc_enabled(const ActorWorld& world, std::uint64_t actor) {
    if (actor >= world.size() || world.deleted(actor)) return false;
    return world.actor(actor).enabled();
}

}  // namespace

void report_named_npc_activity(std::vector<NamedScriptNpc>& npcs, const ActorWorld& world, std::uint32_t frame,
                               std::ostream* out) {
    for (NamedScriptNpc& npc : npcs) {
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
    }
}

std::vector<NpcTraceEntry> named_npc_trace(const std::vector<NamedScriptNpc>& npcs, ActorWorld& world,
                                           bool detailed) {
    std::vector<NpcTraceEntry> entries;
    for (const NamedScriptNpc& npc : npcs) {
        if (!npc.active || npc.actor >= world.size() || world.deleted(npc.actor)) continue;
        SoloActorSimulation& actor = world.actor(npc.actor);
        NpcTraceEntry entry;
        entry.object_id = npc.object_id;
        const Float4 at = actor.position();
        entry.position = {at[0], at[1], at[2]};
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
