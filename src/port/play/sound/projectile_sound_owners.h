#pragma once
// The sound host's owner queries with thrown items in them: a sound that a
// grenade or a star carries while it flies asks for its owner by the item's
// identity, which no actor, object or event object has. The layer answers
// those identities from the throw world and passes every other one on.

#include <cstdint>
#include <functional>

#include "game_sound_host.h"

namespace tovik {
class ThrowWorld;
}

namespace tovik::play {

// The throw world of the level's combat session, null without one (a level
// without --combat, or before the session exists).
using ThrowWorldSlot = std::function<const ThrowWorld*()>;

// An identity in the throw world's range answers itself while its item
// flies and 0 once it landed, without asking `previous`.
std::function<std::uint32_t(std::uint32_t)> projectile_owner_serial(
    ThrowWorldSlot throws, std::function<std::uint32_t(std::uint32_t)> previous);

// A flying item is seen as enabled and present, kind 3, where it is now;
// every other identity goes to `previous`.
std::function<GameSoundOwnerView(std::uint32_t)> projectile_owner_view(
    ThrowWorldSlot throws, std::function<GameSoundOwnerView(std::uint32_t)> previous);

}  // namespace tovik::play
