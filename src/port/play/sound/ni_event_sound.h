#pragma once
// The NI event objects' sound: a sound event of an event object plays or
// stops its sound on the object through the level's game sound manager, at
// once rather than at the next pump.

#include <functional>

#include "ni_event_world.h"

namespace tovik {
class GameSoundManager;
}

namespace tovik::play {

// The host record's sound member over the session's manager slot, read at
// each call: the manager comes after the NI event world in the level setup
// and is absent in a level without sounds.
std::function<void(const NiSoundRecord&)> ni_event_sound(GameSoundManager* const& manager);

}  // namespace tovik::play
