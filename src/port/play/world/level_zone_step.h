#pragma once
// The zone presence stage of a step: the level's zone tracker follows the
// player, and the presence changes of the step (with those other stages of
// the step left pending) reach every kind of world content that lives in
// terrain zones, in a fixed order: the generators, the sound objects, the
// crates, the light objects, then the NI event objects.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <iosfwd>

#include "generator_world.h"
#include "script_reports.h"
#include "zone_tracker.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class NiEventWorld;
class SoundGOBJ;
struct LevelLights;
namespace play {
struct PlayParticleState;
}
}  // namespace tovik

namespace tovik::play {

// What the stage reaches; null members stand for what the level does not
// have. The tracker and the worlds outlive it.
// A CPU partner as the zone step sees it: its actor, and whether it is on
// its own (not following the player), so its zones must stay present.
struct ZonePartner {
    std::uint64_t actor = 0;
    bool on_its_own = false;
};

// A partner slot's own view of the tracker, a copy of the level's initial
// view made when the slot first appears, and whether it was last seen on
// its own.
struct PartnerZoneView {
    ZoneView view;
    bool on_its_own = false;
};

struct LevelZoneWorld {
    const ZoneTracker* tracker = nullptr;  // null: the level has no zone presence
    ZoneView view;                         // the player's view of the tracker
    ActorWorld* actors = nullptr;
    std::uint64_t player = 0;
    GeneratorWorld* generators = nullptr;
    GeneratorWorld::Despawn despawn;  // may be empty: no despawn hosted
    SoundGOBJ* sound_objects = nullptr;
    CombatPlaySession* combat = nullptr;  // its crates and its fire zones
    LevelLights* lights = nullptr;
    NiEventWorld* ni_world = nullptr;
    // The level's particle state: its PLR placements follow their zones.
    PlayParticleState* particles = nullptr;
    // Changes other stages of the step add; applied and emptied here.
    ZonePresenceChanges pending;
    // The CPU partners by slot (none for an empty slot); unset without
    // partners.
    std::function<std::vector<std::optional<ZonePartner>>()> partners;
    std::vector<std::optional<PartnerZoneView>> partner_views;
    // The level's objects the zone reports name, and the hosted hotboxes
    // with whether the player's zones keep each one present.
    ZoneReportObjects report;
};

// The level start's zone presence at the player, its lines on `out` (the
// zone report tagged "at level start" first when anything changed); nothing
// without a tracker.
void run_zone_presence_step(LevelZoneWorld& world, std::ostream& out);

// One frame step's zone presence: the player's, the pending changes and the
// CPU partners' (each partner's own view follows it, with a line when its
// terrain changes and when it starts or stops being on its own; the zones
// of a partner on its own are kept present in the player's view). The zone
// report comes before the changes are applied: tagged "for the CPU
// partners' zones at frame F" for the partners' kept zones, then "at frame
// F" for all of the step's changes.
void run_zone_presence_step(LevelZoneWorld& world, std::uint32_t frame, std::ostream& out);

// The changes that keep the zones `keys` present in `view` beside its own
// active ones (and release those kept before that `keys` no longer holds).
ZonePresenceChanges partner_zone_requests(ZoneView& view, std::vector<std::uint32_t> keys);

// After a test teleport: the tracker follows the player to where it was
// put, and the changes wait in `pending` for the step's zone presence.
void follow_player_teleport(LevelZoneWorld& world);

// Applies one list of changes to the world's content in the step's order.
void apply_zone_changes(const ZonePresenceChanges& changes, LevelZoneWorld& world,
                        std::ostream& out);

}  // namespace tovik::play
