#pragma once
// The zone presence stage of a step: the level's zone tracker follows the
// player, and the presence changes of the step (with those other stages of
// the step left pending) reach every kind of world content that lives in
// terrain zones, in a fixed order: the generators, the sound objects, the
// crates, the light objects, then the NI event objects.

#include <cstdint>
#include <iosfwd>

#include "generator_world.h"
#include "zone_tracker.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class NiEventWorld;
class SoundGOBJ;
struct LevelLights;
}  // namespace tovik

namespace tovik::play {

// What the stage reaches; null members stand for what the level does not
// have. The tracker and the worlds outlive it.
struct LevelZoneWorld {
    const ZoneTracker* tracker = nullptr;  // null: the level has no zone presence
    ZoneView view;                         // the player's view of the tracker
    ActorWorld* actors = nullptr;
    std::uint64_t player = 0;
    GeneratorWorld* generators = nullptr;
    GeneratorWorld::Despawn despawn;  // may be empty: no despawn hosted
    SoundGOBJ* sound_objects = nullptr;
    CombatPlaySession* combat = nullptr;  // its crates
    LevelLights* lights = nullptr;
    NiEventWorld* ni_world = nullptr;
    // Changes other stages of the step add; applied and emptied here.
    ZonePresenceChanges pending;
};

// One step's zone presence, its lines on `out`; nothing without a tracker.
void run_zone_presence_step(LevelZoneWorld& world, std::ostream& out);

// After a test teleport: the tracker follows the player to where it was
// put, and the changes wait in `pending` for the step's zone presence.
void follow_player_teleport(LevelZoneWorld& world);

// Applies one list of changes to the world's content in the step's order.
void apply_zone_changes(const ZonePresenceChanges& changes, LevelZoneWorld& world,
                        std::ostream& out);

}  // namespace tovik::play
