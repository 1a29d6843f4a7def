#pragma once
// The rules every actor's damage obeys in a level: the port cheats the
// in-level menu turns on and off (Infinite Health, Infinite Armour, Super
// Agent), and the co-op partners' friendly-fire entries of the partner
// shield. The actor world keeps them for the actors it adds later.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

#include "solo_actor_simulation.h"

namespace tovik::play {

// The team of an actor by its slot; none for an actor without an AI
// controller.
using ActorTeamOf = std::function<std::optional<std::int32_t>(std::uint64_t actor)>;

// The cheats read at the moment of each hit, the partner entry by the
// victim's first handle.
SoloActorDamageRules level_damage_rules();

// Registers each partner's friendly-fire entry under its first handle: the
// player and the actors of the player's team (team 0, the partners' own)
// are its friends; `friendly_fire` on lets their damage through unchanged.
// Prints the choice once when `out` is given (a level with combat, where
// actors take damage).
void register_partner_friendly_fire(std::uint64_t player, const ActorTeamOf& team_of,
                                    const std::vector<std::uint64_t>& partners, bool friendly_fire,
                                    std::ostream* out);

}  // namespace tovik::play
