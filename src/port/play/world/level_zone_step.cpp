#include "level_zone_step.h"

#include <ostream>

#include "actor_world.h"
#include "play_accessors.h"
#include "solo_actor_simulation.h"
#include "zone_presence.h"

namespace tovik::play {

void run_zone_presence_step(LevelZoneWorld& world, std::ostream& out) {
    if (world.tracker == nullptr) return;
    const auto position = anchor_position(world.actors->actor(world.player));
    ZonePresenceChanges changes =
        world.tracker->update(world.view, {position[0], position[1], position[2]});
    changes.insert(changes.end(), world.pending.begin(), world.pending.end());
    world.pending.clear();
    apply_zone_changes(changes, world, out);
}

void follow_player_teleport(LevelZoneWorld& world) {
    if (world.tracker == nullptr) return;
    const auto position = anchor_position(world.actors->actor(world.player));
    const ZonePresenceChanges changes =
        world.tracker->update(world.view, {position[0], position[1], position[2]});
    world.pending.insert(world.pending.end(), changes.begin(), changes.end());
}

void apply_zone_changes(const ZonePresenceChanges& changes, LevelZoneWorld& world,
                        std::ostream& out) {
    if (changes.empty()) return;
    if (world.generators != nullptr)
        apply_generator_zone_requests(changes, *world.generators, world.despawn);
    apply_to_sound_objects(changes, world.sound_objects, out);
    apply_to_crates(changes, world.combat, out);
    if (world.lights != nullptr) apply_to_lights(changes, *world.lights);
    if (world.ni_world != nullptr) apply_to_event_objects(changes, *world.ni_world, out);
}

}  // namespace tovik::play
