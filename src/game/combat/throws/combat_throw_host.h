#pragma once
// The combat throws' reach into the level's real combat world and its actor
// side: the effect queue, the source facts, the bullet hit scan, the combat
// inventories with their view copies, and the adapter's three throw-session
// callbacks.
//
// What the combat world does not keep yet stays empty in the bundle, so the
// throws name it when they need it: the per-actor throw entry and clip phase
// of the item triggers (the secondary playback's entry), the throw-start
// routine over that entry, and the status record's IR byte.

#include "combat_throws.h"
#include "solo_actor_simulation.h"

namespace tovik {

class ActorWorldCombat;
class CombatWorld;

CombatThrowCombatHost combat_throw_host(CombatWorld& combat, ActorWorldCombat& adapter);

// An effect record as the damage input of the actor's effect reception: the
// kind is the hit's first byte and the flags its damage type (3 and 4: a fire
// zone's burn); an actor source carries its combat facts as the controller
// view bytes (word low byte, word high byte, byte) and its position.
ActorHitRequest effect_hit_request(const ActorEffectRecord& record);

// The adapter's combat facts of an actor: the three bytes of its controller
// view, the first two as the little-endian word.
ActorCombatFacts controller_combat_facts(const std::array<std::uint8_t, 3>& view);

// A queued fire request as the throw start reads it: its aim point and value
// travel in the bytes the fire routine passes through (after the three
// padding bytes behind the aim byte).
ActorFireRequest fire_request_of(const WeaponFireInput& input);

}  // namespace tovik
