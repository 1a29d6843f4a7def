#include "npc_death_routines.h"

#include <cstdint>

#include "npc_ai_component.h"
#include "npc_ai_system.h"
#include "npc_death_notice.h"
#include "npc_perception.h"

namespace tovik {

void run_npc_death_notice(NpcDeathCall& call) {
    NpcAiComponent& c = call.component;
    // A dying gunner in mid-burst fires what is left of it as a forced burst
    // at the pace of its reaction time, with no weapon to restore afterwards.
    const NpcDeathFireFields fire{c.burst_fired,         c.shot_cooldown, c.reaction_delay,
                                  c.perception_flags,    c.saved_weapon,  c.forced_fire_pending,
                                  c.forced_fire_interval};
    const NpcDeathHost& d = call.host;
    NpcDeathNoticeHost host;
    host.actor = d.self;
    host.enabled = d.enabled;
    host.present = d.present;
    host.retired = d.retired;
    host.pickupable = d.pickupable;
    host.kind_4_counts = d.throws;
    // The secondary component's two states; the burst only fires when the
    // component is there at all.
    if (d.secondary) {
        host.secondary_a = (*d.secondary)[0];
        host.secondary_b = (*d.secondary)[1];
        host.may_fire = 1;
    }
    host.killer = d.killer;
    host.killer_hostile = d.killer_hostile;
    host.remote_statistics = d.death_report;
    host.statistics = d.statistics;
    if (d.random) host.random = [r = d.random] { return static_cast<std::int32_t>(r()); };
    host.ammo_bounds = d.ammo_bounds;
    if (d.remove_from_think_list) {
        host.remove_from_think_list = [r = d.remove_from_think_list] {
            return static_cast<std::int32_t>(r());
        };
    }
    host.append_to_dead_list = d.append_to_dead_list;
    npc_death_notice(fire, call.perception.entries, call.inventory, call.notice, host,
                     call.results);
}

void run_dead_state_drop(NpcDropCall& call) {
    drop_dead_npc_items(call.inventory, call.facts, call.host);
}

void install_npc_death_routines(NpcAiSystem& system) {
    system.death_routine = run_npc_death_notice;
    system.dead_state_drop_routine = run_dead_state_drop;
}

}  // namespace tovik
