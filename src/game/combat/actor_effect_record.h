#pragma once
// What an actor's effect reception (damage, burning, fire zone, stun gas) is
// handed when an area or an effect object acts on the actor.

#include <cstdint>
#include <optional>

#include "weapon_discharge.h"

namespace tovik {

// The combat word and byte the combat adapter keeps for each actor.
struct ActorCombatFacts {
    std::uint16_t combat_word = 0;
    std::uint8_t combat_byte = 0;
    friend bool operator==(const ActorCombatFacts&, const ActorCombatFacts&) = default;
};

struct ActorEffectRecord {
    std::uint64_t source = 0;                      // a handle or an effect object ID
    std::optional<ActorCombatFacts> source_facts;  // when the source is an actor
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    float amount = 0.0f;
    std::optional<CombatPoint> source_position;  // when the source is an actor
    // Set when the actor's own frame deals it (its burning), so the actor
    // takes it from whoever set the fire.
    std::uint8_t own_update = 0;
    friend bool operator==(const ActorEffectRecord&, const ActorEffectRecord&) = default;
};

}  // namespace tovik
