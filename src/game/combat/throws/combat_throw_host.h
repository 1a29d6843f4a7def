#pragma once
// The combat throws' reach into the level's real combat world and its actor
// side: the effect queue, the source facts, the bullet hit scan, the combat
// inventories with their view copies, and the adapter's three throw-session
// callbacks.
//
// The throw-start routines run over the combat world's throw entry of the
// actor, and the IR byte is the actor's status record's. The clip phase of
// the item triggers stays empty in the bundle, so the throws name it when a
// trigger asks for it: it reads the actor's secondary playback entry, which
// only the secondary playback routine keeps.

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

// The throw-start routine of hold class 1 (the grenade's, 00197560) or 7
// (the star's, 00197140): over the actor's throw entry in the combat world,
// with the held weapon of its combat inventory as the weapon data when it
// has its combat entry, the status record's word 1 as the hold flags (bit
// 0x1000000 while action 24 is armed) and its byte 200 as the throw lock; a
// star's flag is the status record's byte +216, which marks what the actor
// does for replication. The clip is the actor's one-shot of channel 3
// (state 22), owned by the actor. Other hold classes raise "Combat world: the throw start of
// hold class N is not a throw".
ThrowStartResult start_actor_throw(CombatWorld& combat, ActorWorldCombat& adapter,
                                   std::uint64_t actor, std::int32_t hold_class,
                                   const ActorFireRequest& request, bool combat_entry);

// A queued fire request as the throw start reads it: its aim point and value
// travel in the bytes the fire routine passes through (after the three
// padding bytes behind the aim byte).
ActorFireRequest fire_request_of(const WeaponFireInput& input);
// The fire routine's input that carries `request` that way.
WeaponFireInput fire_input_of(const ActorFireRequest& request);

}  // namespace tovik
